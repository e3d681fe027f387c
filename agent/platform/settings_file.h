#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/platform/buffer.h"
#include "agent/platform/file_system.h"

// Reader of the agent's INI-style settings files. The file is read once at construction, at
// most kMaxSettingsBytes of it; a missing or unreadable file gives every key its default.
// Never writes.
class TSettingsFile {
  public:
    // Far above any real settings file; the rest of a longer one is ignored.
    static constexpr uint32_t kMaxSettingsBytes = 64 * 1024;

    enum class TState {
        kRead,        // the file's content (maybe cut at kMaxSettingsBytes) is held
        kMissing,     // no regular file of that name: a FIFO, a directory... count as missing
        kUnreadable,  // it is there but could not be opened or read (EACCES, EMFILE, EIO...)
    };

    // Reads name through the system object's file system.
    explicit TSettingsFile(const std::string& name);
    TSettingsFile(const std::string& name, IFileSystem& fileSystem);

    // The value of the first line in section that matches key; default when there is none.
    // An empty section means the lines before the first header.
    std::string ReadValue(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const;
    std::string ReadString(const std::string& key, const std::string& defaultValue) const;
    // Decimal digits, optionally followed by blanks or TABs; anything else reads as 0.
    int32_t ReadInteger(const std::string& key) const;

    const std::string& FileName() const { return fileName_; }
    const TBuffer& Content() const { return content_; }
    TState State() const { return state_; }
    // The file was longer than kMaxSettingsBytes.
    bool Cut() const { return cut_; }

  private:
    std::string fileName_;
    TBuffer content_;
    TState state_ = TState::kMissing;
    bool cut_ = false;
};

// Walks the lines of settings content: CR, LF, CR LF and LF CR end a line, NUL bytes are
// skipped, a last line without a line end counts. Only the line in hand is held.
class TSettingsLineReader {
  public:
    TSettingsLineReader(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
    // The next line into line; false when there is none.
    bool Next(std::string& line);

  private:
    const uint8_t* data_;
    uint32_t length_;
    uint32_t position_ = 0;
};

// Every line of settings content, as TSettingsLineReader delivers them.
std::vector<std::string> SplitSettingsLines(const uint8_t* data, uint32_t length);

// The number a settings value stands for, as TSettingsFile::ReadInteger reads it.
int32_t ParseSettingsInteger(const std::string& text);

// Names of the agent's settings files and keys, beside the executable.
inline constexpr const char* kAgentSettingsFile = "agent.ini";
inline constexpr const char* kEnabledKey = "Enabled";
inline constexpr const char* kPinpadSettingsFile = "pinpad.ini";
inline constexpr const char* kComPortKey = "ComPort";
