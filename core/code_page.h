#pragma once
// Code pages: 866 for terminal data and description texts, 1251 for the XML parameter files
// and the other text files the editor exchanges, UTF-8 for what this program shows and takes.

#include <cstdint>
#include <string>
#include <string_view>

// Letters-only conversion between 866 and 1251, byte for byte as every peer reading and writing
// XML parameter files does it: only А-я convert; every other byte (Ё ё, pseudographics, Latin,
// control bytes) passes unchanged. 866 C0-DF and F0-FF therefore do not come back (CharTo1251
// passes them, CharTo866 shifts them); the XML writer writes such values untyped.
uint8_t CharTo866(uint8_t ch1251);
uint8_t CharTo1251(uint8_t ch866);
// In place up to the terminator; return the text.
char* TextTo866(char* text);
char* TextTo1251(char* text);

// Full conversions: every character the code page holds. A character the target lacks, or
// a malformed UTF-8 sequence, becomes '?'.
uint32_t Cp866ToUnicode(uint8_t ch);
uint32_t Cp1251ToUnicode(uint8_t ch);     // 0x98, unassigned, maps to U+0098 and back
int UnicodeToCp866(uint32_t codePoint);   // -1 when 866 lacks it
int UnicodeToCp1251(uint32_t codePoint);  // -1 when 1251 lacks it
std::string Cp866ToUtf8(std::string_view text);
std::string Utf8ToCp866(std::string_view text);
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text);

// UTF-16 code units (as some editors save "Unicode" text files, after their byte-order mark) and
// UTF-8. A lone surrogate, which is no character but may stand in a file, passes both ways in
// its three-byte UTF-8 form, so that a text read and written back keeps its bytes. A last odd
// byte is left out; a malformed UTF-8 byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
std::string Utf8ToUtf16(std::string_view text, bool bigEndian);
