#include "editor/files/mem_ini_file.h"

#include <cerrno>

#include "core/atomic_file.h"
#include "core/code_page.h"
#include "editor/model/text_fold.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool IsUtf16(TMemIniFile::TEncoding encoding) {
    return encoding == TMemIniFile::TEncoding::Utf16Le ||
           encoding == TMemIniFile::TEncoding::Utf16Be;
}

}  // namespace

std::string_view TrimIniBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
    return CompareTextNoCase(a, b) == 0;
}

void TMemIniFile::ParseLine(TLine& line) const {
    std::string text = encoding_ == TEncoding::Cp1251 ? Cp1251ToUtf8(line.raw) : line.raw;
    std::string_view body = TrimIniBlanks(text);
    line.kind = TLine::TKind::Other;
    line.name.clear();
    line.value.clear();
    if (body.empty() || body.front() == ';') {
        return;
    }
    if (body.front() == '[') {
        size_t close = body.find(']');
        if (close != std::string_view::npos) {
            line.kind = TLine::TKind::Section;
            line.name = std::string(TrimIniBlanks(body.substr(1, close - 1)));
        }
        return;
    }
    size_t equals = body.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    line.kind = TLine::TKind::Key;
    line.name = std::string(TrimIniBlanks(body.substr(0, equals)));
    line.value = std::string(TrimIniBlanks(body.substr(equals + 1)));
}

void TMemIniFile::Clear() {
    lines_.clear();
    bom_.clear();
    encoding_ = TEncoding::Utf8;
    modified_ = false;
    notText_ = false;
    changes_.clear();
}

void TMemIniFile::LoadFromBytes(std::string_view bytes) {
    Clear();
    // UTF-16 lines are held as UTF-8 and turned back into UTF-16 as a whole when saved.
    std::string utf16Text;
    const std::string_view head = bytes.substr(0, 2);
    if (head == kUtf16LeBom || head == kUtf16BeBom) {
        encoding_ = head == kUtf16LeBom ? TEncoding::Utf16Le : TEncoding::Utf16Be;
        utf16Text = Utf16ToUtf8(bytes.substr(2), encoding_ == TEncoding::Utf16Be);
        // An odd byte or a NUL character (UTF-32 has this byte-order mark too) is no such text.
        notText_ = bytes.size() % 2 != 0 || utf16Text.find('\0') != std::string::npos;
        bom_ = std::string(head);
        bytes = utf16Text;
    } else if (bytes.find('\0') != std::string_view::npos) {
        notText_ = true;
    } else if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        bom_ = std::string(kUtf8Bom);
        bytes.remove_prefix(kUtf8Bom.size());
    }
    if (notText_) {
        bom_.clear();
        encoding_ = TEncoding::Utf8;
        return;
    }
    if (!IsUtf16(encoding_)) {
        encoding_ = IsValidUtf8(bytes) ? TEncoding::Utf8 : TEncoding::Cp1251;
    }
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        TLine line;
        if (end == std::string_view::npos) {
            line.raw = std::string(bytes.substr(pos));
            pos = bytes.size();
        } else {
            line.raw = std::string(bytes.substr(pos, end - pos));
            size_t eolLength =
                (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
            line.eol = std::string(bytes.substr(end, eolLength));
            pos = end + eolLength;
        }
        ParseLine(line);
        lines_.push_back(std::move(line));
    }
}

void TMemIniFile::LoadFromLines(const std::vector<std::string>& lines) {
    Clear();
    for (const std::string& text : lines) {
        TLine line;
        line.raw = text;
        line.eol = "\r\n";
        ParseLine(line);
        lines_.push_back(std::move(line));
    }
}

bool TMemIniFile::LoadFromFile(const std::string& path, TFileError* error) {
    LoadFromBytes({});
    std::string bytes;
    const TFileError failure = AppendRegularFile(path, kMaxSettingsFileBytes, bytes);
    if (error != nullptr) {
        *error = failure;
    }
    if (failure) {
        return failure.kind == TFileError::TKind::System && failure.error == ENOENT;  // no file yet
    }
    LoadFromBytes(bytes);
    return true;
}

std::string TMemIniFile::SaveToBytes() const {
    std::string text;
    for (const TLine& line : lines_) {
        text += line.raw;
        text += line.eol;
    }
    return bom_ + (IsUtf16(encoding_) ? Utf8ToUtf16(text, encoding_ == TEncoding::Utf16Be) : text);
}

bool TMemIniFile::SaveToFile(const std::string& path) const {
    if (notText_) {
        return false;
    }
    const std::string bytes = SaveToBytes();
    return WriteFileAtomically(path, bytes.data(), bytes.size()) == 0;
}

std::string TMemIniFile::Encode(std::string_view utf8) const {
    return encoding_ == TEncoding::Cp1251 ? Utf8ToCp1251(utf8) : std::string(utf8);
}

std::string TMemIniFile::DefaultEol() const {
    for (const TLine& line : lines_) {
        if (!line.eol.empty()) {
            return line.eol;
        }
    }
    return "\r\n";
}

size_t TMemIniFile::FindSection(std::string_view section) const {
    std::string_view wanted = TrimIniBlanks(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == TLine::TKind::Section && SameTextNoCase(lines_[i].name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

size_t TMemIniFile::SectionEnd(size_t sectionLine) const {
    size_t i = sectionLine + 1;
    while (i < lines_.size() && lines_[i].kind != TLine::TKind::Section) {
        ++i;
    }
    return i;
}

size_t TMemIniFile::FindKey(size_t sectionLine, std::string_view key) const {
    if (sectionLine == std::string::npos) {
        return std::string::npos;
    }
    std::string_view wanted = TrimIniBlanks(key);
    size_t end = SectionEnd(sectionLine);
    for (size_t i = sectionLine + 1; i < end; ++i) {
        if (lines_[i].kind == TLine::TKind::Key && SameTextNoCase(lines_[i].name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

bool TMemIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != std::string::npos;
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindKey(FindSection(section), key) != std::string::npos;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    size_t i = FindKey(FindSection(section), key);
    return i == std::string::npos ? std::string(defaultValue) : lines_[i].value;
}

int TMemIniFile::ReadInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
    std::string text = ReadString(section, key, "");
    if (text.empty()) {
        return defaultValue;
    }
    errno = 0;
    char* end = nullptr;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    long long value = std::strtoll(hex ? text.c_str() + 2 : text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || end == text.c_str() || value < INT32_MIN ||
        value > (hex ? static_cast<long long>(UINT32_MAX) : INT32_MAX)) {
        return defaultValue;
    }
    return static_cast<int>(static_cast<int64_t>(value));
}

std::vector<std::string> TMemIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const TLine& line : lines_) {
        if (line.kind != TLine::TKind::Section) {
            continue;
        }
        bool seen = false;
        for (const std::string& name : names) {
            seen = seen || SameTextNoCase(name, line.name);
        }
        if (!seen) {
            names.push_back(line.name);
        }
    }
    return names;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    size_t start = FindSection(section);
    if (start == std::string::npos) {
        return keys;
    }
    size_t end = SectionEnd(start);
    for (size_t i = start + 1; i < end; ++i) {
        if (lines_[i].kind == TLine::TKind::Key) {
            keys.push_back(lines_[i].name);
        }
    }
    return keys;
}

std::vector<TMemIniFile::TKeyLine> TMemIniFile::ReadSectionLines(std::string_view section) const {
    std::vector<TKeyLine> result;
    const std::string_view wanted = TrimIniBlanks(section);
    bool inside = false;
    for (const TLine& line : lines_) {
        if (line.kind == TLine::TKind::Section) {
            inside = SameTextNoCase(line.name, wanted);
        } else if (inside && line.kind == TLine::TKind::Key) {
            result.push_back({line.name, line.value});
        }
    }
    return result;
}

void TMemIniFile::ApplyChangesTo(TMemIniFile& other) const {
    for (const TChange& change : changes_) {
        if (change.value) {
            other.WriteString(change.section, *change.key, *change.value);
        } else if (change.key) {
            other.DeleteKey(change.section, *change.key);
        } else {
            other.EraseSection(change.section);
        }
    }
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    changes_.push_back({std::string(section), std::string(key), std::string(value)});
    size_t sectionLine = FindSection(section);
    if (sectionLine == std::string::npos) {
        std::string eol = DefaultEol();
        if (!lines_.empty() && lines_.back().eol.empty()) {
            lines_.back().eol = eol;
        }
        TLine head;
        head.raw = Encode("[" + std::string(TrimIniBlanks(section)) + "]");
        head.eol = eol;
        ParseLine(head);
        lines_.push_back(std::move(head));
        sectionLine = lines_.size() - 1;
    }
    std::string text = std::string(TrimIniBlanks(key)) + "=" + std::string(value);
    size_t keyLine = FindKey(sectionLine, key);
    if (keyLine != std::string::npos) {
        if (lines_[keyLine].value == TrimIniBlanks(value)) {
            return;  // unchanged: keep the line's bytes
        }
        lines_[keyLine].raw = Encode(text);
        ParseLine(lines_[keyLine]);
        modified_ = true;
        return;
    }
    // After the section's last key, so that blank lines before the next section stay there.
    size_t insertAt = sectionLine + 1;
    size_t end = SectionEnd(sectionLine);
    for (size_t i = sectionLine + 1; i < end; ++i) {
        if (lines_[i].kind != TLine::TKind::Other || !TrimIniBlanks(lines_[i].raw).empty()) {
            insertAt = i + 1;
        }
    }
    TLine line;
    line.raw = Encode(text);
    line.eol = DefaultEol();
    ParseLine(line);
    if (insertAt == lines_.size() && !lines_.empty() && lines_.back().eol.empty()) {
        lines_.back().eol = line.eol;
        line.eol.clear();
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    modified_ = true;
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
    changes_.push_back({std::string(section), std::string(key), std::nullopt});
    size_t i = FindKey(FindSection(section), key);
    if (i != std::string::npos) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
        modified_ = true;
    }
}

void TMemIniFile::EraseSection(std::string_view section) {
    changes_.push_back({std::string(section), std::nullopt, std::nullopt});
    for (size_t start = FindSection(section); start != std::string::npos;
         start = FindSection(section)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(start),
                     lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(start)));
        modified_ = true;
    }
}
