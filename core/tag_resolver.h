#pragma once
// Tag resolvers: for a tag, the value type its XML text has, its name and its description
// record. TliResolver knows the fields of description records themselves; TlvResolver is built
// from a parameter description file.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Value types of the XML parameter file, as ITagResolver::GetType answers them.
constexpr uint8_t kXmlUntyped = 0;
constexpr uint8_t kXmlString = 1;
constexpr uint8_t kXmlUnsigned = 2;
constexpr uint8_t kXmlHex = 3;
constexpr uint8_t kXmlBinTable = 4;
constexpr uint8_t kXmlIp = 5;

struct TypedTag {
    uint32_t tag = 0;
    uint8_t type = kXmlUntyped;
};

// The description record of one tag.
struct FullTagInfo {
    std::string name;      // DF8002, code page 1251
    int32_t dataType = 0;  // DF8003
    int32_t length = 0;    // DF8006
    int32_t rowWidth = 0;  // DF8006 again: the row width of a bintable value
    int32_t editMode = 0;  // DF8005
    int32_t reserved = 0;
};

class ITagResolver {
  public:
    virtual ~ITagResolver() = default;
    virtual uint8_t GetType(uint32_t tag) const = 0;
    // False when the tag has no name.
    virtual bool GetName(uint32_t tag, std::string& name) const = 0;
    // Null when the tag has no description record.
    virtual const FullTagInfo* GetInfo(uint32_t tag) const = 0;
};

// Typed tags in the order they were added; a tag's first entry decides its type.
class TypedTagList {
  public:
    void Add(uint32_t tag, uint8_t type);
    uint8_t TypeOf(uint32_t tag) const;  // kXmlUntyped when the tag has no entry
    const std::vector<TypedTag>& Entries() const { return entries_; }

  private:
    std::vector<TypedTag> entries_;
    std::unordered_map<uint32_t, uint8_t> first_;  // tag -> type of its first entry
};

// Description records by tag; the first record inserted for a tag stays.
using TagInfoMap = std::map<uint32_t, FullTagInfo>;

class ReservedTagsResolver : public ITagResolver {
  public:
    uint8_t GetType(uint32_t tag) const override { return typedTags_.TypeOf(tag); }
    void AddTypedTag(uint32_t tag, uint8_t type) { typedTags_.Add(tag, type); }

  protected:
    TypedTagList typedTags_;
};

class TliResolver : public ReservedTagsResolver {
  public:
    bool GetName(uint32_t, std::string&) const override { return false; }
    const FullTagInfo* GetInfo(uint32_t) const override { return nullptr; }
};

class TlvResolver : public ReservedTagsResolver {
  public:
    // Reads the description file (an XML parameter file, else binary TLV). code: 0 when it was
    // read, 10 when it does not exist, 6 when it cannot be opened; the resolver then stays
    // empty.
    TlvResolver(const std::string& path, uint8_t* code);

    bool GetName(uint32_t tag, std::string& name) const override;
    const FullTagInfo* GetInfo(uint32_t tag) const override;

  private:
    TagInfoMap infos_;
};

// A resolver for description documents: DF8001 hex, DF8002 string, DF8003 hex, DF8006 unsigned,
// DF800B string. Null when allocation fails.
std::unique_ptr<ITagResolver> NewTliResolver();
// A resolver built from a description file (see TlvResolver). Null when allocation fails.
std::unique_ptr<ITagResolver> NewTlvResolver(const std::string& path, uint8_t* code);

// The whole file in a new array of size + 1 bytes (the caller frees it with delete[]): 0. When
// the file cannot be opened, is no regular file or is larger than kMaxParameterFileBytes: 6
// with data null.
uint8_t ReadWholeFile(const std::string& path, uint8_t** data, uint32_t* size);
// The same, the array owned by data.
uint8_t ReadWholeFile(const std::string& path, std::unique_ptr<uint8_t[]>& data, uint32_t* size);
