#include "agent/platform/settings_file.h"

#include <limits>
#include <memory>

#include "agent/platform/load_from_file.h"

namespace {

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

bool IsLineEnd(uint8_t b) {
    return b == kCR || b == kLF;
}

// A header has more than 2 characters, starts with "[" and holds a "]".
bool IsHeader(const std::string& line) {
    return line.size() > 2 && line[0] == '[' && line.find(']') != std::string::npos;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool TSettingsLineReader::Next(std::string& line) {
    line.clear();
    while (position_ < length_) {
        const uint8_t b = data_[position_++];
        if (IsLineEnd(b)) {
            // CR LF and LF CR end one line; CR CR and LF LF end two.
            if (position_ < length_ && IsLineEnd(data_[position_]) && data_[position_] != b) {
                ++position_;
            }
            return true;
        }
        if (b != 0) {
            line.push_back(static_cast<char>(b));
        }
    }
    return !line.empty();
}

std::vector<std::string> SplitSettingsLines(const uint8_t* data, uint32_t length) {
    std::vector<std::string> lines;
    TSettingsLineReader reader(data, length);
    std::string line;
    while (reader.Next(line)) {
        lines.push_back(line);
    }
    return lines;
}

int32_t ParseSettingsInteger(const std::string& text) {
    size_t i = 0;
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps the 64-bit value from overflowing, however long the
        // text: "2147483648" reads as 0.
        if (value > std::numeric_limits<int32_t>::max()) {
            return 0;
        }
        ++i;
    }
    if (i == 0) {
        return 0;
    }
    // "12 " reads as 12, but "12a" as 0.
    for (; i < text.size(); ++i) {
        if (text[i] != ' ' && text[i] != '\t') {
            return 0;
        }
    }
    return static_cast<int32_t>(value);
}

TSettingsFile::TSettingsFile(const std::string& name, IFileSystem& fileSystem) : fileName_(name) {
    std::unique_ptr<IFileReadable> file(fileSystem.OpenRead(name));
    if (!file) {
        state_ = OpenFailedForAbsence(fileSystem.LastResult()) ? TState::kMissing
                                                               : TState::kUnreadable;
        return;
    }
    switch (LoadFromFile(*file, content_, kMaxSettingsBytes)) {
        case TLoadOutcome::kWhole:
            state_ = TState::kRead;
            break;
        case TLoadOutcome::kCut:
            state_ = TState::kRead;
            cut_ = true;
            break;
        case TLoadOutcome::kFailed:
            state_ = TState::kUnreadable;
            break;
    }
}

std::string TSettingsFile::ReadValue(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const {
    const std::string header = "[" + section + "]";
    bool inSection = section.empty();
    TSettingsLineReader reader(content_.Data(), content_.Length());
    std::string line;
    while (reader.Next(line)) {
        if (IsHeader(line)) {
            inSection = StartsWith(line, header);
            continue;
        }
        if (!inSection || line.size() <= key.size() || !StartsWith(line, key)) {
            continue;
        }
        const char after = line[key.size()];
        if (after != '=' && after != ':') {
            continue;
        }
        const size_t value = line.find_first_not_of(":,= \t", key.size());
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return defaultValue;
}

std::string TSettingsFile::ReadString(const std::string& key,
                                      const std::string& defaultValue) const {
    return ReadValue(std::string(), key, defaultValue);
}

int32_t TSettingsFile::ReadInteger(const std::string& key) const {
    return ParseSettingsInteger(ReadString(key, "0"));
}
