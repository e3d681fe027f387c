// Golden files, one per direction: a parameter set written exactly as data/xml/written.xml, and
// the hand-written data/xml/hand_written.xml read to bytes worked out by hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/tests/xml_test_helpers.h"
#include "core/xml_param_file.h"

using namespace xmltest;

namespace {

const std::string kDataDir = std::string(TEST_SOURCE_DIR) + "/data/xml/";

// Names are code page 1251, as a resolver gives them; values are code page 866.
FixedResolver GoldenResolver() {
    FixedResolver resolver;
    resolver.Type(0xDF01, kXmlString);
    resolver.Info(0xDF01, "\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5");  // Наименование
    resolver.Type(0x9F02, kXmlUnsigned);
    resolver.Info(0x9F02, "\xD1\xF3\xEC\xEC\xE0");  // Сумма
    resolver.Type(0x9F03, kXmlHex);
    resolver.Type(0xDF03, kXmlIp);
    resolver.Info(0xDF03, "IP--address-");
    resolver.Type(0xDF16, kXmlBinTable);
    resolver.Info(0xDF16, "Table", 9);
    resolver.Type(0xDF04, kXmlString);
    resolver.Type(0xDF05, kXmlUnsigned);
    return resolver;
}

Bytes GoldenRun() {
    return Join({
        Item(0xDF01, HexBytes("8CA0A3A0A7A8AD2031")),  // Магазин 1
        Item(0x9F02, HexBytes("3412")),
        Item(0x9F03, HexBytes("78563412")),
        Item(0xDF03, HexBytes("C0A8010A")),
        Item(0xDF16, HexBytes("12345678876543210A00000001000000020B")),
        Item(0x5A, HexBytes("01AB")),
        Item(0xDF04, Text("A\nB\\")),
        Item(0xE1, Join({Item(0xDF05, HexBytes("010203")), Item(0xDF04, Bytes{})})),
        Item(0xE2, Bytes{}),
    });
}

TEST(XmlGolden, WrittenFileMatchesTheGolden) {
    TempDir dir;
    std::string path = dir.File("written.xml");
    FixedResolver resolver = GoldenResolver();
    Bytes run = GoldenRun();
    ASSERT_EQ(kXmlOk, Save(run, &resolver, path));
    if (std::getenv("KORVEL_UPDATE_GOLDEN") != nullptr) {
        WriteText(kDataDir + "written.xml", ReadText(path));
    }
    EXPECT_EQ(ReadText(kDataDir + "written.xml"), ReadText(path));
    EXPECT_TRUE(XmllintAccepts(path));
    testing::internal::CaptureStderr();
    Loaded loaded = Load(path);
    EXPECT_EQ("Warning: Tag without data!Warning: A constructed tag is empty!",
              testing::internal::GetCapturedStderr());
    ASSERT_EQ(kXmlOk, loaded.code);
    EXPECT_EQ(ToHex(run), ToHex(loaded.bytes));
}

TEST(XmlGolden, HandWrittenFileReadsToTheExpectedBytes) {
    testing::internal::CaptureStderr();
    Loaded loaded = Load(kDataDir + "hand_written.xml");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(kXmlOk, loaded.code) << err;
    EXPECT_TRUE(loaded.description);
    EXPECT_EQ("Warning: Tag without data!", err);
    const char* expected =
        "FF8001"
        "3D"  // 61 bytes of description root
        "DF8001"
        "04"
        "029F0000"  // hex, length 4: 9F02
        "DF8002"
        "05"
        "91E3ACACA0"  // string: Сумма in code page 866
        "DF8006"
        "01"
        "0C"  // unsigned, length 1: 12
        "DF800B"
        "01"
        "20"  // empty string: one space
        "DF8004"
        "00"  // untyped, no data
        "DF800C"
        "04"
        "C0A8010A"  // ip
        "E1"
        "0C"  // constructed
        "DF16"
        "09"
        "12345678876543210A"  // one bintable row
        "DF800B"
        "04"
        "0A0D5CA8"  // LF, CR, backslash, 1251 Ё unchanged (866 и)
        "5F20"
        "02"
        "ABCD";  // untyped, lower case
    EXPECT_EQ(expected, ToHex(loaded.bytes));
}

}  // namespace
