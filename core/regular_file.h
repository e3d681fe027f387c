#pragma once
// Files from outside, opened for reading. The open never waits (a FIFO in a file's place would
// hold a blocking open until something writes to it), and the descriptor opened is taken only
// when it is a regular file no larger than the reader's limit, checked before a byte is read:
// a pipe, a device or a socket is refused, and so is a file that would take more memory than
// its kind ever needs.

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The most bytes a parameter file of any form is read from (binary TLV, XML, legacy XML, a
// wizard fragment), and a description or resource file, which are parameter files too. Large
// sets of 500,000 items take 4 MB of TLV, 53 MB of XML and 230 MB of legacy XML: the limit
// leaves twice that room to the largest form, and keeps a file held whole below half a GiB.
constexpr uint64_t kMaxParameterFileBytes = 512 * kMiB;

// Why a file was not read.
struct TFileError {
    enum class TKind : uint8_t {
        None,
        System,      // error holds the errno value (EISDIR for a directory)
        NotRegular,  // a pipe, a device or a socket
        TooLarge,    // larger than limit bytes
    };
    TKind kind = TKind::None;
    int error = 0;
    uint64_t limit = 0;

    explicit operator bool() const { return kind != TKind::None; }
    // No file of that name (or no folder on its path).
    bool Missing() const;
    // Refused for what the file is rather than for a failure to reach it.
    bool Refused() const { return kind == TKind::NotRegular || kind == TKind::TooLarge; }
};

// The reason in the user's words: the system error's text, "это не обычный файл", or
// "файл больше допустимых N МиБ".
std::string FileErrorText(const TFileError& error);

// A file opened for reading through the checks above; the descriptor is closed with the object.
class TRegularFile {
  public:
    // flags are added to the open's own (O_NOFOLLOW for a file that must not be a link).
    TRegularFile(const std::string& path, uint64_t limit, int flags = 0);
    ~TRegularFile();
    TRegularFile(const TRegularFile&) = delete;
    TRegularFile& operator=(const TRegularFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Why the file is not open, or why the last read failed.
    const TFileError& Error() const { return error_; }
    // The size when it was opened.
    uint64_t Size() const { return size_; }
    // The opened file's status (owner, permissions), when it is open.
    const struct stat& Status() const { return status_; }

    // Up to size bytes from the current position: the count, 0 at the end, -1 when the read
    // fails (Error() says why).
    ssize_t Read(void* data, size_t size);
    // Appends the rest of the file to bytes (a std::string or a vector of bytes), never more
    // than the limit in all: false, bytes as they were, when a read fails or the file grew
    // beyond the limit since it was opened.
    template <typename Bytes>
    bool ReadAll(Bytes& bytes);
    // Hands the descriptor over to a stdio stream, which closes it; null when not open.
    std::FILE* ReleaseToStream();

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t limit_ = 0;
    uint64_t read_ = 0;
    struct stat status_ {};
    TFileError error_;
};

// The whole file at path appended to bytes, as TRegularFile(path, limit).ReadAll(bytes) does:
// no error when it was read, bytes as they were otherwise.
template <typename Bytes>
TFileError AppendRegularFile(const std::string& path, uint64_t limit, Bytes& bytes) {
    TRegularFile file(path, limit);
    if (file.IsOpen()) {
        file.ReadAll(bytes);
    }
    return file.Error();
}

template <typename Bytes>
bool TRegularFile::ReadAll(Bytes& bytes) {
    const size_t start = bytes.size();
    // Room for the size found at the open and one byte more, which tells a file that grew.
    bytes.resize(start + static_cast<size_t>(read_ < size_ ? size_ - read_ : 0) + 1);
    size_t done = start;
    for (;;) {
        if (done == bytes.size()) {
            bytes.resize(done +
                         static_cast<size_t>(std::min<uint64_t>(1 << 16, limit_ - read_) + 1));
        }
        const ssize_t n = Read(bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            bytes.resize(start);
            return false;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
        if (read_ > limit_) {
            error_ = TFileError{TFileError::TKind::TooLarge, 0, limit_};
            bytes.resize(start);
            return false;
        }
    }
    bytes.resize(done);
    return true;
}
