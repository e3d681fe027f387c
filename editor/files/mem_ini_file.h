// An INI text held in memory: sections and keys found without regard to letter case, every line
// kept with its bytes and line end, and only the lines that change rewritten. Text comes in as
// UTF-16 after its byte-order mark (either byte order), as UTF-8 when the whole input is valid
// UTF-8, else as code page 1251, and goes back out in the encoding it came in; values are UTF-8
// inside the program. Other bytes holding NUL bytes are no INI text: they read as an empty text
// that is never written back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regular_file.h"

// The most bytes an INI file is read from: a settings file of a few hundred lines takes a few
// KiB, and a file far beyond that is no settings file.
constexpr uint64_t kMaxSettingsFileBytes = 4 * kMiB;

class TMemIniFile {
  public:
    enum class TEncoding { Utf8, Cp1251, Utf16Le, Utf16Be };
    // One key line: key and value, UTF-8 and trimmed.
    struct TKeyLine {
        std::string key;
        std::string value;
        bool operator==(const TKeyLine&) const = default;
    };

    TMemIniFile() = default;

    // Replaces the content with the bytes of an INI text (a UTF-8 byte-order mark is kept).
    void LoadFromBytes(std::string_view bytes);
    // Replaces the content with lines that are UTF-8 already.
    void LoadFromLines(const std::vector<std::string>& lines);
    // False (and empty) when the file cannot be read, the reason in *error when one is given; a
    // missing file gives an empty text. Only a regular file of at most kMaxSettingsFileBytes is
    // read (TRegularFile).
    bool LoadFromFile(const std::string& path, TFileError* error = nullptr);
    std::string SaveToBytes() const;
    // Writes a temporary file beside the path, checks every write, then renames it over the path.
    // False without writing for bytes that were no INI text.
    bool SaveToFile(const std::string& path) const;

    TEncoding Encoding() const { return encoding_; }
    bool Modified() const { return modified_; }
    // The bytes last loaded held NUL bytes and were no UTF-16 text with its byte-order mark.
    bool NotText() const { return notText_; }
    // Since the last load: whether anything was written or deleted, and the same writes and
    // deletions made, in their order, on another text (another reading of the same file).
    bool HasChanges() const { return !changes_.empty(); }
    void ApplyChangesTo(TMemIniFile& other) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // The value as a decimal (or 0x hexadecimal) integer; the default when missing or not one.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // Section names in text order (each once, as first written).
    std::vector<std::string> ReadSections() const;
    // Keys of a section in text order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // The key lines of the section in text order, every line of a repeated key and of every
    // part of a section written more than once.
    std::vector<TKeyLine> ReadSectionLines(std::string_view section) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

  private:
    struct TLine {
        std::string raw;  // bytes as read or as they will be written, without the line end
        std::string eol;  // "\r\n", "\n", "\r" or "" for the last line
        enum class TKind { Other, Section, Key } kind = TKind::Other;
        std::string name;   // section name or key, UTF-8, trimmed
        std::string value;  // UTF-8, trimmed
    };

    void ParseLine(TLine& line) const;
    std::string Encode(std::string_view utf8) const;
    // Index of the section line, or npos.
    size_t FindSection(std::string_view section) const;
    // End of the section's lines (the next section line or the end).
    size_t SectionEnd(size_t sectionLine) const;
    size_t FindKey(size_t sectionLine, std::string_view key) const;
    std::string DefaultEol() const;

    // A write (with its value), a deleted key (no value) or an erased section (no key).
    struct TChange {
        std::string section;
        std::optional<std::string> key;
        std::optional<std::string> value;
    };

    void Clear();

    std::vector<TLine> lines_;
    std::string bom_;
    TEncoding encoding_ = TEncoding::Utf8;
    bool modified_ = false;
    bool notText_ = false;
    std::vector<TChange> changes_;
};

// The text without the blanks and tabs at its ends, as keys and values are read.
std::string_view TrimIniBlanks(std::string_view text);
// Case-insensitive equality of UTF-8 texts for Latin and Cyrillic letters.
bool SameTextNoCase(std::string_view a, std::string_view b);
