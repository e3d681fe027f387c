#include "editor/tests/support/file_fixture.h"

#include <tinyxml2.h>

#include <fstream>
#include <iterator>

#include "core/tlv_defs.h"
#include "core/xml_param_file.h"

namespace {

TDefinitionRow WithMode(TDefinitionRow definition, uint8_t mode, uint16_t length) {
    definition.editMode = mode;
    definition.minLength = length;
    return definition;
}

}  // namespace

TBytes FilesDescription() {
    TDefinitionRow options = WithMode(Def(0xDF8107, "Опции", kTypeByte, kFormatHex), 1, 2);
    options.cases = {{"Звук", U16(0)}, {"Печать", U16(9)}};
    TDefinitionRow modes = WithMode(Def(0xDFFF01, "Режимы", kTypeByte, kFormatNum), 3, 1);
    modes.cases = {{"Выкл", U8(0)}, {"Вкл", U8(1)}};
    std::vector<TDefinitionRow> tags = {
        Def(0xFF8101, "Терминал"),
        Def(0xDF8101, "Имя", kTypeChar, kFormatAscii, 20),
        Def(0xDF8102, "Таймаут", kTypeWord, kFormatNum),
        Def(0xDF8103, "Процент", kTypeByte, kFormatPercent),
        Def(0xDF8104, "Лимит", kTypeDword, kFormatAmount),
        Def(0xDF8105, "Адрес", kTypeDword, kFormatIpAddr),
        WithMode(Def(0xDF8106, "Интервалы", kTypeWord, kFormatNum), 2, 1),
        options,
        Def(0xDF8108, "Режим", 0xDFFF01),
        Def(0xDF8109, "Ключ", kTypeChar, kFormatHex),
        Def(0xDF810A, "Реклама", kTypeChar, kFormatAscii, 200),
        Def(0xFF8102, "Карты"),
        Def(0xFF8110, "Карта"),
        Def(0xDF8111, "Номер", kTypeByte, kFormatNum),
        Def(0xDF8113, "Название", kTypeChar, kFormatAscii),
        Def(0xDF8129, "Прочее"),
        Def(0xDF8121, "Счётчик", kTypeDword, kFormatNum),
    };
    std::vector<TElementRow> terminal;
    for (uint32_t id = 0xDF8101; id <= 0xDF810A; ++id) {
        terminal.push_back({id, 0, {}});
    }
    std::vector<TElementRow> structure = {
        {0xFF8101, 0, terminal},
        {0xFF8102,
         0,
         {{0xFF8110,
           kFlagMultiple,
           {{0xDF8111, kFlagIdentityPart, {}}, {0xDF8113, kFlagCaption, {}}}}}},
        {0xDF8129, 0, {{0xDF8121, 0, {}}}},
    };
    return DescriptionFile(tags, {modes}, structure);
}

// The two FF8110 cards are allowed by kFlagMultiple and differ in their identity part DF8111, 1
// and 2. Group tags FF8101, FF8102 and DF8129 do not appear, since their items stand at the top
// level. DF8106 holds the words 1, 2 and 3, low byte first.
TBytes FilesParameterSet() {
    return Cat({
        Tlv(0xDF8101, Oem("Касса Ё1")),
        Tlv(0xDF8102, U16(300)),
        Tlv(0xDF8103, U8(125)),
        Tlv(0xDF8104, U32(120500)),
        Tlv(0xDF8105, HexBytes("C0A8010A")),
        Tlv(0xDF8106, HexBytes("010002000300")),
        Tlv(0xDF8107, HexBytes("8040")),
        Tlv(0xDF8108, U8(1)),
        Tlv(0xDF8109, HexBytes("DEADBEEF")),
        Tlv(0xDF810A, Oem("Строка 1\r\nСтрока 2 \\ конец")),
        Tlv(0xFF8110, Cat({Tlv(0xDF8111, U8(1)), Tlv(0xDF8113, Oem("1 Visa"))})),
        Tlv(0xFF8110, Cat({Tlv(0xDF8111, U8(2)), Tlv(0xDF8113, Oem("2 Мир"))})),
        Tlv(0xDF8121, U32(7)),
    });
}

std::string SniffFormat(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "none";
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    tinyxml2::XMLDocument document;
    // An empty file counts as binary, and so does text that starts with '<' but does not parse as
    // XML.
    if (text.empty() || text[0] != '<' ||
        document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        return "binary";
    }
    // A document may parse without a root element; the empty name then leads to "other xml".
    const char* root = document.RootElement() ? document.RootElement()->Name() : "";
    if (std::string(root) == kXmlRootName) {
        return "xml";
    }
    return std::string(root) == "description" ? "legacy" : "other xml";
}

TFileFixture::TFileFixture() {
    form.View = &view;
    LoadParameterDescription(FilesDescription());
}

std::string TFileFixture::WriteFile(const std::string& name, const TBytes& bytes) {
    const std::string path = TempPath(name);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A missing file gives empty bytes, the same as an empty file; use SniffFormat to tell them apart.
TBytes TFileFixture::ReadFile(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
