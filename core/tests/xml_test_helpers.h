/*
 * Lets tests write TLV runs as hex or text literals and send them through the XML writer and
 * reader as plain vectors. Item encodes one value, Join strings items together, also to serve as
 * the value of an outer item, and Save and Load wrap the raw buffers underneath. Load frees the
 * loader's array itself, so its caller never owns a raw pointer.
 */
#pragma once
// Helpers of the XML parameter file and resolver tests: files, runs built with the codec, a
// resolver with fixed answers, and xmllint as an outside check.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string_view>
#include <string>
#include <vector>

#include "core/tag_resolver.h"
#include "core/tests/support/external_tool.h"
#include "core/tlv_codec.h"
#include "core/xml_param_file.h"

namespace xmltest {

using Bytes = std::vector<uint8_t>;

using coretest::TempDir;

inline size_t EntryCount(const std::string& directory) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                             std::filesystem::directory_iterator()));
}

inline std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = coretest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void WriteText(const std::string& path, const std::string& text) {
    coretest::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline Bytes HexBytes(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string ToHex(const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

inline std::string ToHex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

// One item's bytes, encoded by the codec.
inline Bytes Item(uint32_t tag, const Bytes& value) {
    // The 16 spare bytes cover the largest header, 4 tag bytes and 5 length bytes. For tag 9F02
    // and value 01 the codec fills 4 of 17 bytes, 9F 02 01 01, and the resize drops the rest.
    Bytes out(value.size() + 16);
    TlvBuffer buffer{out.data(), 0, 0};
    EXPECT_EQ(1, TlvAddValueChecked(&buffer, tag, value.data(), static_cast<uint32_t>(value.size()),
                                    kTlvAppendEmpty, static_cast<uint32_t>(out.size())));
    out.resize(buffer.length);
    return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A literal ends at its first zero byte, so values with a zero inside are given as Bytes instead.
inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Low byte first: 0x12345678 gives 78 56 34 12.
inline Bytes U32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// Borrows the vector's memory: the buffer is valid only until the vector is resized or destroyed.
inline TlvBuffer BufferOver(Bytes& bytes) {
    return TlvBuffer{bytes.data(), static_cast<uint32_t>(bytes.size()), 0};
}

// Answers fixed types and records.
class FixedResolver : public ITagResolver {
  public:
    void Type(uint32_t tag, uint8_t type) { types_[tag] = type; }
    void Info(uint32_t tag, const std::string& name, int32_t rowWidth = 0) {
        FullTagInfo info;
        info.name = name;
        info.length = info.rowWidth = rowWidth;
        infos_[tag] = info;
    }
    uint8_t GetType(uint32_t tag) const override {
        auto found = types_.find(tag);
        return found == types_.end() ? 0 : found->second;
    }
    // Leaves `name` untouched when the tag has no record.
    bool GetName(uint32_t tag, std::string& name) const override {
        const FullTagInfo* info = GetInfo(tag);
        if (info != nullptr) {
            name = info->name;
        }
        return info != nullptr;
    }
    // The pointer stays valid while the resolver lives, since std::map doesn't move its entries; a
    // later Info for the same tag changes the record behind it.
    const FullTagInfo* GetInfo(uint32_t tag) const override {
        auto found = infos_.find(tag);
        return found == infos_.end() ? nullptr : &found->second;
    }

  private:
    std::map<uint32_t, uint8_t> types_;
    std::map<uint32_t, FullTagInfo> infos_;
};

// xmllint's verdict on the file once its encoding is declared as windows-1251 (the format
// itself writes no declaration).
inline bool XmllintAccepts(const std::string& path) {
    std::string declared = path + ".declared";
    // Without a declaration an XML parser assumes UTF-8 and would reject windows-1251 letters. The
    // declared copy is a separate file, so the one under test stays as written.
    WriteText(declared, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + ReadText(path));
    coretest::ToolResult result = coretest::RunTool({"xmllint", "--noout", declared});
    std::filesystem::remove(declared);
    return result.status == 0;
}

// Loads the file; the bytes read, or the code's failure.
struct Loaded {
    uint8_t code = 0;
    Bytes bytes;
    bool description = false;
};

inline Loaded Load(const std::string& path) {
    Loaded loaded;
    // Starts null with length 0, so if a failing load leaves it alone, the copy is empty and
    // delete[] does nothing.
    TlvBuffer run{};
    loaded.code = LoadTlvFromXml(path, &run, &loaded.description);
    loaded.bytes.assign(run.data, run.data + run.length);
    delete[] run.data;
    return loaded;
}

// Saves the bytes; the code.
inline uint8_t Save(const Bytes& bytes, const ITagResolver* resolver, const std::string& path) {
    // TlvBuffer points to writable memory, and `bytes` is const.
    Bytes copy = bytes;
    TlvBuffer run = BufferOver(copy);
    return SaveTlvAsXml(&run, resolver, path);
}

}  // namespace xmltest

// Damages the text at 1 to most places: a byte replaced by one of the replacements, a few bytes
// dropped, or a piece of the text copied in.
inline void DamageText(std::string& text, std::mt19937& random, int most,
                       std::string_view replacements) {
    // `most` must be at least 1, and neither text nor replacements may be empty, as their sizes
    // are divisors here. One round erases at most 8 bytes, so a text longer than 8 * most can't
    // run out.
    for (int k = 1 + static_cast<int>(random() % most); k > 0; --k) {
        size_t at = random() % text.size();
        switch (random() % 3) {
            case 0:
                text[at] = replacements[random() % replacements.size()];
                break;
            case 1:
                text.erase(at, 1 + random() % 8);
                break;
            default:
                // substr makes a copy first, so the text can be inserted into itself; the piece is
                // 1 to 30 bytes, cut short at the end of the text.
                text.insert(at, text.substr(random() % text.size(), 1 + random() % 30));
                break;
        }
    }
}
