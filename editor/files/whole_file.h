// Reading and writing files whole; writes never leave a half-written file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory_stream.h"
#include "core/regular_file.h"
#include "editor/model/app_exception.h"

// The error of a file that cannot be read: its name and the cause (errno; 0 = none known).
EPlainException FileReadError(const std::string& path, int error);
// The same with the cause a file reader gave (TRegularFile).
EPlainException FileReadError(const std::string& path, const TFileError& error);

// Replaces the stream's content with the whole file, a parameter file (kMaxParameterFileBytes).
// Throws EPlainException naming the file and the cause when it cannot be read.
void LoadWholeFile(const std::string& path, MemoryStream& stream);

// Appends the whole file at the stream's end (the position moves there). Throws EPlainException
// naming the file and the cause when it cannot be read, when it is larger than limit, or when
// the stream would grow beyond limit bytes; nothing of the file is read then.
void AppendWholeFile(const std::string& path, MemoryStream& stream,
                     uint64_t limit = kMaxParameterFileBytes);

// Makes the bytes the whole content of the file. A regular file (or a new one) is written to a
// temporary file beside it, every write, the flush to disk and the close checked, and only then
// renamed over it, keeping the old file's permissions: a failure leaves the old file as it was.
// A file the user may not write is refused, as opening it for writing would be.
// A symbolic link is followed (the file it names is replaced); a device or pipe is written in
// place. Throws EPlainException naming the file and the cause.
void WriteWholeFile(const std::string& path, const void* data, size_t size);

// Throws the EPlainException of a failed write of the file, naming the errno value's cause.
[[noreturn]] void FailWriting(const std::string& path, int error);
