/*
 * Checks the keyword tables, the upper-case hexadecimal test and the parsing of decimal text into
 * scaled integers. The table tests tie each word to the index, constant or flag bit that belongs
 * to it, so a word moved within its table fails here. The parsing tests run rows of text, decimal
 * count and expected value through the unsigned and signed parsers. They share a fixture because
 * the decimal separator is global state that has to be known before a parse and put back after it.
 */
#include "core/tlv_defs.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/decimal_separator.h"

namespace {

// The match is exact and case-sensitive. An empty word finds the first empty entry, which is index
// 3 in FlagNames, and "~" gives -1 because that entry marks the end of a table and is not a word.
TEST(KeywordTables, IndexOfWord) {
    EXPECT_EQ(IndexOfWord(DataTypeNames, "DWORD"), 4);
    EXPECT_EQ(IndexOfWord(DataTypeNames, "dword"), -1);
    EXPECT_EQ(IndexOfWord(DataTypeNames, ""), 0);
    EXPECT_EQ(IndexOfWord(DataTypeNames, "~"), -1);
    EXPECT_EQ(IndexOfWord(FlagNames, "IDENTITY_PART"), 12);
    EXPECT_EQ(IndexOfWord(FlagNames, "WARNING EDIT"), 0);
    EXPECT_EQ(IndexOfWord(FlagNames, ""), 3);
    EXPECT_EQ(IndexOfWord(FormatNames, "AMOUNT"), kFormatAmount);
    EXPECT_EQ(IndexOfWord(FormatNames, "IPADDR"), kFormatIpAddr);
    EXPECT_EQ(IndexOfWord(EditModeNames, "VARIANT"), kEditVariant);
    EXPECT_EQ(IndexOfWord(XmlElementNames, "VALUE_LENGTH"), kXmlValueLength);
    EXPECT_EQ(IndexOfWord(XmlElementNames, "VALUE_COUNT"), kXmlValueCount);
    EXPECT_EQ(IndexOfWord(XmlElementNames, ""), 0);
}

TEST(KeywordTables, FlagNamesFollowTheirBits) {
    const struct {
        uint16_t mask;
        const char* word;
    } rows[] = {{kFlagWarningEdit, "WARNING EDIT"}, {kFlagDisableEdit, "DISABLE EDIT"},
                {kFlagInvisible, "INVISIBLE"},      {kFlagIdentity, "IDENTITY"},
                {kFlagCaption, "CAPTION"},          {kFlagRequired, "REQUIRED"},
                {kFlagMultiple, "MULTIPLE"},        {kFlagIdentityPart, "IDENTITY_PART"}};
    for (const auto& row : rows) {
        // The index of a word is its bit number: IDENTITY_PART is entry 12, so its mask must be 1
        // << 12 = 4096.
        EXPECT_EQ(1 << IndexOfWord(FlagNames, row.word), row.mask) << row.word;
    }
    int entries = 0;
    // The table carries no length, so the walk relies on the "~" entry. Sixteen entries give one
    // for each bit of the uint16_t mask.
    while (FlagNames[entries][0] != '~') {
        ++entries;
    }
    EXPECT_EQ(entries, 16);
}

TEST(UpperHex, Texts) {
    EXPECT_TRUE(IsUpperHex("DF8001"));
    EXPECT_FALSE(IsUpperHex("df8001"));
    EXPECT_FALSE(IsUpperHex(""));
    EXPECT_FALSE(IsUpperHex("DF80G1"));
    EXPECT_FALSE(IsUpperHex(nullptr));
}

struct FixedCase {
    const char* text;
    uint16_t decimals;
    // Wide enough for both the full uint32_t range and negative int32_t values, so both parsers
    // share the row type.
    int64_t value;
};

class FixedPointTest : public testing::Test {
  protected:
    void SetUp() override { SetDecimalSeparator('.'); }
    // The separator outlives the test, so it is handed back as '\0' and a later test does not
    // inherit this one.
    void TearDown() override { SetDecimalSeparator('\0'); }
};

// Surplus decimals are dropped, not rounded, and absent ones count as zeros: with two decimals
// "12.345" gives 1234 and "12" gives 1200.
TEST_F(FixedPointTest, Unsigned) {
    const FixedCase rows[] = {
        {"12.5", 2, 1250},
        {"12.345", 2, 1234},
        {"12", 2, 1200},
        {"7", 0, 7},
        {"12.05", 2, 1205},
        {"12,05", 2, 1205},
        {"  3.1", 1, 31},
        {".5", 1, 5},
        {"", 2, 0},
        {"4294967295", 0, 4294967295LL},
        // Beyond 32 bits strtoul gives ULONG_MAX of a 32-bit long, then 32-bit arithmetic.
        {"4294967296", 0, 4294967295LL},
        {"99999999999", 0, 4294967295LL},
        {"4294967295", 1, 4294967286LL},  // wraps as 32-bit arithmetic does
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ParseFixedUnsigned(row.text, row.decimals), static_cast<uint32_t>(row.value))
            << row.text;
    }
}

// In "-0.5" the integer part is zero and cannot carry the sign, so the sign has to be applied to
// the fraction as well to give -5.
TEST_F(FixedPointTest, Signed) {
    const FixedCase rows[] = {
        {"-0.5", 1, -5},
        {"-1.5", 1, -15},
        {"1.5", 1, 15},
        {"12.05", 2, 1205},
        {"-12.05", 2, -1205},
        // The sign is read after the leading white space.
        {" -1.5", 1, -15},
        {"\t-0.5", 1, -5},
        {"2147483647", 0, INT32_MAX},
        {"2147483648", 0, INT32_MAX},
        {"-2147483649", 0, INT32_MIN},
        // Scaling that overflows 32 bits wraps instead of being undefined.
        {"2147483647", 1, static_cast<int32_t>(0xFFFFFFF6u)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ParseFixedSigned(row.text, row.decimals), row.value) << row.text;
    }
}

// The configured separator is accepted in addition to '.' and ','. Another character ends the
// number, so "1:25" is read as 1 and scaled to 100.
TEST_F(FixedPointTest, LocaleSeparator) {
    SetDecimalSeparator(';');
    EXPECT_EQ(ParseFixedUnsigned("1;25", 2), 125u);
    EXPECT_EQ(ParseFixedUnsigned("1.25", 2), 125u);
    EXPECT_EQ(ParseFixedUnsigned("1,25", 2), 125u);
    EXPECT_EQ(ParseFixedUnsigned("1:25", 2), 100u);
}

TEST_F(FixedPointTest, LongTextIsCutAt99Characters) {
    // The cut leaves "1." and 97 nines, still more than the two decimals asked for, so the result
    // is 199.
    const std::string text = "1." + std::string(200, '9');
    EXPECT_EQ(ParseFixedUnsigned(text.c_str(), 2), 199u);
}

}  // namespace
