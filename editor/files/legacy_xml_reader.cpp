#include "editor/files/legacy_xml_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/memory_stream.h"
#include "core/regular_file.h"
#include "core/tlv_defs.h"
#include "core/xml_param_file.h"
#include "editor/model/app_exception.h"
#include "editor/files/legacy_xml_value.h"
#include "editor/files/whole_file.h"

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

std::string ItemSuffix(uint32_t tag) {
    char text[40];
    std::snprintf(text, sizeof text, " for item %" PRIx32, tag);
    return text;
}

// The item named in the editor's own messages.
std::string OfItem(uint32_t tag) {
    char text[40];
    std::snprintf(text, sizeof text, " у элемента %" PRIx32, tag);
    return text;
}

std::string UpperCased(const char* text) {
    std::string upper = text ? text : "";
    for (char& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return upper;
}

std::string TextOf(const XMLElement* element) {
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

// The tag of an ITEM from its TAG text: 1 to 8 hexadecimal digits (blanks around them allowed)
// forming a non-zero tag whose bytes read back as the same tag. nullopt for an ITEM without TAG.
std::optional<uint32_t> ItemTag(const XMLElement* item) {
    const XMLElement* tagElement = item->FirstChildElement("TAG");
    if (tagElement == nullptr) {
        return std::nullopt;
    }
    const std::string text = TextOf(tagElement);
    size_t first = text.find_first_not_of(" \t\r\n");
    size_t last = text.find_last_not_of(" \t\r\n");
    const std::string digits =
        first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    bool valid = !digits.empty() && digits.size() <= 8;
    for (const char ch : digits) {
        valid = valid && std::isxdigit(static_cast<unsigned char>(ch));
    }
    const uint32_t tag = valid ? static_cast<uint32_t>(std::stoul(digits, nullptr, 16)) : 0;
    if (tag == 0 || !TlvIsValidTag(tag)) {
        throw EPlainException("Неверный тэг '" + text + "'");
    }
    return tag;
}

// VALUE_COUNT or VALUE_LENGTH: 0 when missing, without text or not a whole number; a negative
// number is refused.
uint32_t ItemNumber(const XMLElement* item, const char* name, uint32_t tag) {
    const std::string text = TextOf(item->FirstChildElement(name));
    size_t i = text.find_first_not_of(" \t\r\n");
    if (i == std::string::npos) {
        return 0;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        // Saturates far above any size an item may have, low enough that count x length x unit
        // stays within 64 bits; the size check refuses what is too large.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - '0'), 1ull << 30);
    }
    if (digits == 0 || text.find_first_not_of(" \t\r\n", i) != std::string::npos) {
        return 0;
    }
    if (negative && value != 0) {
        throw EPlainException(std::string("Неверное значение ") + name + " '" + text + "'" +
                              OfItem(tag));
    }
    return static_cast<uint32_t>(value);
}

uint64_t CheckedValueSize(uint64_t size, uint64_t limit, uint32_t tag) {
    if (size > limit) {
        throw EPlainException("Слишком большое значение" + OfItem(tag));
    }
    return size;
}

uint64_t ChildrenSize(const XMLNode* node) {
    uint64_t size = 0;
    for (const XMLNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        size += GetXmlEncodedSize(child);
    }
    return size;
}

// The code of the word in the item's child element of that name (upper-cased) in the table.
int ItemCode(const XMLElement* item, const char* name, const char* const* table, const char* what,
             uint32_t tag) {
    const XMLElement* element = item->FirstChildElement(name);
    if (element == nullptr) {
        throw EPlainException(std::string("Undefined ") + what + ItemSuffix(tag));
    }
    const std::string word = UpperCased(element->GetText());
    const int code = IndexOfWord(table, word.c_str());
    if (code <= 0) {
        throw EPlainException(std::string("Unknown ") + what + " '" + word + "'" + ItemSuffix(tag));
    }
    return code;
}

}  // namespace

void CheckPointer(const void* pointer) {
    if (pointer == nullptr) {
        throw EPlainException("NULL pointer");
    }
}

int ClassifyXmlNode(const XMLNode* node) {
    const XMLElement* element = node ? node->ToElement() : nullptr;
    if (element == nullptr) {
        return 0;
    }
    const int index = IndexOfWord(XmlElementNames, UpperCased(element->Name()).c_str());
    return index > 0 ? index : 0;
}

uint32_t GetXmlItemType(const XMLElement* item, uint32_t tag) {
    return static_cast<uint32_t>(ItemCode(item, "TYPE", DataTypeNames, "data type", tag));
}

uint8_t GetXmlItemFormat(const XMLElement* item, uint32_t tag) {
    return static_cast<uint8_t>(ItemCode(item, "FORMAT", FormatNames, "data format", tag));
}

uint64_t GetXmlEncodedSize(const XMLNode* node) {
    switch (ClassifyXmlNode(node)) {
        case kXmlItems:
            return ChildrenSize(node);
        case kXmlItem: {
            const XMLElement* item = node->ToElement();
            const std::optional<uint32_t> tag = ItemTag(item);
            if (!tag) {
                return 0;
            }
            uint64_t size;
            if (TlvIsConstructed(*tag)) {
                // A group of the writer holds all its items, which together may pass what one
                // value may have; the document's limit bounds it.
                size = CheckedValueSize(ChildrenSize(item), kLegacyMaxDocumentSize, *tag);
            } else {
                const uint32_t type = GetXmlItemType(item, *tag);
                const uint32_t count = ItemNumber(item, "VALUE_COUNT", *tag);
                const uint32_t length = ItemNumber(item, "VALUE_LENGTH", *tag);
                size = CheckedValueSize(LegacyValueSize(type, count, length), kLegacyMaxValueSize,
                                        *tag);
            }
            return size + TlvTagSize(*tag) + TlvLengthSize(static_cast<uint32_t>(size));
        }
        default:
            return 0;
    }
}

uint32_t PutTLVValue(const XMLElement* item, uint8_t* destination, uint32_t capacity,
                     uint32_t tag) {
    if (item == nullptr || destination == nullptr) {
        throw EPlainException("PutTLVValue was called with no aNode or pDest parameters");
    }
    TLegacyValueTexts texts;
    texts.dataType = GetXmlItemType(item, tag);
    texts.format = GetXmlItemFormat(item, tag);
    texts.valueCount = ItemNumber(item, "VALUE_COUNT", tag);
    texts.valueLength = ItemNumber(item, "VALUE_LENGTH", tag);
    const XMLElement* values = item->FirstChildElement("VALUES");
    texts.hasValues = values != nullptr;
    if (values != nullptr) {
        // Every child node takes an element's place, comments and stray text included.
        for (const XMLNode* child = values->FirstChild();
             child && texts.children.size() < texts.valueCount; child = child->NextSibling()) {
            if (ClassifyXmlNode(child) == kXmlValue) {
                texts.children.emplace_back(TextOf(child->ToElement()));
            } else {
                texts.children.emplace_back(std::nullopt);
            }
        }
    }
    return DecodeLegacyValue(texts, tag, destination, capacity);
}

void AppendXmlItem(const XMLNode* node, TlvBuffer* run, uint32_t capacity) {
    if (run == nullptr || run->data == nullptr || capacity == 0) {
        return;
    }
    switch (ClassifyXmlNode(node)) {
        case kXmlItems:
            for (const XMLNode* child = node->FirstChild(); child; child = child->NextSibling()) {
                AppendXmlItem(child, run, capacity);
            }
            return;
        case kXmlItem: {
            const XMLElement* item = node->ToElement();
            const std::optional<uint32_t> tag = ItemTag(item);
            if (!tag) {
                return;
            }
            const uint64_t areaSize = GetXmlEncodedSize(node);
            std::vector<uint8_t> area(static_cast<size_t>(areaSize), 0);
            CheckPointer(area.data());
            TlvItem value;
            value.tag = *tag;
            value.value.data = area.data();
            if (TlvIsConstructed(*tag)) {
                TlvBuffer content;
                content.data = area.data();
                for (const XMLNode* child = item->FirstChild(); child;
                     child = child->NextSibling()) {
                    AppendXmlItem(child, &content, static_cast<uint32_t>(area.size()));
                }
                value.value.length = content.length;
            } else {
                value.value.length =
                    PutTLVValue(item, area.data(), static_cast<uint32_t>(area.size()), *tag);
            }
            // An item whose value came out empty is left out.
            if (value.value.length != 0 && TlvAddItem(run, &value, capacity, kTlvAppend) == 0) {
                throw EPlainException("Элемент не помещается в документ" + OfItem(*tag));
            }
            return;
        }
        default:
            return;
    }
}

std::vector<uint8_t> XmlDocumentToTLV(const tinyxml2::XMLDocument& document) {
    const XMLElement* root = document.RootElement();
    if (root == nullptr) {
        return {};
    }
    uint64_t total = 0;
    for (const XMLNode* child = root->FirstChild(); child; child = child->NextSibling()) {
        total += GetXmlEncodedSize(child);
        if (total > kLegacyMaxDocumentSize) {
            throw EPlainException("XML-документ слишком велик");
        }
    }
    if (total == 0) {
        return {};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(total), 0);
    TlvBuffer run;
    run.data = bytes.data();
    for (const XMLNode* child = root->FirstChild(); child; child = child->NextSibling()) {
        AppendXmlItem(child, &run, static_cast<uint32_t>(bytes.size()));
    }
    bytes.resize(run.length);
    return bytes;
}

bool IsLegacyXmlDocument(const tinyxml2::XMLDocument& document) {
    const XMLElement* root = document.RootElement();
    for (const XMLNode* child = root ? root->FirstChild() : nullptr; child;
         child = child->NextSibling()) {
        const int kind = ClassifyXmlNode(child);
        if (kind == kXmlItems || kind == kXmlItem) {
            return true;
        }
    }
    return false;
}

void LoadXmlDocumentFile(const std::string& path, tinyxml2::XMLDocument& document) {
    MemoryStream file;
    LoadWholeFile(path, file);
    const char* text = reinterpret_cast<const char*>(file.Memory());
    if (document.Parse(text ? text : "", file.Size()) != tinyxml2::XML_SUCCESS) {
        throw EPlainException("Ошибка разбора XML-файла '" + path +
                              "': " + std::string(document.ErrorStr()));
    }
}

namespace {

// The name of the first element of the text, past a byte order mark, white space, the XML
// declaration, processing instructions, comments and a document type; empty when the text
// ends before one.
std::string_view FirstElementName(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    for (;;) {
        const size_t open = text.find('<');
        if (open == std::string_view::npos) {
            return {};
        }
        text.remove_prefix(open);
        std::string_view end = ">";
        if (text.substr(0, 2) == "<?") {
            end = "?>";
        } else if (text.substr(0, 4) == "<!--") {
            end = "-->";
        } else if (text.substr(0, 2) != "<!") {
            const size_t stop = text.find_first_of(" \t\r\n/>", 1);
            return stop == std::string_view::npos ? std::string_view{} : text.substr(1, stop - 1);
        }
        const size_t close = text.find(end);
        if (close == std::string_view::npos) {
            return {};
        }
        text.remove_prefix(close + end.size());
    }
}

}  // namespace

bool ReadLegacyXmlFile(const std::string& path, tinyxml2::XMLDocument& document) {
    TRegularFile file(path, kMaxParameterFileBytes);
    if (file.Error().Refused()) {
        throw FileReadError(path, file.Error());
    }
    if (!file.IsOpen()) {
        return false;
    }
    // The XML parameter files are told by their first bytes, so they are parsed only once.
    std::string head(64 * 1024, '\0');
    size_t got = 0;
    ssize_t n = 0;
    while (got < head.size() && (n = file.Read(head.data() + got, head.size() - got)) > 0) {
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    if (n < 0 || FirstElementName(head) == kXmlRootName) {
        return false;
    }
    if (!file.ReadAll(head)) {
        if (file.Error().Refused()) {
            throw FileReadError(path, file.Error());
        }
        return false;
    }
    return document.Parse(head.data(), head.size()) == tinyxml2::XML_SUCCESS &&
           document.FirstChildElement(kXmlRootName) == nullptr && IsLegacyXmlDocument(document);
}
