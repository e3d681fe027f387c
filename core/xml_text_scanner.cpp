#include "core/xml_text_scanner.h"

#include <tinyxml2.h>

#include <cstring>

namespace {

using tinyxml2::XMLUtil;

// The parser's own character classes, so that names and white space end where its do; looked up
// in a table, as the parser's calls into the C library cost more than the scan itself.
struct CharClasses {
    bool nameStart[256];
    bool name[256];
    bool space[256];

    CharClasses() {
        for (int c = 0; c < 256; ++c) {
            nameStart[c] = XMLUtil::IsNameStartChar(static_cast<unsigned char>(c));
            name[c] = XMLUtil::IsNameChar(static_cast<unsigned char>(c));
            space[c] = XMLUtil::IsWhiteSpace(static_cast<char>(c));
        }
    }
};

const CharClasses& Classes() {
    static const CharClasses classes;
    return classes;
}

bool IsNameStart(char c) {
    return Classes().nameStart[static_cast<unsigned char>(c)];
}

bool IsNameChar(char c) {
    return Classes().name[static_cast<unsigned char>(c)];
}

const char* SkipSpace(const char* p) {
    while (Classes().space[static_cast<unsigned char>(*p)]) {
        ++p;
    }
    return p;
}

bool StartsWith(const char* p, std::string_view prefix) {
    return std::strncmp(p, prefix.data(), prefix.size()) == 0;
}

// After the first `terminator` at or after from; null when there is none before end.
const char* After(const char* from, const char* end, std::string_view terminator) {
    std::string_view rest(from, static_cast<size_t>(end - from));
    size_t found = rest.find(terminator);
    return found == std::string_view::npos ? nullptr : from + found + terminator.size();
}

const char* SkipName(const char* p) {
    ++p;
    while (IsNameChar(*p)) {
        ++p;
    }
    return p;
}

}  // namespace

XmlNodeKind XmlNodeKindAt(const char* p) {
    if (*p == 0) {
        return XmlNodeKind::kEnd;
    }
    if (*p != '<') {
        return XmlNodeKind::kText;
    }
    // The parser tells them apart in this order.
    if (p[1] == '?') {
        return XmlNodeKind::kDeclaration;
    }
    if (p[1] == '!') {
        if (StartsWith(p, "<!--")) {
            return XmlNodeKind::kComment;
        }
        return StartsWith(p, "<![CDATA[") ? XmlNodeKind::kCData : XmlNodeKind::kDoctype;
    }
    if (p[1] == '/') {
        return IsNameStart(p[2]) ? XmlNodeKind::kEndTag : XmlNodeKind::kOther;
    }
    return IsNameStart(p[1]) ? XmlNodeKind::kElement : XmlNodeKind::kOther;
}

const char* SkipXmlText(const char* p, const char* end) {
    const void* next = std::memchr(p, '<', static_cast<size_t>(end - p));
    return next == nullptr ? end : static_cast<const char*>(next);
}

const char* SkipXmlComment(const char* p, const char* end) {
    return After(p + 4, end, "-->");
}

const char* SkipXmlCData(const char* p, const char* end) {
    return After(p + 9, end, "]]>");
}

const char* SkipXmlFiller(XmlNodeKind kind, const char* p, const char* end) {
    switch (kind) {
        case XmlNodeKind::kText:
            return SkipXmlText(p, end);
        case XmlNodeKind::kComment:
            return SkipXmlComment(p, end);
        case XmlNodeKind::kCData:
            return SkipXmlCData(p, end);
        default:
            return nullptr;
    }
}

const char* SkipXmlDeclaration(const char* p, const char* end) {
    return After(p + 2, end, "?>");
}

const char* SkipXmlDoctype(const char* p, const char* end) {
    return After(p + 2, end, ">");
}

bool ScanXmlStartTag(const char* p, const char* end, XmlStartTag* tag) {
    const char* q = SkipName(p + 1);
    tag->name = std::string_view(p + 1, static_cast<size_t>(q - p - 1));
    for (;;) {
        q = SkipSpace(q);
        if (*q == '>') {
            tag->end = q + 1;
            tag->closed = false;
            return true;
        }
        if (*q == '/') {
            if (q[1] != '>') {
                return false;
            }
            tag->end = q + 2;
            tag->closed = true;
            return true;
        }
        if (!IsNameStart(*q)) {
            return false;
        }
        q = SkipSpace(SkipName(q));
        if (*q != '=') {
            return false;
        }
        q = SkipSpace(q + 1);
        if (*q != '"' && *q != '\'') {
            return false;
        }
        // A value ends at its quote whatever it holds ('<' and '>' too).
        const void* close = std::memchr(q + 1, *q, static_cast<size_t>(end - q - 1));
        if (close == nullptr) {
            return false;
        }
        q = static_cast<const char*>(close) + 1;
    }
}

const char* ScanXmlEndTag(const char* p, std::string_view* name) {
    const char* q = SkipName(p + 2);
    *name = std::string_view(p + 2, static_cast<size_t>(q - p - 2));
    q = SkipSpace(q);
    return *q == '>' ? q + 1 : nullptr;
}

XmlScan ScanXmlElement(const char* p, const char* end, int level, const char* limit,
                       const char** after) {
    XmlStartTag tag;
    if (level > kXmlScanMaxLevel || !ScanXmlStartTag(p, end, &tag)) {
        return XmlScan::kNotTaken;
    }
    // The names of the elements open from the outermost one on.
    std::string_view open[kXmlScanMaxLevel];
    int depth = 0;
    const char* q = tag.end;
    if (!tag.closed) {
        open[depth++] = tag.name;
    }
    while (depth > 0) {
        if (q > limit) {
            return XmlScan::kTooLarge;
        }
        const XmlNodeKind kind = XmlNodeKindAt(q);
        switch (kind) {
            case XmlNodeKind::kText:
            case XmlNodeKind::kComment:
            case XmlNodeKind::kCData:
                q = SkipXmlFiller(kind, q, end);
                break;
            case XmlNodeKind::kElement:
                if (!ScanXmlStartTag(q, end, &tag)) {
                    return XmlScan::kNotTaken;
                }
                if (!tag.closed) {
                    if (level + depth > kXmlScanMaxLevel) {
                        return XmlScan::kNotTaken;
                    }
                    open[depth++] = tag.name;
                }
                q = tag.end;
                break;
            case XmlNodeKind::kEndTag: {
                std::string_view name;
                q = ScanXmlEndTag(q, &name);
                if (q == nullptr || name != open[--depth]) {
                    return XmlScan::kNotTaken;
                }
                break;
            }
            default:
                // The end of the text, a declaration (refused inside an element), a DOCTYPE or an
                // odd '<'.
                return XmlScan::kNotTaken;
        }
        if (q == nullptr) {
            return XmlScan::kNotTaken;
        }
    }
    *after = q;
    return q > limit ? XmlScan::kTooLarge : XmlScan::kDone;
}

bool OnlyXmlCommentsFollow(const char* p, const char* end) {
    for (;;) {
        p = SkipSpace(p);
        if (p == end) {
            return true;
        }
        if (XmlNodeKindAt(p) != XmlNodeKind::kComment) {
            return false;
        }
        p = SkipXmlComment(p, end);
        if (p == nullptr) {
            return false;
        }
    }
}
