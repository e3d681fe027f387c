// Builds a structure tree from the INI text of the meta-description: the tag definitions, the
// type definitions they name, and the element tree with its access flags.
#include <cstdlib>

#include "core/code_page.h"
#include "core/text_utils.h"
#include "core/tlv_defs.h"
#include "editor/form/korvel_form.h"
#include "editor/model/node_value.h"

namespace {

// Only spaces and tabs are cut. Text made of nothing else gives an empty string, and the early
// return keeps npos away from substr, which would throw.
std::string TrimBlanks(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Works on its own copy and changes only a to z, so the bytes of Cyrillic letters in UTF-8 pass
// through unchanged.
std::string UpperAscii(std::string text) {
    for (char& ch : text) {
        if (ch >= 'a' && ch <= 'z') {
            ch = static_cast<char>(ch - 'a' + 'A');
        }
    }
    return text;
}

// ";A;B;" from "A, B": upper case, blanks removed, commas as ';', ';' at both ends.
std::string NormalisedList(const std::string& value) {
    // The value "a0, B1" gives ";A0;B1;". An empty or missing value gives ";;", which
    // AddChildElements takes as the mark of an element without a parent.
    std::string list = ";";
    for (char ch : UpperAscii(TrimBlanks(value))) {
        if (ch == ' ' || ch == '\t') {
            continue;
        }
        list += ch == ',' ? ';' : ch;
    }
    return list + ";";
}

// The name is searched with its semicolons, so "DF" is not found in ";DF01;". It must already be
// in upper case, as the list is.
bool ListHas(const std::string& list, const std::string& name) {
    return list.find(";" + name + ";") != std::string::npos;
}

// Node texts stay in UTF-8 for display, while the value bytes of the same node hold the text in
// code page 866.
std::vector<uint8_t> TextBytes(const std::string& utf8) {
    std::string oem = Utf8ToCp866(utf8);
    return std::vector<uint8_t>(oem.begin(), oem.end());
}

uint32_t HexNumber(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The type definition of a type section; returns its identifier.
uint32_t AddTypeDefinition(TKorvelForm& form, TNodeTree* tree, const std::string& typeName,
                           const TMemIniFile& ini) {
    // Both nodes must exist by now: BuildStructureFromIni adds them before the first element
    // definition, and the lookups are used without a null check.
    TTreeNode* root = form.FindChildByTag(tree, nullptr, kTagDescriptionRoot);
    TTreeNode* types = form.FindChildByTag(tree, root, kTagTypeDefinitions);
    // The identifier follows from the number of definitions already in the tree: the first type
    // gets DFFF01, the second DFFF02. Adding the definition is therefore what moves the next
    // identifier on.
    uint32_t count = 0;
    for (size_t i = 0; i < types->ChildCount(); ++i) {
        count += NodeTag(types->Child(i)) == kTagElementDefinition ? 1 : 0;
    }
    uint32_t id = 0xDFFF01 + count;
    std::string idText = UpperHex(id);
    TTreeNode* definition = AddValueNode(tree, types, kTagElementDefinition, typeName, idText);
    AddValueNode(tree, definition, kTagIdentifier, "Идентификатор", idText,
                 LittleEndianBytes(id, 4));
    AddValueNode(tree, definition, kTagName, "Наименование", typeName, TextBytes(typeName));
    AddValueNode(tree, definition, kTagDataType, "Тип данных", "BYTE",
                 LittleEndianBytes(kTypeByte, 4));
    // Bits are rounded up to whole bytes: 8 bits give 1 byte, 12 bits give (12 + 7) / 8 = 2. A
    // section without NumBits counts as 8 bits.
    int numBits = ini.ReadInteger(typeName, "NumBits", 8);
    uint32_t elementLength = static_cast<uint32_t>((numBits + 7) / 8);
    AddValueNode(tree, definition, kTagMinLength, "Длина элемента", std::to_string(elementLength),
                 LittleEndianBytes(elementLength, 2));
    // The section's name alone decides the kind: "VARIANT" anywhere in it, in either case, gives a
    // hexadecimal variant, and any other name a bit mask.
    bool variant = UpperAscii(typeName).find("VARIANT") != std::string::npos;
    if (variant) {
        AddValueNode(tree, definition, kTagDataFormat, "Формат данных", "HEX", {kFormatHex});
        AddValueNode(tree, definition, kTagEditMode, "Способ редактирования", "VARIANT",
                     {kEditVariant});
    } else {
        AddValueNode(tree, definition, kTagEditMode, "Способ редактирования", "BITMASK",
                     {kEditBitmask});
    }
    // Cases are read from Case0 upwards until the first missing number: with Case0, Case1 and
    // Case3, only the first two are taken.
    for (int k = 0; ini.ValueExists(typeName, "Case" + std::to_string(k)); ++k) {
        std::string text = ini.ReadString(typeName, "Case" + std::to_string(k), "");
        std::string valueKey = "Value" + std::to_string(k);
        // A case without its own Value key takes its number as the value, so Case2 alone gives
        // "2".
        std::string valueText = ini.ValueExists(typeName, valueKey)
                                    ? ini.ReadString(typeName, valueKey, "")
                                    : std::to_string(k);
        TTreeNode* variantCase = AddValueNode(tree, definition, kTagVariantCase, text, valueText);
        AddValueNode(tree, variantCase, kTagVariantText, "Заголовок", text, TextBytes(text));
        std::vector<uint8_t> value;
        if (variant) {
            // The value has exactly the element's length. Digits beyond it are dropped and missing
            // bytes stay 00: "0A" in a two-byte element gives 0A 00. Limiting the digits to 2 *
            // bytes keeps the conversion inside the buffer.
            value.assign(elementLength, 0);
            size_t bytes = std::min<size_t>(elementLength, valueText.size() / 2);
            HexToBytes(valueText.c_str(), value.data(), 2 * bytes);
        } else {
            // Bit mask values are decimal text, unlike the variant's hexadecimal, and are stored
            // in two bytes: "10" gives 0A 00.
            value = LittleEndianBytes(
                static_cast<uint32_t>(std::strtoul(valueText.c_str(), nullptr, 10)), 2);
        }
        AddValueNode(tree, variantCase, kTagVariantValue, "Значение", valueText, std::move(value));
    }
    return id;
}

}  // namespace

// The fixed branches come first because AddTypeDefinition looks them up by tag while the element
// definitions are being added. The element tree is built last, from the sections with an empty
// Parent downwards.
void TKorvelForm::BuildStructureFromIni(TNodeTree* tree, const TMemIniFile& ini) {
    TTreeNode* root = AddValueNode(tree, nullptr, kTagDescriptionRoot, "Структура", "");
    AddValueNode(tree, root, kTagTypeDefinitions, "Типы данных", "");
    TTreeNode* tags = AddValueNode(tree, root, kTagTagDefinitions, "Тэги", "");
    TTreeNode* structure = AddValueNode(tree, root, kTagDataStructure, "Структура данных", "");
    for (const std::string& section : ini.ReadSections()) {
        // Sections with other names are left out here; a type section is read when an element's
        // DataType names it.
        if (IsUpperHex(section.c_str())) {
            AddElementDefinition(tree, section, ini, tags);
        }
    }
    AddChildElements(tree, structure, "", "Parent", ini);
}

// The section's name is the tag in hexadecimal. The child nodes after the identifier follow the
// order of the keys in the section, and keys not handled here are passed over; AddChildElements
// reads Parent, Access and the flag lists itself.
void TKorvelForm::AddElementDefinition(TNodeTree* tree, const std::string& section,
                                       const TMemIniFile& ini, TTreeNode* parent) {
    TTreeNode* definition = AddValueNode(tree, parent, kTagElementDefinition,
                                         ini.ReadString(section, "Name", ""), section);
    AddValueNode(tree, definition, kTagIdentifier, "Идентификатор", section,
                 LittleEndianBytes(HexNumber(section), 4));
    for (const std::string& key : ini.ReadSection(section)) {
        std::string value = ini.ReadString(section, key, "");
        std::string upperKey = UpperAscii(key);
        if (upperKey == "NAME") {
            AddValueNode(tree, definition, kTagName, "Наименование", value, TextBytes(value));
        } else if (upperKey == "DATATYPE") {
            // A value may carry a limit in brackets: "X[1.16]" gives the name "X" and the limit
            // "1.16". The first and last characters of the bracket part are dropped, and a lone
            // "[" gives an empty limit.
            std::string typeName = TrimBlanks(value);
            std::string limit;
            size_t bracket = value.find('[');
            if (bracket != std::string::npos) {
                typeName = TrimBlanks(value.substr(0, bracket));
                limit = TrimBlanks(value.substr(bracket));
                limit = limit.size() >= 2 ? limit.substr(1, limit.size() - 2) : std::string();
            }
            int code = IndexOfWord(DataTypeNames, UpperAscii(typeName).c_str());
            // Only words 1 to 4 of the table are built-in types. Word 0 and names not in the table
            // go to the branch that reads a type section.
            if (code >= 1 && code <= 4) {
                AddValueNode(tree, definition, kTagDataType, "Тип данных", DataTypeNames[code],
                             LittleEndianBytes(static_cast<uint32_t>(code), 4));
                // The maximum is what follows the first dot: "1.16" gives "16", stored as 10 00. A
                // limit without a dot adds no length node.
                size_t dot = limit.find('.');
                if (dot != std::string::npos) {
                    std::string maximum = TrimBlanks(limit.substr(dot + 1));
                    AddValueNode(
                        tree, definition, kTagMaxLength, "Максимальная длина", maximum,
                        LittleEndianBytes(
                            static_cast<uint32_t>(std::strtoul(maximum.c_str(), nullptr, 10)), 2));
                }
            } else {
                // Each element that names a type section gets a definition of its own, also when
                // another element named the same section before.
                uint32_t id = AddTypeDefinition(*this, tree, typeName, ini);
                AddValueNode(tree, definition, kTagDataType, "Тип данных", UpperHex(id),
                             LittleEndianBytes(id, 4));
            }
        } else if (upperKey == "ENTRY") {
            std::string keyword = UpperAscii(TrimBlanks(value));
            // An unknown keyword is stored as format 0, while the node's text still shows the
            // keyword as written.
            int code = IndexOfWord(FormatNames, keyword.c_str());
            AddValueNode(tree, definition, kTagDataFormat, "Формат данных", keyword,
                         {static_cast<uint8_t>(code < 0 ? 0 : code)});
        }
    }
}

// Scans all sections for those that belong to the given parent and repeats this for each one
// found. A section that lists several parents appears under each of them with its own subtree. An
// empty parentSection selects the elements of the top level.
void TKorvelForm::AddChildElements(TNodeTree* tree, TTreeNode* parent,
                                   const std::string& parentSection, const std::string& key,
                                   const TMemIniFile& ini) {
    for (const std::string& section : ini.ReadSections()) {
        if (!IsUpperHex(section.c_str())) {
            continue;
        }
        std::string list = NormalisedList(ini.ReadString(section, key, ""));
        bool belongs =
            parentSection.empty() ? list == ";;" : ListHas(list, UpperAscii(parentSection));
        if (!belongs) {
            continue;
        }
        TTreeNode* element =
            AddValueNode(tree, parent, kTagDataElement, ini.ReadString(section, "Name", ""), "");
        AddValueNode(tree, element, kTagIdentifier, "Идентификатор", section,
                     LittleEndianBytes(HexNumber(section), 4));
        // Access contributes its three lowest bits only; a value of 9 leaves 1.
        uint16_t flags = static_cast<uint16_t>(ini.ReadInteger(section, "Access", 0) & 0x0007);
        if (ini.ReadInteger(section, "Multiple", 0) == 1) {
            flags |= kFlagMultiple;
        }
        // Caption, identity and required are listed in the parent's section, so the same tag can
        // have them under one parent and lack them under another. Top-level elements get none of
        // the three.
        if (!parentSection.empty()) {
            std::string name = UpperAscii(section);
            if (ListHas(NormalisedList(ini.ReadString(parentSection, "NameTag", "")), name)) {
                flags |= kFlagCaption;
            }
            if (ListHas(NormalisedList(ini.ReadString(parentSection, "UniqueTag", "")), name)) {
                flags |= kFlagIdentity;
            }
            if (ListHas(NormalisedList(ini.ReadString(parentSection, "MustHave", "")), name)) {
                flags |= kFlagRequired;
            }
        }
        std::string flagsText = FlagsToText(flags);
        TTreeNode* access = AddValueNode(tree, element, kTagAccessFlags, "Флаги", flagsText,
                                         LittleEndianBytes(flags, 2));
        // The stored bytes hold the element's own flags; the nodes also take the low byte of the
        // parent's flags. A parent with 0x0102 passes on 0x0002. As the parent's flags are already
        // combined, the low byte reaches every level below.
        uint16_t effective = flags;
        if (parent->Data()) {
            effective |= parent->Data()->flags & 0xFF;
        }
        access->Data()->flags = effective;
        element->Data()->flags = effective;
        element->Data()->valueText = "[" + section + "] " + flagsText;
        // The children read this node's flags, so the recursion has to come after they are set.
        AddChildElements(tree, element, section, key, ini);
    }
}

// Names are joined from the lowest bit up: 5 gives the names of bits 0 and 2 with "; " between
// them. No bits give an empty text. FlagNames must have an entry for each of the 16 bits.
std::string TKorvelForm::FlagsToText(uint16_t flags) {
    std::string text;
    for (int bit = 0; bit < 16; ++bit) {
        if ((flags & (1u << bit)) == 0) {
            continue;
        }
        if (!text.empty()) {
            text += "; ";
        }
        text += FlagNames[bit];
    }
    return text;
}
