#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/platform/buffer.h"
#include "agent/platform/file_system.h"

// Reader of the agent's INI-style settings files. The whole file is read once at
// construction; a missing or unreadable file gives every key its default. Never writes.
class TSettingsFile {
  public:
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

  private:
    std::string fileName_;
    TBuffer content_;
};

// The lines of settings content: CR, LF, CR LF and LF CR end a line, NUL bytes are skipped,
// a last line without a line end counts.
std::vector<std::string> SplitSettingsLines(const uint8_t* data, uint32_t length);

// The number a settings value stands for, as TSettingsFile::ReadInteger reads it.
int32_t ParseSettingsInteger(const std::string& text);

// Names of the agent's settings files and keys, beside the executable.
inline constexpr const char* kAgentSettingsFile = "agent.ini";
inline constexpr const char* kEnabledKey = "Enabled";
inline constexpr const char* kPinpadSettingsFile = "pinpad.ini";
inline constexpr const char* kComPortKey = "ComPort";
