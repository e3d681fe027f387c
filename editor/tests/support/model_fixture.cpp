/*
 * Turns C++ rows and plain values into TLV bytes from the bottom up: integers and texts become
 * byte vectors, Tlv wraps them in items, and the row functions nest those items into a complete
 * description file. The ready-made descriptions and values are built from the same pieces. The
 * fixture gives each test its own temporary folder, loads a description through a real file and
 * parameter sets straight from memory, and lets a test check the outcome as saved bytes, as a text
 * dump or node by node.
 */
#include "editor/tests/support/model_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/code_page.h"
#include "core/tlv_codec.h"
#include "core/tlv_defs.h"
#include "core/tlv_stream.h"

// The buffer gets the exact encoded size in advance from the tag, length and value sizes, and is
// then cut to what the encoder reports as written. An empty value still gives an item:
// Tlv(0xDF8102, {}) is the four bytes DF 81 02 00.
TBytes Tlv(uint32_t tag, const TBytes& value) {
    TBytes out(TlvTagSize(tag) + TlvLengthSize(static_cast<uint32_t>(value.size())) + value.size());
    TlvBuffer buffer{out.data(), 0, 0};
    TlvItem item{};
    // The item holds a pointer to mutable bytes, hence the cast. It borrows the caller's vector,
    // which outlives the item.
    item.value.data = const_cast<uint8_t*>(value.data());
    item.value.length = static_cast<uint32_t>(value.size());
    item.tag = tag;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // After a failure here the function goes on and returns what was written.
    EXPECT_EQ(1, TlvAddItem(&buffer, &item, static_cast<uint32_t>(out.size()), kTlvAppendEmpty));
    out.resize(buffer.length);
    return out;
}

TBytes Cat(std::initializer_list<TBytes> parts) {
    TBytes out;
    for (const TBytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TBytes U8(uint8_t value) {
    return {value};
}
// Low byte first, so U16(300) is 2C 01.
TBytes U16(uint16_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}
// Low byte first, so an identifier such as U32(0xDF8101) is stored as 01 81 DF 00, while the tag
// of an item made by Tlv starts with its high byte DF.
TBytes U32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// Code page 866 has one byte per character, so the lengths in the items count characters, not
// UTF-8 bytes: the five letters of "Карта" take 5 bytes instead of 10.
TBytes Oem(const std::string& utf8) {
    std::string oem = Utf8ToCp866(utf8);
    return TBytes(oem.begin(), oem.end());
}

// A text or hint that is not given leaves no item at all, whereas an empty string that is given
// leaves an item of zero length.
TBytes ResourceRecord(uint32_t id, const std::optional<std::string>& text,
                      const std::optional<std::string>& hint) {
    TBytes content = Tlv(kTagRecordId, U32(id));
    if (text) {
        content = Cat({content, Tlv(kTagRecordText, Oem(*text))});
    }
    if (hint) {
        content = Cat({content, Tlv(kTagRecordHint, Oem(*hint))});
    }
    return Tlv(kTagRecord, content);
}

// Spaces may stand between the pairs, so "A1 B2" and "A1B2" give the same two bytes. A single
// digit left at the end is dropped, and a pair that is not hexadecimal is read as 00 without an
// error.
TBytes HexBytes(const std::string& hex) {
    TBytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        while (i < hex.size() && hex[i] == ' ') {
            ++i;
        }
        // Skipping spaces may have moved i to the end of the text, as with trailing blanks, so the
        // bounds are checked again before a pair is taken.
        if (i + 1 < hex.size()) {
            out.push_back(
                static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        }
    }
    return out;
}

// Upper-case digits without separators: the bytes 0A FF give "0AFF", which HexBytes reads back.
std::string ToHex(std::span<const uint8_t> bytes) {
    std::string out;
    char text[4];
    for (uint8_t b : bytes) {
        std::snprintf(text, sizeof text, "%02X", b);
        out += text;
    }
    return out;
}

// An unset field writes no item, which keeps "not given" apart from a given zero: minValue = 0 is
// written as four zero bytes. The name has no such distinction, since an empty one is left out.
TBytes DefinitionItem(const TDefinitionRow& d) {
    TBytes content = Tlv(kTagIdentifier, U32(d.id));
    auto add = [&](const TBytes& item) { content.insert(content.end(), item.begin(), item.end()); };
    if (!d.name.empty()) {
        add(Tlv(kTagName, Oem(d.name)));
    }
    if (d.type) {
        add(Tlv(kTagDataType, U32(*d.type)));
    }
    if (d.format) {
        add(Tlv(kTagDataFormat, U8(*d.format)));
    }
    if (d.editMode) {
        add(Tlv(kTagEditMode, U8(*d.editMode)));
    }
    if (d.minLength) {
        add(Tlv(kTagMinLength, U16(*d.minLength)));
    }
    if (d.maxLength) {
        add(Tlv(kTagMaxLength, U16(*d.maxLength)));
    }
    if (d.minValue) {
        add(Tlv(kTagMinValue, U32(*d.minValue)));
    }
    if (d.maxValue) {
        add(Tlv(kTagMaxValue, U32(*d.maxValue)));
    }
    // A case may lack either half. {"", U16(1)} becomes a case with a value item only, and a case
    // with neither half is still added as an empty item.
    for (const auto& [text, value] : d.cases) {
        TBytes variantCase;
        if (!text.empty()) {
            variantCase = Tlv(kTagVariantText, Oem(text));
        }
        if (value) {
            TBytes v = Tlv(kTagVariantValue, *value);
            variantCase.insert(variantCase.end(), v.begin(), v.end());
        }
        add(Tlv(kTagVariantCase, variantCase));
    }
    return Tlv(kTagElementDefinition, content);
}

// Calls itself for the children, whose items go inside the parent's value after its identifier and
// flags. Flags given as 0 are written as 00 00; only unset flags leave the item out.
TBytes ElementItem(const TElementRow& e) {
    TBytes content = Tlv(kTagIdentifier, U32(e.id));
    if (e.flags) {
        TBytes f = Tlv(kTagAccessFlags, U16(*e.flags));
        content.insert(content.end(), f.begin(), f.end());
    }
    for (const TElementRow& child : e.children) {
        TBytes c = ElementItem(child);
        content.insert(content.end(), c.begin(), c.end());
    }
    return Tlv(kTagDataElement, content);
}

TBytes DescriptionFile(const std::vector<TDefinitionRow>& tags,
                       const std::vector<TDefinitionRow>& types,
                       const std::vector<TElementRow>& structure) {
    TBytes tagItems;
    for (const auto& d : tags) {
        TBytes item = DefinitionItem(d);
        tagItems.insert(tagItems.end(), item.begin(), item.end());
    }
    TBytes typeItems;
    for (const auto& d : types) {
        TBytes item = DefinitionItem(d);
        typeItems.insert(typeItems.end(), item.begin(), item.end());
    }
    TBytes elements;
    for (const auto& e : structure) {
        TBytes item = ElementItem(e);
        elements.insert(elements.end(), item.begin(), item.end());
    }
    // The tag definitions and the structure are written even when empty, but the type definitions
    // only when there are some. The order is tags, types, structure.
    TBytes content = Cat({Tlv(kTagTagDefinitions, tagItems)});
    if (!typeItems.empty()) {
        content = Cat({content, Tlv(kTagTypeDefinitions, typeItems)});
    }
    content = Cat({content, Tlv(kTagDataStructure, elements)});
    return Tlv(kTagDescriptionRoot, content);
}

// Sets only the common fields. Edit mode, minimum length, value limits and cases stay unset until
// the caller fills them in on the returned row.
TDefinitionRow Def(uint32_t id, std::string name, std::optional<uint32_t> type,
                    std::optional<uint8_t> format, std::optional<uint16_t> maxLength) {
    TDefinitionRow d;
    d.id = id;
    d.name = std::move(name);
    d.type = type;
    d.format = format;
    d.maxLength = maxLength;
    return d;
}

TBytes TerminalDescription() {
    std::vector<TDefinitionRow> tags = {
        Def(0xFF8101, "Терминал", {}, {}),
        Def(0xFF8102, "Карты", {}, {}),
        Def(0xDF8101, "Имя терминала", kTypeChar, kFormatAscii, 20),
        Def(0xDF8102, "Таймаут", kTypeWord, kFormatNum),
        Def(0xDF8103, "Процент", kTypeByte, kFormatPercent),
        Def(0xFF8110, "Карта", {}, {}),
        Def(0xDF8111, "Номер", kTypeByte, kFormatNum),
        Def(0xDF8112, "Вид", kTypeByte, kFormatNum),
        Def(0xDF8113, "Название", kTypeChar, kFormatAscii),
        Def(0xDF8114, "Лимит", kTypeDword, kFormatAmount),
        Def(0xFF8120, "Ключ", {}, {}),
        Def(0xDF8121, "Индекс", kTypeByte, kFormatNum),
        Def(0xDF8122, "Значение", kTypeChar, kFormatHex),
        Def(0xFF8130, "Настройка", {}, {}),
        Def(0xDF8131, "Режим", kTypeByte, kFormatNum),
        Def(0xDF8132, "Без типа", {}, {}),
    };
    // The definitions above are a flat list; nesting and flags come from here alone. The two rows
    // of an element are linked by their shared id, so a new element needs a row in each list.
    std::vector<TElementRow> structure = {
        {.id = 0xFF8101,
         .flags = 0,
         .children = {{0xDF8101, 0, {}}, {0xDF8102, 0, {}}, {0xDF8103, 0, {}}}},
        {.id = 0xFF8102,
         .flags = 0,
         .children = {{0xFF8110,
                       kFlagMultiple,
                       {{0xDF8111, kFlagIdentityPart, {}},
                        {0xDF8112, kFlagIdentityPart, {}},
                        {0xDF8113, kFlagCaption, {}},
                        {0xDF8114, 0, {}}}},
                      {0xFF8120, kFlagMultiple, {{0xDF8121, kFlagIdentity, {}}, {0xDF8122, 0, {}}}},
                      {0xFF8130, 0, {{0xDF8131, 0, {}}, {0xDF8132, 0, {}}}}}},
    };
    return DescriptionFile(tags, {}, structure);
}

TBytes ValueEditorDescription() {
    auto def = [](uint32_t id, std::string name, uint32_t type, uint8_t format) {
        return Def(id, std::move(name), type, format);
    };
    TDefinitionRow codes = def(0xDF8101, "Коды", kTypeWord, kFormatNum);
    codes.editMode = kEditList;
    codes.maxLength = 4;
    TDefinitionRow masks = def(0xDF8102, "Маски", kTypeWord, kFormatHex);
    masks.editMode = kEditList;
    masks.maxLength = 3;
    TDefinitionRow options = def(0xDF8103, "Опции", kTypeByte, kFormatNum);
    options.editMode = kEditBitmask;
    // The case values are two-byte bit numbers, although the element itself is one byte wide. The
    // variant cases below hold one-byte values like those stored in the element, so 2 stands for
    // "Авто".
    options.cases = {{"Печать", U16(0)}, {"", U16(1)}, {"Звук", U16(7)}};
    TDefinitionRow mode = def(0xDF8104, "Режим", kTypeByte, kFormatNum);
    mode.editMode = kEditVariant;
    mode.cases = {{"Ручной", U8(1)}, {"Авто", U8(2)}};
    TDefinitionRow advert = def(0xDF8105, "Реклама", kTypeChar, kFormatAscii);
    advert.minLength = 2;
    advert.maxLength = 200;
    TDefinitionRow timeout = def(0xDF8106, "Таймаут", kTypeWord, kFormatNum);
    timeout.minValue = 10;
    timeout.maxValue = 300;
    std::vector<TDefinitionRow> tags = {
        def(0xDF8150, "Версия", kTypeWord, kFormatNum),
        Def(0xFF8101, "Терминал"),
        codes,
        masks,
        options,
        mode,
        advert,
        timeout,
        Def(0xDF8107, "Имя", kTypeChar, kFormatAscii, 20),
        Def(0xFF8102, "Ключи"),
        Def(0xFF8120, "Ключ"),
        def(0xDF8121, "Индекс", kTypeByte, kFormatNum),
        def(0xDF8122, "Значение", kTypeChar, kFormatHex),
    };
    std::vector<TElementRow> structure = {
        {.id = 0xDF8150, .flags = 0, .children = {}},
        {.id = 0xFF8101,
         .flags = 0,
         .children = {{0xDF8101, 0, {}},
                      {0xDF8102, 0, {}},
                      {0xDF8103, 0, {}},
                      {0xDF8104, 0, {}},
                      {0xDF8105, 0, {}},
                      {0xDF8106, 0, {}},
                      {0xDF8107, 0, {}}}},
        {.id = 0xFF8102,
         .flags = 0,
         .children = {{0xFF8120,
                       kFlagMultiple,
                       {{0xDF8121, kFlagIdentity, {}}, {0xDF8122, 0, {}}}}}},
    };
    return DescriptionFile(tags, {}, structure);
}

// The items follow the order of ValueEditorDescription's structure. A list is its values back to
// back, so codes 10 and 20 are 0A 00 14 00, and the mask 0x1234 is stored as 34 12.
TBytes ValueEditorParameters() {
    auto key = [](uint8_t index, const std::string& hex) {
        return Tlv(0xFF8120, Cat({Tlv(0xDF8121, U8(index)), Tlv(0xDF8122, HexBytes(hex))}));
    };
    return Cat({Tlv(0xDF8150, U16(7)),
                Tlv(0xFF8101, Cat({Tlv(0xDF8101, Cat({U16(10), U16(20)})),
                                   Tlv(0xDF8102, U16(0x1234)), Tlv(0xDF8103, U8(0x80)),
                                   Tlv(0xDF8104, U8(2)), Tlv(0xDF8105, Oem("Первая\r\nВторая")),
                                   Tlv(0xDF8106, U16(30)), Tlv(0xDF8107, Oem("Касса 1"))})),
                Tlv(0xFF8102, Cat({key(1, "A1B2"), key(2, "C3D4")}))});
}

TModelFixture::TModelFixture() {
    // mkdtemp writes the unique name into this array, so it can't be a string literal. The
    // returned pointer refers to the same array and must be copied into tempDir before the
    // constructor ends.
    char pattern[] = "/tmp/editor_model_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        // Never fall back to a shared folder: the destructor removes the whole directory.
        throw std::runtime_error("cannot create a temporary directory");
    }
    tempDir = made;
}

// The overload with an error code is used because an exception leaving a destructor would end the
// whole test program. The form is destroyed only after this body, when its files are already gone.
TModelFixture::~TModelFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(tempDir, ignored);
}

std::string TModelFixture::TempPath(const std::string& name) const {
    return tempDir + "/" + name;
}

void TModelFixture::LoadParameterDescription(const TBytes& description) {
    std::string path = TempPath("korvel.tli");
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before LoadDescription reads it. A second call overwrites the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(description.data()),
               static_cast<std::streamsize>(description.size()));
    form.DescriptionPath = path;
    form.LoadDescription(TDocumentMode::Parameters);
}

void TModelFixture::LoadParameters(const TBytes& stream, TMergeMode merge) {
    form.LoadDocumentStream(TDocumentKind::Parameters, std::span<const uint8_t>(stream), merge);
}

TBytes TModelFixture::SaveParameters(TSelection type) {
    MemoryStream stream;
    form.SaveDocumentStream(stream, type);
    return stream.Bytes();
}

// The counter goes down only on nodes whose tag matches, because && stops before it otherwise.
// With instance 1 the first match lowers it to 0 and the second match is returned.
TTreeNode* TModelFixture::FindData(uint32_t tag, int instance) const {
    for (TTreeNode* node = form.vstTagTree.GetFirst(); node; node = form.vstTagTree.GetNext(node)) {
        if (NodeTag(node) == tag && instance-- == 0) {
            return node;
        }
    }
    return nullptr;
}

// Indents by two spaces a level and puts the "-" after the indent, so a disabled node at level 1
// reads "  -caption=value". Every node must have data, as it is read without a check.
std::string TModelFixture::Dump(const TNodeTree& tree) const {
    std::string out;
    for (TTreeNode* node = tree.GetFirst(); node; node = tree.GetNext(node)) {
        out += std::string(2 * static_cast<size_t>(tree.GetNodeLevel(node)), ' ');
        if (node->Disabled()) {
            out += "-";
        }
        out += node->Data()->caption + "=" + node->Data()->valueText + "\n";
    }
    return out;
}
