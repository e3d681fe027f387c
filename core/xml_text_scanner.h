#pragma once
// Finds where the nodes of XML text begin and end, cutting them where tinyxml2's parser does, so
// that a document can be parsed a piece at a time with the same nodes. It takes only the forms a
// parameter file uses (elements with quoted attributes, text, comments, CDATA); anything else it
// reports as not taken, and the caller parses the whole document instead.
//
// Every function reads text up to `end`, which must hold a NUL: the parser stops at the first NUL,
// so a caller passes the text's first NUL as the end.

#include <cstddef>
#include <cstdint>
#include <string_view>

// What starts at a position of the text.
enum class XmlNodeKind : uint8_t {
    kEnd,          // the end of the text
    kText,         // character data (white space too) up to the next '<'
    kComment,      // <!-- ... -->
    kCData,        // <![CDATA[ ... ]]>
    kDeclaration,  // <? ... ?>
    kDoctype,      // <! ... > of any other kind
    kElement,      // <name
    kEndTag,       // </name
    kOther,        // '<' before anything else (white space, a character no name starts with)
};

XmlNodeKind XmlNodeKindAt(const char* p);

// After the node of that kind that starts at p (at its '<', or its first character for text);
// null when it does not end before `end`.
const char* SkipXmlText(const char* p, const char* end);
const char* SkipXmlComment(const char* p, const char* end);
const char* SkipXmlCData(const char* p, const char* end);
const char* SkipXmlDeclaration(const char* p, const char* end);
const char* SkipXmlDoctype(const char* p, const char* end);

// After the character data, comment or CDATA (the nodes that lie between elements without being
// one) of that kind at p; null when it does not end before `end`, or for any other kind.
const char* SkipXmlFiller(XmlNodeKind kind, const char* p, const char* end);

struct XmlStartTag {
    std::string_view name;
    const char* end = nullptr;  // after its '>'
    bool closed = false;        // "<name .../>": no content and no end tag
};

// The start tag at p (XmlNodeKindAt gave kElement); false when it is malformed or unfinished.
bool ScanXmlStartTag(const char* p, const char* end, XmlStartTag* tag);

// The end tag "</name>" (white space allowed before '>') at p: after its '>', null for any
// other form.
const char* ScanXmlEndTag(const char* p, std::string_view* name);

// Deepest element nesting the scanner follows (the outermost element is level 1); the parser's
// own limit lies far deeper, so whatever the scanner takes, the parser takes at any depth.
constexpr int kXmlScanMaxLevel = 64;

enum class XmlScan : uint8_t {
    kDone,      // the element ends at *after
    kTooLarge,  // it ends beyond limit
    kNotTaken,  // it does not end, or holds a form the scanner does not take
};

// The element that starts at p, at nesting `level`: its extent, its end tags matched by name.
XmlScan ScanXmlElement(const char* p, const char* end, int level, const char* limit,
                       const char** after);

// True when only white space and comments lie between p and end.
bool OnlyXmlCommentsFollow(const char* p, const char* end);
