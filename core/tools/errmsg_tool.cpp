// Builds the editor's error and log text resource from its text table.
//
//   errmsg_tool TABLE OUTPUT
//
// TABLE is UTF-8: one record per line, "identifier<TAB>text[<TAB>hint]"; blank lines and lines
// starting with '#' are skipped; \n, \t and \\ stand for a line break, a tab and a backslash.
// OUTPUT receives one FF10 record per line (DF0B identifier, DF0E text, DF5E hint) with the
// texts in code page 866. Any fault in the table stops the tool with its line number and
// leaves OUTPUT as it was.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/code_page.h"
#include "core/tlv_codec.h"
#include "core/tlv_stream.h"

namespace {

// Thrown by the helpers with a bare message; BuildResource puts the line number in front and main
// prints the result.
struct Fault {
    std::string message;
};

// Empty fields are kept, so "5<TAB><TAB>hint" gives three fields with an empty text, and a line
// without tabs gives one field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// Runs after the line has been split, so an escaped tab becomes part of a text and never separates
// fields.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // A backslash at the end of the field gives '\0' here and so ends in the unknown escape
        // fault.
        const char next = i + 1 < field.size() ? field[i + 1] : '\0';
        if (next == 'n') {
            out += '\n';
        } else if (next == 't') {
            out += '\t';
        } else if (next == '\\') {
            out += '\\';
        } else {
            throw Fault{"unknown escape \\" + std::string(1, next)};
        }
        // Skips the second character of the escape; otherwise the second backslash of a pair would
        // start an escape of its own.
        ++i;
    }
    return out;
}

// UTF-8 to code page 866, refusing what that code page cannot hold.
std::string To866(const std::string& utf8) {
    // A character the conversion cannot represent does not come back the same, so comparing the
    // round trip with the input finds it without a list of allowed characters.
    std::string text = Utf8ToCp866(utf8);
    if (Cp866ToUtf8(text) != utf8) {
        throw Fault{"text holds a character code page 866 lacks: " + utf8};
    }
    return text;
}

uint32_t ParseIdentifier(const std::string& field) {
    // The digits are checked first because strtoull would also take leading white space, a sign
    // and trailing text.
    if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) {
        throw Fault{"identifier is not a decimal number: '" + field + "'"};
    }
    // strtoull sets errno on overflow but does not clear it on success, so an older error would be
    // mistaken for one of its own. The second test holds the range to 32 bits: 4294967295 passes,
    // 4294967296 does not.
    errno = 0;
    const unsigned long long value = std::strtoull(field.c_str(), nullptr, 10);
    if (errno != 0 || value > UINT32_MAX) {
        throw Fault{"identifier beyond 32 bits: " + field};
    }
    return static_cast<uint32_t>(value);
}

// Builds the inner items in a scratch buffer first, because the enclosing FF10 item is added with
// its finished value and length. After a failed step, `ok` keeps the later ones from running.
void AppendRecord(std::vector<uint8_t>& out, uint32_t id, const std::string& text,
                  const std::string& hint) {
    std::vector<uint8_t> inner(32 + text.size() + hint.size());
    TlvBuffer record{inner.data(), 0, 0};
    const auto capacity = static_cast<uint32_t>(inner.size());
    // Low byte first, as TLVStream reads it with GetU32LE: identifier 258 is stored as 02 01 00
    // 00.
    const uint8_t idBytes[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
    bool ok = TlvAddValueChecked(&record, kTagRecordId, idBytes, 4, kTlvAppend, capacity);
    // An empty text or hint gets no item at all; the reader reports a missing tag as size 0, so
    // both cases look alike to it.
    if (!text.empty()) {
        ok = ok && TlvAddValueChecked(&record, kTagRecordText, text.data(),
                                      static_cast<uint32_t>(text.size()), kTlvAppend, capacity);
    }
    if (!hint.empty()) {
        ok = ok && TlvAddValueChecked(&record, kTagRecordHint, hint.data(),
                                      static_cast<uint32_t>(hint.size()), kTlvAppend, capacity);
    }
    const size_t start = out.size();
    // Makes room for the value plus the tag and length in front of it; the last resize cuts off
    // what was not used. The pointer into `out` is taken after this call because growing may move
    // the storage.
    out.resize(start + record.length + 8);
    TlvBuffer whole{out.data() + start, 0, 0};
    ok = ok && TlvAddValueChecked(&whole, kTagRecord, inner.data(), record.length, kTlvAppend,
                                  static_cast<uint32_t>(out.size() - start));
    if (!ok) {
        throw Fault{"record does not encode"};
    }
    out.resize(start + whole.length);
}

std::vector<uint8_t> BuildResource(std::istream& table) {
    std::vector<uint8_t> out;
    // Identifiers must be unique because a lookup stops at the first record that matches, which
    // would leave a second one unreachable.
    std::set<uint32_t> seen;
    std::string line;
    int number = 0;
    while (std::getline(table, line)) {
        // Skipped lines count too, so the number in a message matches the line in a text editor.
        ++number;
        try {
            // The table is opened in binary mode, so a CR before the line feed is still in the
            // line here.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // Must come before the '#' test, or a comment on the first line would be taken for a
            // record.
            if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
                line.erase(0, 3);  // a byte-order mark some editors write
            }
            if (line.empty() || line[0] == '#') {
                continue;
            }
            const std::vector<std::string> fields = SplitTabs(line);
            if (fields.size() < 2 || fields.size() > 3) {
                throw Fault{"expected identifier, text and hint separated by tabs"};
            }
            const uint32_t id = ParseIdentifier(fields[0]);
            if (!seen.insert(id).second) {
                throw Fault{"identifier " + fields[0] + " given twice"};
            }
            const std::string text = To866(Unescape(fields[1]));
            const std::string hint = fields.size() == 3 ? To866(Unescape(fields[2])) : "";
            if (text.empty() && hint.empty()) {
                throw Fault{"record without text"};
            }
            AppendRecord(out, id, text, hint);
        } catch (const Fault& fault) {
            throw Fault{"line " + std::to_string(number) + ": " + fault.message};
        }
    }
    return out;
}

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (const int error = WriteFileAtomically(path, bytes.data(), bytes.size()); error != 0) {
        throw Fault{"cannot write " + path + ": " + std::strerror(error)};
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: errmsg_tool TABLE OUTPUT\n";
        return 2;
    }
    std::ifstream table(argv[1], std::ios::binary);
    if (!table) {
        std::cerr << "errmsg_tool: cannot open " << argv[1] << "\n";
        return 1;
    }
    try {
        // The whole resource is built before WriteWhole is entered, so a fault in the table is
        // thrown before the output is touched.
        WriteWhole(argv[2], BuildResource(table));
    } catch (const Fault& fault) {
        std::cerr << "errmsg_tool: " << argv[1] << ": " << fault.message << "\n";
        return 1;
    }
    return 0;
}
