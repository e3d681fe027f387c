#pragma once
// Visitors over the items of a parameter description. Each rule visitor reads one tag
// definition record (FF8005) from its own direct children and adds what it learns to a
// resolver's type list or record map.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/tag_resolver.h"
#include "core/tlv_codec.h"

class ITagVisitor {
  public:
    virtual ~ITagVisitor() = default;
    // item: one item of the visited run; its value holds the item's bytes.
    virtual void Visit(const TlvItem& item) = 0;
};

// Passes each visited item to its members in the order they were added; owns them.
class TagVisitiorCollection : public ITagVisitor {
  public:
    void Add(std::unique_ptr<ITagVisitor> visitor) { members_.push_back(std::move(visitor)); }
    void Visit(const TlvItem& item) override;

  private:
    std::vector<std::unique_ptr<ITagVisitor>> members_;
};

// CHAR shown as ASCII (or with no format): string.
class StringTagVisitor : public ITagVisitor {
  public:
    explicit StringTagVisitor(TypedTagList* list) : list_(list) {}
    void Visit(const TlvItem& item) override;

  private:
    TypedTagList* list_;
};

// NUM format, whatever the data type: unsigned.
class NumberTagVisitor : public ITagVisitor {
  public:
    explicit NumberTagVisitor(TypedTagList* list) : list_(list) {}
    void Visit(const TlvItem& item) override;

  private:
    TypedTagList* list_;
};

// BYTE, WORD, DWORD: ip when shown as IPADDR, else unsigned; DF16 of another type: bintable.
class UnsignedTagVisitor : public ITagVisitor {
  public:
    explicit UnsignedTagVisitor(TypedTagList* list) : list_(list) {}
    void Visit(const TlvItem& item) override;

  private:
    TypedTagList* list_;
};

// A named definition: its FullTagInfo record.
class TagFullVisitor : public ITagVisitor {
  public:
    explicit TagFullVisitor(TagInfoMap* map) : map_(map) {}
    void Visit(const TlvItem& item) override;

  private:
    TagInfoMap* map_;
};

// Visits every item of the run, a constructed item before its children, in document order.
// Returns 0.
int VisitTlvItems(const TlvBuffer& run, ITagVisitor& visitor);

// True and the number when the first item with the tag at any depth has 1, 2 or 4 value bytes
// (little-endian); false otherwise, output untouched.
bool GetTagNumber(const TlvBuffer& run, uint32_t tag, uint32_t* output);
