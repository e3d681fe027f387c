#pragma once
// Vocabulary of parameter descriptions: codes stored in description records, the keyword tables
// that name them, and the parsers of fixed-point decimal text.

#include <cstdint>

// Data types (DF8003).
constexpr uint8_t kTypeChar = 1;
constexpr uint8_t kTypeByte = 2;
constexpr uint8_t kTypeWord = 3;
constexpr uint8_t kTypeDword = 4;

// Display formats (DF8004).
constexpr uint8_t kFormatAscii = 1;
constexpr uint8_t kFormatNum = 2;
constexpr uint8_t kFormatPercent = 3;
constexpr uint8_t kFormatHex = 4;
constexpr uint8_t kFormatIpAddr = 5;
constexpr uint8_t kFormatAmount = 6;

// Edit modes (DF8005).
constexpr uint8_t kEditBitmask = 1;
constexpr uint8_t kEditList = 2;
constexpr uint8_t kEditVariant = 3;

// Access flag bits (DF800A).
constexpr uint16_t kFlagWarningEdit = 0x0001;
constexpr uint16_t kFlagDisableEdit = 0x0002;
constexpr uint16_t kFlagInvisible = 0x0004;
constexpr uint16_t kFlagIdentity = 0x0100;
constexpr uint16_t kFlagCaption = 0x0200;
constexpr uint16_t kFlagRequired = 0x0400;
constexpr uint16_t kFlagMultiple = 0x0800;
constexpr uint16_t kFlagIdentityPart = 0x1000;

// Reserved tags of description files.
constexpr uint32_t kTagDescriptionRoot = 0xFF8001;
constexpr uint32_t kTagTagDefinitions = 0xFF8002;
constexpr uint32_t kTagTypeDefinitions = 0xFF8003;
constexpr uint32_t kTagDataStructure = 0xFF8004;
constexpr uint32_t kTagElementDefinition = 0xFF8005;
constexpr uint32_t kTagVariantCase = 0xFF8006;
constexpr uint32_t kTagDataElement = 0xFF8007;
constexpr uint32_t kTagIdentifier = 0xDF8001;
constexpr uint32_t kTagName = 0xDF8002;
constexpr uint32_t kTagDataType = 0xDF8003;
constexpr uint32_t kTagDataFormat = 0xDF8004;
constexpr uint32_t kTagEditMode = 0xDF8005;
constexpr uint32_t kTagMinLength = 0xDF8006;  // also the element length
constexpr uint32_t kTagMaxLength = 0xDF8007;
constexpr uint32_t kTagMinValue = 0xDF8008;
constexpr uint32_t kTagMaxValue = 0xDF8009;
constexpr uint32_t kTagAccessFlags = 0xDF800A;
constexpr uint32_t kTagVariantText = 0xDF800B;
constexpr uint32_t kTagVariantValue = 0xDF800C;

// Keyword tables, indexed by code; the entry after the last begins with '~'.
extern const char* const DataTypeNames[];    // "", CHAR, BYTE, WORD, DWORD
extern const char* const FormatNames[];      // "", ASCII, NUM, PERCENT, HEX, IPADDR, AMOUNT
extern const char* const EditModeNames[];    // "", BITMASK, LIST, VARIANT
extern const char* const FlagNames[];        // 16 entries, indexed by bit number
extern const char* const XmlElementNames[];  // element names of the legacy XML format

// Legacy XML element indexes into XmlElementNames.
constexpr int kXmlItems = 1;
constexpr int kXmlItem = 2;
constexpr int kXmlTag = 3;
constexpr int kXmlCaption = 4;
constexpr int kXmlType = 5;
constexpr int kXmlFormat = 6;
constexpr int kXmlValues = 7;
constexpr int kXmlValue = 8;
constexpr int kXmlValueCount = 9;
constexpr int kXmlValueLength = 10;

// Index of the first entry equal to the word (exact, case-sensitive), -1 when none.
int IndexOfWord(const char* const* table, const char* word);

// True for a non-empty text made only of 0-9 and A-F; false for null.
bool IsUpperHex(const char* text);

// Value of a decimal text scaled by 10^decimals: "12.5" with 2 decimals is 1250. The separator
// is '.', ',' or the locale's (DecimalSeparator()). The results are 32-bit, as the file formats'
// values are.
uint32_t ParseFixedUnsigned(const char* text, uint16_t decimals);
int32_t ParseFixedSigned(const char* text, uint16_t decimals);
