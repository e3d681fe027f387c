// Build tool: turns a UTF-8 XML parameter file (a bundled sample kept readable in the source
// tree) into the binary TLV file the editor reads.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/atomic_file.h"
#include "core/code_page.h"
#include "core/xml_param_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xml_to_tlv input.xml output\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(input)),
                           std::istreambuf_iterator<char>());
    if (!input.good() && !input.eof()) {
        std::fprintf(stderr, "xml_to_tlv: cannot read %s\n", argv[1]);
        return 1;
    }
    // XML parameter files carry code page 1251.
    const std::string converted = std::string(argv[2]) + ".cp1251.xml";
    {
        std::ofstream out(converted, std::ios::binary);
        const std::string bytes = Utf8ToCp1251(text);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "xml_to_tlv: cannot write %s\n", converted.c_str());
            return 1;
        }
    }
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t length = 0;
    const uint8_t code = LoadTlvFromXml(converted, bytes, &length, nullptr);
    std::remove(converted.c_str());
    if (code != kXmlOk) {
        std::fprintf(stderr, "\nxml_to_tlv: %s: XML parameter file code %d\n", argv[1], code);
        return 1;
    }
    if (WriteFileAtomically(argv[2], bytes.get(), length) != 0) {
        std::fprintf(stderr, "xml_to_tlv: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
