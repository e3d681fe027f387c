#pragma once
// Whole-file writes that never leave a half-written file behind.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

// Makes the bytes the whole content of the file at path. A regular file (or a new one) is
// written to a temporary file in the same directory, every write, the flush to disk and the
// close checked, and only then renamed over it, keeping the old file's permissions; on any
// failure the temporary file is removed and the old file stays as it was. A symbolic link is
// followed: the file it names is replaced, the link stays. A file the user may not write is
// refused, as opening it for writing would be. A device or pipe is written in place.
// Returns 0, or the errno value of the step that failed.
int WriteFileAtomically(const std::string& path, const void* data, size_t size);

// The same write in pieces, for content made as it goes out: Open, Write as often as needed,
// then Commit, which replaces the file exactly as WriteFileAtomically does. A writer destroyed
// without a successful Commit removes its temporary file and leaves the old file as it was.
class TAtomicFileWriter {
  public:
    TAtomicFileWriter() = default;
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    // Starts the new content of the file at path; 0 or the errno value of the failure.
    int Open(const std::string& path);
    // Appends bytes. The first failure is kept (Error, Commit) and later writes do nothing.
    void Write(const void* data, size_t size) {
        if (size == 0) {
            return;  // data may be null
        }
        if (size <= kBufferSize - used_ && buffer_) {
            std::memcpy(buffer_.get() + used_, data, size);
            used_ += size;
        } else {
            WriteThrough(data, size);
        }
    }
    int Error() const { return error_; }
    // Writes what is buffered, flushes to disk, closes and renames over the target; 0 or the
    // errno value of the first step that failed.
    int Commit();

  private:
    static constexpr size_t kBufferSize = 1 << 16;
    void WriteThrough(const void* data, size_t size);
    void Flush();
    void Discard();

    int fd_ = -1;
    int error_ = 0;
    bool inPlace_ = false;
    std::string target_;
    std::string temporary_;
    std::unique_ptr<char[]> buffer_;  // only while open without a failure
    size_t used_ = 0;
};
