#include "editor/device/serial_numbers.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/code_page.h"
#include "editor/device/device_attempt.h"
#include "editor/device/device_session.h"
#include "terminal/smart_pad.h"

namespace {

// The settings fields the names were read into held 100 characters with the terminator.
constexpr size_t kMaxModelName = 99;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t i = 0;
    for (size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) {
            ++i;
        }
    }
    return text.substr(0, i);
}

// The first value of each key of the section, found by the key's ASCII lower case. The keys
// looked for ("Model12", "Char12") are ASCII, and no other letter folds to an ASCII one, so a key
// with any other character never equals them and is left out.
class TFirstValues {
  public:
    explicit TFirstValues(const std::vector<TMemIniFile::TKeyLine>& lines) {
        values_.reserve(lines.size());
        for (const auto& line : lines) {
            std::string key = line.key;
            if (ToAsciiLower(key)) {
                values_.emplace(std::move(key), &line.value);  // a repeated key keeps the first
            }
        }
    }
    const std::string* Find(std::string key) const {
        if (!ToAsciiLower(key)) {
            return nullptr;
        }
        const auto found = values_.find(key);
        return found == values_.end() ? nullptr : found->second;
    }

  private:
    // False when the text holds a character outside ASCII.
    static bool ToAsciiLower(std::string& text) {
        for (char& c : text) {
            if (static_cast<uint8_t>(c) >= 0x80) {
                return false;
            }
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return true;
    }

    std::unordered_map<std::string, const std::string*> values_;
};

}  // namespace

std::vector<TPinPadModel> ReadPinPadModels(const TMemIniFile& settings) {
    const auto lines = settings.ReadSectionLines("Models");
    const TFirstValues values(lines);
    std::vector<TPinPadModel> models;
    for (int n = 1;; ++n) {
        const std::string* name = values.Find("Model" + std::to_string(n));
        if (name == nullptr || name->empty()) {
            break;
        }
        TPinPadModel model;
        model.name = FirstCharacters(*name, kMaxModelName);
        // One letter of the Latin alphabet's run per model: A, B, ... (wrapping after Z).
        model.letter = static_cast<char>('A' + (n - 1) % 26);
        const std::string* letter = values.Find("Char" + std::to_string(n));
        if (letter != nullptr && !letter->empty() && (*letter)[0] > ' ' && (*letter)[0] < 0x7F) {
            model.letter = (*letter)[0];
        }
        models.push_back(std::move(model));
    }
    return models;
}

std::vector<TTerritorialBank> ReadTerritorialBanks(const TMemIniFile& settings) {
    std::vector<TTerritorialBank> banks;
    for (const auto& line : settings.ReadSectionLines("Terbanks")) {
        size_t start = 0;
        while (start < line.key.size() && !IsDigit(line.key[start])) {
            ++start;
        }
        const std::string digits = line.key.substr(start);
        if (digits.empty() || line.value.empty()) {
            continue;
        }
        int64_t code = 0;
        bool valid = true;
        for (char c : digits) {
            valid = valid && IsDigit(c);
            code = valid ? code * 10 + (c - '0') : code;
            valid = valid && code <= INT32_MAX;
        }
        if (valid) {
            banks.push_back({static_cast<int32_t>(code), line.value});
        }
    }
    return banks;
}

std::string BuildSerialEntry(char letter, std::string_view text) {
    std::string entry(kSerialEntryLength, '0');
    entry[0] = letter;
    size_t free = kSerialEntryLength;  // positions 1 to free - 1 are still to fill
    for (size_t i = text.size(); i > 0 && free > 1; --i) {
        char c = text[i - 1];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (IsDigit(c) || (c >= 'A' && c <= 'Z')) {
            entry[--free] = c;
        }
    }
    return entry;
}

bool IsBlankText(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

int ParseBranchNumber(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (IsDigit(c) && value < 100000000) {
            value = value * 10 + (c - '0');
        }
    }
    return value;
}

std::string FormatSerialLine(std::string_view entry, std::string_view model, int32_t bank,
                             int branch) {
    char numbers[40];
    std::snprintf(numbers, sizeof numbers, ";K;T;%02d;%04d\r\n", bank, branch);
    std::string line = "POS;";
    line += entry;
    line += ';';
    line += model;
    line += numbers;
    return line;
}

std::string SerialFileText(const std::vector<TSerialEntry>& entries,
                           const std::vector<TPinPadModel>& models, int32_t bank, int branch,
                           TMemIniFile::TEncoding encoding) {
    std::string text;
    for (const TSerialEntry& e : entries) {
        const bool known = e.model >= 0 && static_cast<size_t>(e.model) < models.size();
        text += FormatSerialLine(e.entry, known ? models[static_cast<size_t>(e.model)].name : "",
                                 bank, branch);
    }
    return encoding == TMemIniFile::TEncoding::Cp1251 ? Utf8ToCp1251(text) : text;
}

int FindModelByLetter(const std::vector<TPinPadModel>& models, char letter) {
    for (size_t i = 0; i < models.size(); ++i) {
        if (models[i].letter == letter) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string SerialFieldText(const char* serial, size_t count) {
    std::string text;
    for (size_t i = 0; i < count && serial[i] != '\0'; ++i) {
        const char c = serial[i];
        text += c >= ' ' && c < 0x7F ? c : '?';
    }
    return text;
}

std::string ReadDeviceSerialNumber(TDeviceSession& session) {
    ConnectBinaryThenAscii(session, "Пин-пад не отвечает!");
    char serial[13];
    if (!session.Pad().ReadSerialNumber(serial)) {
        session.Fail("В пин-паде устаревшая версия ПО!");
    }
    return std::string(serial, kSerialEntryLength);
}
