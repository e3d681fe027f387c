#include "core/xml_param_file_reader.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regular_file.h"
#include "core/text_utils.h"
#include "core/xml_message_sink.h"
#include "core/xml_param_file.h"
#include "core/xml_param_file_values.h"
#include "core/xml_text_scanner.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

using Run = std::vector<uint8_t>;

// While the chunked reader runs, its diagnostics wait here: they are written only once it is
// known that reading the whole document would give the same ones.
thread_local std::vector<XmlMessage>* heldMessages = nullptr;

void Diagnose(const std::string& message, bool warning = false, int systemError = 0) {
    XmlMessage held{message, systemError, warning};
    if (heldMessages != nullptr) {
        heldMessages->push_back(std::move(held));
        return;
    }
    ReportXmlMessage(stderr, held);
}

// Reads a decimal as "%d" would: optional white space and sign, then digits (clamped far beyond
// any version); null without digits.
const char* ReadVersionNumber(const char* text, int* number) {
    while (IsBlankChar(*text)) {
        ++text;
    }
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    // On this path *number is left unwritten; CheckXmlVersion rejects the version without using
    // it.
    if (!IsDecimalDigit(*text)) {
        return nullptr;
    }
    long value = 0;
    for (; IsDecimalDigit(*text); ++text) {
        // From 100000 on, further digits are skipped, so the value stays below 1000000 and cannot
        // overflow, yet remains larger than the supported version.
        value = value < 100000 ? value * 10 + (*text - '0') : value;
    }
    *number = static_cast<int>(negative ? -value : value);
    return text;
}

uint8_t CheckXmlVersion(const XMLElement* root) {
    const char* version = root->Attribute("version");
    int major = 0;
    int minor = 0;
    const char* rest = version == nullptr ? nullptr : ReadVersionNumber(version, &major);
    // A missing attribute and a malformed number end here alike. For "0.5" the first call leaves
    // rest at ".5" and the second reads 5; whatever follows the minor number is ignored.
    if (rest == nullptr || *rest != '.' || ReadVersionNumber(rest + 1, &minor) == nullptr) {
        return kXmlBadVersion;
    }
    // The parts are compared as whole numbers, not as a decimal fraction: "0.10" is minor 10,
    // newer than 5, and is refused.
    if (major > kXmlVersionMajor || (major == kXmlVersionMajor && minor > kXmlVersionMinor)) {
        return kXmlBadVersion;
    }
    return kXmlOk;
}

// The name `tag` is matched in either case, unlike `value`, which must match exactly.
bool IsTagElement(const XMLElement* element) {
    return CompareNoCase(element->Name(), "tag") == 0;
}

// A tag id: 1 to 8 hexadecimal digits.
bool ParseTagId(const char* id, uint32_t* tag) {
    size_t length = std::strlen(id);
    // At most 8 digits keeps the number within 32 bits, so the conversion below cannot overflow.
    if (length == 0 || length > 8 || !IsHexText(id, length)) {
        return false;
    }
    *tag = StrToU32(id, nullptr, 16);
    return true;
}

// Grows the run and appends the item; an empty value gives an item of length 0.
bool AppendTlvItem(Run& run, uint32_t tag, const Run& value) {
    size_t used = run.size();
    // Nine spare bytes cover the header: up to four for a 32-bit tag and up to five for the
    // length.
    run.resize(used + value.size() + 9);
    TlvBuffer buffer{run.data(), static_cast<uint32_t>(used), 0};
    TlvItem item{};
    item.tag = tag;
    item.value.data = const_cast<uint8_t*>(value.data());
    item.value.length = static_cast<uint32_t>(value.size());
    bool added = TlvAddItem(&buffer, &item, static_cast<uint32_t>(run.size()), kTlvAppendEmpty);
    // Cuts the spare bytes off, or restores the old size after a failure, so the run consists of
    // whole items.
    run.resize(added ? buffer.length : used);
    return added;
}

// Declared ahead because ReadXmlTag and ReadXmlTags call each other.
uint8_t ReadXmlTags(const XMLElement* first, Run& run);

uint8_t ReadXmlValue(const XMLElement* tagElement, uint8_t type, const XMLElement* valueElement,
                     Run& output) {
    std::string message;
    uint8_t code = DecodeXmlValue(type, tagElement->Attribute("length"), valueElement->GetText(),
                                  output, message);
    if (!message.empty()) {
        Diagnose(message, code == kXmlOk);
    }
    return code;
}

uint8_t ReadPrimitiveValue(const XMLElement* element, uint32_t tag, Run& value) {
    // The type belongs to the tag element and applies to all its `value` children.
    uint8_t type = XmlReadType(element->Attribute("type"), element->Attribute("string"));
    int values = 0;
    // Checks the names of all children before any is decoded, so a stray element is reported with
    // the value still empty.
    for (const XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "value") != 0) {
            Diagnose(std::string("Error: unexpected element '") + child->Name() + "'");
            return kXmlMalformed;
        }
        ++values;
    }
    // These types stand for one number. For the others, several `value` elements are joined in
    // document order, such as the rows of a binary table.
    bool single = type == kXmlHex || type == kXmlUnsigned || type == kXmlIp;
    if (single && values > 1) {
        char message[64];
        std::snprintf(message, sizeof message, "Error: more than one value in tag %X", tag);
        Diagnose(message);
        return kXmlMalformed;
    }
    // Without a `value` child the loop does not run and the item gets length 0.
    for (const XMLElement* child = element->FirstChildElement("value"); child != nullptr;
         child = child->NextSiblingElement()) {
        uint8_t code = ReadXmlValue(element, type, child, value);
        if (code != kXmlOk) {
            return code;
        }
    }
    return kXmlOk;
}

uint8_t ReadXmlTag(const XMLElement* element, uint32_t* tag, Run& value) {
    *tag = 0;
    value.clear();
    if (!IsTagElement(element)) {
        Diagnose(std::string("Error: unexpected element '") + element->Name() + "'");
        return kXmlMalformed;
    }
    const char* id = element->Attribute("id");
    if (id == nullptr || !ParseTagId(id, tag)) {
        Diagnose("Error: sscanf error!");
        return kXmlMalformed;
    }
    // Tag 0 has no bytes, and a tag that does not read back as itself would spoil the run.
    if (!TlvIsValidTag(*tag)) {
        Diagnose(std::string("Error: invalid tag id '") + id + "'");
        return kXmlMalformed;
    }
    if (!TlvIsConstructed(*tag)) {
        return ReadPrimitiveValue(element, *tag, value);
    }
    const XMLElement* first = element->FirstChildElement();
    if (first == nullptr) {
        Diagnose("Warning: A constructed tag is empty!", true);
        return kXmlOk;
    }
    return ReadXmlTags(first, value);
}

uint8_t ReadXmlTags(const XMLElement* first, Run& run) {
    run.clear();
    Run value;
    for (const XMLElement* element = first; element != nullptr;
         element = element->NextSiblingElement()) {
        uint32_t tag = 0;
        uint8_t code = ReadXmlTag(element, &tag, value);
        // The failing item is not appended. When it lies inside a constructed tag, that whole tag
        // is dropped as well, since its partial content is still in `value` one level up.
        if (code != kXmlOk) {
            return code;
        }
        if (!AppendTlvItem(run, tag, value)) {
            Diagnose(std::string("Error: invalid tag id '") + element->Attribute("id") + "'");
            return kXmlMalformed;
        }
    }
    return kXmlOk;
}

// True for the first element under the root when it names a description, false for any other
// `tag`; nothing for an element of another name.
std::optional<bool> DescriptionFlag(const XMLElement* first) {
    if (first == nullptr || !IsTagElement(first)) {
        return std::nullopt;
    }
    const char* id = first->Attribute("id");
    return id != nullptr && CompareNoCase(id, "FF8001") == 0;
}

void HandOver(const Run& run, TlvBuffer* output) {
    output->data = new uint8_t[run.empty() ? 1 : run.size()];
    if (!run.empty()) {
        std::memcpy(output->data, run.data(), run.size());
    }
    output->length = static_cast<uint32_t>(run.size());
}

// The items of a document parsed whole.
uint8_t ReadDocument(const XMLDocument& document, TlvBuffer* output, bool* isDescription) {
    const XMLElement* root = document.FirstChildElement(kXmlRootName);
    if (root == nullptr) {
        ReportXmlMessage(stdout,
                         XmlMessage{std::string("Root tag '") + kXmlRootName + "' not found."});
        return kXmlNoRoot;
    }
    uint8_t code = CheckXmlVersion(root);
    if (code != kXmlOk) {
        return code;
    }
    const XMLElement* first = root->FirstChildElement();
    std::optional<bool> description = DescriptionFlag(first);
    if (isDescription != nullptr && description) {
        *isDescription = *description;
    }
    Run run;
    code = ReadXmlTags(first, run);
    HandOver(run, output);
    return code;
}

uint8_t NotXml(const XMLDocument& document, int systemError) {
    XmlMessage message{document.ErrorName(), systemError};
    message.xmlLine = document.ErrorLineNum();
    ReportXmlMessageToSink(message);
    return kXmlNotXml;
}

// The file loaded and parsed whole, with every failure to open or read it.
uint8_t LoadDocument(const std::string& path, TlvBuffer* output, bool* isDescription) {
    TRegularFile file(path, kMaxParameterFileBytes);
    if (file.Error().Missing()) {
        Diagnose("File '" + path + "' not found\n", false, ENOENT);
        return kXmlFileNotFound;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(file.ReleaseToStream(),
                                                                 std::fclose);
    if (!stream) {
        // No stream ever carried this one: only a sink learns why. A file refused for what it
        // is has no system error; its reason goes in the user's words.
        const TFileError& error = file.Error();
        ReportXmlMessageToSink(error.Refused()
                                   ? XmlMessage{FileErrorText(error)}
                                   : XmlMessage{"Cannot open file '" + path + "'", error.error});
        return kXmlNotXml;
    }
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    errno = 0;
    const tinyxml2::XMLError loaded = document.LoadFile(stream.get());
    if (loaded != tinyxml2::XML_SUCCESS) {
        return NotXml(document, loaded == tinyxml2::XML_ERROR_FILE_READ_ERROR ? errno : 0);
    }
    return ReadDocument(document, output, isDescription);
}

// A regular file of at least one byte, whole, as text; false for anything else, and for any
// failure, which loading the file whole then meets and reports itself.
bool ReadWholeText(const std::string& path, std::string& text) {
    TRegularFile file(path, kMaxParameterFileBytes);
    return file.IsOpen() && file.Size() > 0 && file.ReadAll(text);
}

// Whether the element is a `tag` that ReadXmlTag reads as a constructed item, and its tag.
bool IsConstructedTagElement(const XMLElement* element, uint32_t* tag) {
    const char* id = element->Attribute("id");
    return IsTagElement(element) && id != nullptr && ParseTagId(id, tag) && TlvIsValidTag(*tag) &&
           TlvIsConstructed(*tag);
}

// Turns the value bytes at run[used...] into one item of the tag, in place: the bytes
// AppendTlvItem would give for them.
bool WrapItem(Run& run, size_t used, uint32_t tag) {
    const size_t length = run.size() - used;
    if (length > UINT32_MAX) {
        return false;
    }
    const size_t header = TlvTagSize(tag) + TlvLengthSize(static_cast<uint32_t>(length));
    if (used + header + length > UINT32_MAX) {
        return false;
    }
    run.resize(used + header + length);
    uint8_t* value = run.data() + used + header;
    std::memmove(value, run.data() + used, length);
    TlvBuffer buffer{run.data(), static_cast<uint32_t>(used), 0};
    TlvItem item{};
    item.tag = tag;
    item.value.data = value;
    item.value.length = static_cast<uint32_t>(length);
    return TlvAddItem(&buffer, &item, static_cast<uint32_t>(run.size()), kTlvAppendEmpty) &&
           buffer.length == run.size();
}

// Reads the root's children a bounded piece of text at a time: a scanner cuts the text where
// the parser would cut its nodes, each run of whole child elements is parsed as a small document
// of its own and read as the whole document's elements are. It gives up, leaving no trace, at
// anything where that could differ from parsing the whole document: any failure (only warnings
// can come of a read that succeeds), or a form the scanner does not take.
class ChunkedReader {
  public:
    ChunkedReader(const char* text, size_t chunkBytes)
        : text_(text), end_(text + std::strlen(text)), chunkBytes_(chunkBytes) {
        // Room for what a parameter file's text usually gives (about a tenth of it), so that the
        // run seldom grows, which holds the old bytes and the new at once beside the text.
        run_.reserve(static_cast<size_t>(end_ - text_) / 8);
    }

    bool Read() {
        struct Hold {
            std::vector<XmlMessage>* const outer = heldMessages;
            explicit Hold(std::vector<XmlMessage>* held) { heldMessages = held; }
            ~Hold() { heldMessages = outer; }
        } hold(&held_);
        return ReadRoot();
    }

    Run& run() { return run_; }
    const std::vector<XmlMessage>& held() const { return held_; }
    std::optional<bool> description() const { return description_; }

  private:
    // The first element under the root, for the description flag.
    void NoteFirst(const XMLElement* element) {
        if (!firstSeen_) {
            firstSeen_ = true;
            description_ = DescriptionFlag(element);
        }
    }

    bool Parse(const char* begin, size_t length) {
        return piece_.Parse(begin, length) == tinyxml2::XML_SUCCESS;
    }

    // A start tag as an element of its own, closed where its '>' was; that element.
    const XMLElement* ParseStartTag(const char* p, const XmlStartTag& tag) {
        std::string text(p, static_cast<size_t>(tag.end - p) - (tag.closed ? 0 : 1));
        if (!tag.closed) {
            text += "/>";
        }
        if (!Parse(text.data(), text.size())) {
            return nullptr;
        }
        const XMLElement* element = piece_.LastChildElement();
        return element != nullptr && element == piece_.LastChild() ? element : nullptr;
    }

    bool ReadRoot() {
        // The prolog: nodes the parser takes before the root, which must be the first element.
        const char* p = text_;
        for (XmlNodeKind kind = XmlNodeKindAt(p); kind != XmlNodeKind::kElement;
             kind = XmlNodeKindAt(p)) {
            switch (kind) {
                case XmlNodeKind::kText:
                case XmlNodeKind::kComment:
                case XmlNodeKind::kCData:
                    p = SkipXmlFiller(kind, p, end_);
                    break;
                case XmlNodeKind::kDeclaration:
                    p = SkipXmlDeclaration(p, end_);
                    break;
                case XmlNodeKind::kDoctype:
                    p = SkipXmlDoctype(p, end_);
                    break;
                default:
                    return false;
            }
            if (p == nullptr) {
                return false;
            }
        }
        XmlStartTag tag;
        if (!ScanXmlStartTag(p, end_, &tag) || tag.name != kXmlRootName) {
            return false;
        }
        // The prolog and the root's start tag parsed as they are, for the root's attributes.
        const XMLElement* root = ParseStartTag(text_, tag);
        if (root == nullptr || root != piece_.FirstChildElement() ||
            CheckXmlVersion(root) != kXmlOk) {
            return false;
        }
        const char* after = tag.end;
        bool anyElement = false;
        if (!tag.closed && !ReadContent(tag.end, 1, tag.name, &anyElement, &after)) {
            return false;
        }
        return OnlyXmlCommentsFollow(after, end_);
    }

    // The content of the element at `level` named `name` from p on to its end tag, its items
    // appended to the run; *after: past the end tag.
    bool ReadContent(const char* p, int level, std::string_view name, bool* anyElement,
                     const char** after) {
        // Whole child elements, with what lies between them, not yet parsed.
        const char* pieceBegin = nullptr;
        const char* pieceEnd = nullptr;
        int pieceElements = 0;
        auto flush = [&]() {
            const int elements = pieceElements;
            pieceElements = 0;
            return elements == 0 || ReadPiece(pieceBegin, pieceEnd, elements, level);
        };
        for (;;) {
            const XmlNodeKind kind = XmlNodeKindAt(p);
            switch (kind) {
                case XmlNodeKind::kText:
                case XmlNodeKind::kComment:
                case XmlNodeKind::kCData:
                    p = SkipXmlFiller(kind, p, end_);
                    break;
                case XmlNodeKind::kEndTag: {
                    std::string_view endName;
                    p = ScanXmlEndTag(p, &endName);
                    if (p == nullptr || endName != name || !flush()) {
                        return false;
                    }
                    *after = p;
                    return true;
                }
                case XmlNodeKind::kElement: {
                    *anyElement = true;
                    const size_t left = static_cast<size_t>(end_ - p);
                    const char* limit = left > chunkBytes_ ? p + chunkBytes_ : end_;
                    const char* elementEnd = nullptr;
                    const XmlScan scan = ScanXmlElement(p, end_, level + 1, limit, &elementEnd);
                    if (scan == XmlScan::kNotTaken) {
                        return false;
                    }
                    if (scan == XmlScan::kTooLarge) {
                        if (!flush() || !ReadLargeElement(p, level, &elementEnd)) {
                            return false;
                        }
                    } else {
                        if (pieceElements > 0 &&
                            static_cast<size_t>(elementEnd - pieceBegin) > chunkBytes_ &&
                            !flush()) {
                            return false;
                        }
                        if (pieceElements++ == 0) {
                            pieceBegin = p;
                        }
                        pieceEnd = elementEnd;
                    }
                    p = elementEnd;
                    break;
                }
                default:
                    // The end of the text, a declaration, a DOCTYPE or an odd '<'.
                    return false;
            }
            if (p == nullptr) {
                return false;
            }
        }
    }

    // Whole child elements of an element at `level` (the root is 1), parsed as one document.
    bool ReadPiece(const char* begin, const char* end, int elements, int level) {
        if (!Parse(begin, static_cast<size_t>(end - begin))) {
            return false;
        }
        // The parser must have cut the same elements as the scanner.
        int parsed = 0;
        for (const XMLElement* element = piece_.FirstChildElement(); element != nullptr;
             element = element->NextSiblingElement()) {
            ++parsed;
        }
        if (parsed != elements) {
            return false;
        }
        Run value;
        for (const XMLElement* element = piece_.FirstChildElement(); element != nullptr;
             element = element->NextSiblingElement()) {
            if (level == 1) {
                NoteFirst(element);
            }
            uint32_t tag = 0;
            if (ReadXmlTag(element, &tag, value) != kXmlOk || !AppendTlvItem(run_, tag, value)) {
                return false;
            }
        }
        return true;
    }

    // A child element (of the element at `level`) larger than a piece. A constructed tag is
    // entered: its children are read as the root's are, straight into the run, and then given
    // their item's header; any other is read whole.
    bool ReadLargeElement(const char* p, int level, const char** after) {
        XmlStartTag tag;
        if (!ScanXmlStartTag(p, end_, &tag)) {
            return false;
        }
        const XMLElement* element = tag.closed ? nullptr : ParseStartTag(p, tag);
        uint32_t id = 0;
        if (element != nullptr && IsConstructedTagElement(element, &id)) {
            if (level == 1) {
                NoteFirst(element);
            }
            const size_t used = run_.size();
            bool anyElement = false;
            if (!ReadContent(tag.end, level + 1, tag.name, &anyElement, after)) {
                return false;
            }
            if (!anyElement) {
                Diagnose("Warning: A constructed tag is empty!", true);
            }
            return WrapItem(run_, used, id);
        }
        if (ScanXmlElement(p, end_, level + 1, end_, after) != XmlScan::kDone) {
            return false;
        }
        return ReadPiece(p, *after, 1, level);
    }

    const char* const text_;
    const char* const end_;  // the first NUL: the parser reads no further
    const size_t chunkBytes_;
    XMLDocument piece_{true, tinyxml2::PRESERVE_WHITESPACE};
    Run run_;
    std::vector<XmlMessage> held_;
    bool firstSeen_ = false;
    std::optional<bool> description_;
};

uint8_t ReadParameterFile(const std::string& path, TlvBuffer* output, bool* isDescription,
                          size_t chunkBytes, bool* chunked) {
    if (chunked != nullptr) {
        *chunked = false;
    }
    std::string text;
    if (chunkBytes == 0 || !ReadWholeText(path, text)) {
        return LoadDocument(path, output, isDescription);
    }
    {
        ChunkedReader reader(text.c_str(), chunkBytes);
        if (reader.Read()) {
            std::string().swap(text);
            for (const XmlMessage& message : reader.held()) {
                ReportXmlMessage(stderr, message);
            }
            if (isDescription != nullptr && reader.description()) {
                *isDescription = *reader.description();
            }
            HandOver(reader.run(), output);
            if (chunked != nullptr) {
                *chunked = true;
            }
            return kXmlOk;
        }
    }
    // The file loaded again rather than these bytes parsed, so that a file the pieces do not
    // take never holds more memory than loading it whole always did.
    std::string().swap(text);
    return LoadDocument(path, output, isDescription);
}

}  // namespace

uint8_t LoadTlvFromXmlInChunks(const std::string& path, TlvBuffer* output, bool* isDescription,
                               size_t chunkBytes, bool* chunked) {
    *output = TlvBuffer{};
    try {
        return ReadParameterFile(path, output, isDescription, chunkBytes, chunked);
    } catch (const std::bad_alloc&) {
        // A file too large for memory is one that cannot be loaded.
        return kXmlNotXml;
    }
}

uint8_t LoadTlvFromXml(const std::string& path, TlvBuffer* output, bool* isDescription) {
    return LoadTlvFromXmlInChunks(path, output, isDescription, kXmlChunkBytes, nullptr);
}

uint8_t LoadTlvFromXml(const std::string& path, std::unique_ptr<uint8_t[]>& data, uint32_t* length,
                       bool* isDescription) {
    TlvBuffer run{};
    const uint8_t code = LoadTlvFromXml(path, &run, isDescription);
    data.reset(run.data);
    *length = run.length;
    return code;
}
