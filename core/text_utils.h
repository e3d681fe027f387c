#pragma once
// Conversions terminal data needs: hexadecimal text, the XOR check, decimal digits, IPv4 text,
// case-insensitive comparison, and small text, number and card-number helpers. Every function
// that writes into caller memory is told how much there is, except where the count written is
// fixed by its arguments (IntToDigits, BytesToHex, HexToBytes, CopyUpperCase).

#include <cstddef>
#include <cstdint>

#include "core/byte_order.h"
#include "core/code_page.h"

// Exactly width digits: the value's last width digits, zero-padded; no terminator.
void IntToDigits(uint32_t value, char* output, int width);
// 2 * count upper-case hexadecimal characters, no terminator; returns the position after them.
char* BytesToHex(const uint8_t* bytes, char* output, size_t count);
// Pairs of upper-case hexadecimal characters to bytes (output holds (count + 1) / 2 bytes);
// stops at the first other character or at count. Returns the characters not converted.
size_t HexToBytes(const char* text, uint8_t* output, size_t count);
uint8_t XorChecksum(const uint8_t* bytes, int count);
uint8_t HexDigitValue(char ch);  // '0'-'9', 'A'-'F'; 0 for anything else
uint8_t HexPairToByte(char high, char low);

// -1, 0 or 1; a-z compare as A-Z.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t n);
// Four dot-separated decimal numbers 0-255; the first goes to the low byte.
bool ParseIpAddress(const char* text, uint32_t* address);
// Value of exactly count decimal digits; -1 for a non-digit or a value beyond 32 bits.
int64_t ParseDecimal(const char* text, int count);

const char* FindChar(const char* text, char ch);  // null when absent or text is null
bool IsDecimalDigit(char ch);
bool IsBlankChar(char ch);        // tab, LF, CR, space
bool IsPunctuationChar(char ch);  // ( ) , - .
bool IsUpperHexDigit(char ch);
bool IsHexDigit(char ch);
bool IsPrintableAscii(char ch);  // 32 to 126
bool IsHexText(const char* text, size_t count);
bool IsPrintableText(const char* text);  // non-empty, all printable
// Low byte from the first pair, high byte from the second.
uint16_t HexQuadToWord(const char* four);
// Decodes pairs: '0'-'9' are appended, spaces skipped; any other byte (the end of the text
// gives 0) ends the output and is returned. -1 when the output ran out of room first.
int HexToDigitText(const char* hex, char* output, size_t outputSize);
// Copies count characters, a-z upper-cased; no terminator.
void CopyUpperCase(char* output, const char* text, size_t count);
char* RemoveChar(char* text, char ch);
char* RemoveSpaces(char* text);
// Trims spaces at both ends and collapses runs of spaces to one, in place.
char* SqueezeSpaces(char* text);
// 0 for null or empty, else 1 plus one per CR after the first character.
int CountLines(const char* text);
// From the start of line first (lines end at CR) until count further CRs have been copied;
// always terminated. Returns the characters copied.
size_t CopyLines(const char* text, char* output, size_t outputSize, int first, int count);
// Inserts a space at n, 2n + 1, 3n + 2, ... while inside the text and while the terminated text
// fits textSize bytes. Returns the new length.
size_t GroupWithSpaces(char* text, size_t n, size_t textSize);
// Masks the part before the first '.', shortens the rest, groups by 4. Returns the length.
size_t MaskBeforePoint(char* output, size_t outputSize, const char* text);
// "-" when negative, then "%d.%d%%" of |tenths| / 10 and |tenths| % 10, cut to fit
// outputSize. Returns the length written.
int FormatTenthsPercent(int16_t tenths, char* output, size_t outputSize);
// In the first group holding ch, the character step positions further, cyclically; ch itself
// when no group holds it. groups ends at a null entry (at most 10 groups are looked at).
char NextCharInGroup(char ch, const char* const* groups, int step);
char NextCharInGroupByOne(char ch, const char* const* groups);
// Luhn check digit over all characters but the last; characters other than digits are passed
// over (grouped card numbers hold spaces).
char LuhnCheckDigit(const char* text);
// "9643%03d%c%08lu " of a's top byte, c and a's low 24 bits, grouped by 4, Luhn digit at
// position 20; spaces removed when compact. Returns the length, 0 when it does not fit.
size_t FormatCardNumber(char c, uint32_t a, char* output, size_t outputSize, bool compact);
// Packed BCD, right-aligned. Returns the bytes written, 0 when the output is too small or a
// character is not a digit.
size_t DigitsToBcd(const char* digits, size_t length, uint8_t* output, size_t outputSize);
// Two digits per byte, terminated when room is left. Returns 2 * count, 0 when too small.
size_t BcdToDigits(const uint8_t* bytes, size_t count, char* output, size_t outputSize);
// True when value * 10 + digit would exceed 32 bits.
bool WouldOverflowDecimal(uint32_t value, char digit);
// A code page 866 Cyrillic letter to a Latin letter, digit or sign of similar shape.
uint8_t LookAlikeLatin(uint8_t ch866);
char* ToLookAlikeLatin(char* text);

// strtoul/strtol in base 10 or 16 held to 32 bits, the width of the file formats' values: a value
// beyond the range gives ULONG_MAX/LONG_MAX/LONG_MIN of a 32-bit long.
uint32_t StrToU32(const char* text, char** end, int base);
int32_t StrToI32(const char* text, char** end, int base);
