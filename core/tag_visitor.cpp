/*
 * Walks a TLV run depth first and turns the tag definition records it meets into type entries and
 * description records. VisitTlvItems hands items to one visitor, and a collection passes them on
 * to several. The rule visitors first let ReadDefinition sift out other items, then test the
 * fields it read. Two rules can fit one tag, and as the list keeps the first entry, member order
 * can decide the type. Lists and maps are borrowed and must outlive the visitors.
 */
#include "core/tag_visitor.h"

#include <algorithm>
#include <string>

#include "core/code_page.h"
#include "core/tlv_defs.h"

namespace {

// The tag that gets a bintable type when its data type is not one of the built-in numbers.
constexpr uint32_t kBinTableTag = 0xDF16;

// The first direct child of the record with the tag. Fields are read from the record's own
// children only, so one definition's fields never stand in for another's.
bool FindField(const TlvItem& record, uint32_t tag, TlvItem* field) {
    // The search takes a changeable buffer, so it gets a copy and the record stays as it was.
    TlvBuffer value = record.value;
    *field = TlvItem{};
    // Set after the reset, because the search reads the wanted tag from this same item.
    field->tag = tag;
    return TlvFindFromStart(&value, field, false) == 1;
}

bool NumberOf(const TlvItem& field, uint32_t* output) {
    uint32_t length = field.value.length;
    // A three-byte value counts as unreadable, so identifier 02 9F 00 gives no definition at all,
    // while 02 9F gives 9F02.
    if (length != 1 && length != 2 && length != 4) {
        return false;
    }
    *output = static_cast<uint32_t>(TlvItemNumber(&field, 0));
    return true;
}

bool FieldNumber(const TlvItem& record, uint32_t tag, uint32_t* output) {
    TlvItem field;
    return FindField(record, tag, &field) && NumberOf(field, output);
}

int32_t FieldNumberOr(const TlvItem& record, uint32_t tag, int32_t defaultValue) {
    uint32_t number = 0;
    return FieldNumber(record, tag, &number) ? static_cast<int32_t>(number) : defaultValue;
}

// The fields the type rules read from one tag definition record.
struct Definition {
    uint32_t tag = 0;
    bool hasDataType = false;
    uint32_t dataType = 0;
    bool hasFormat = false;
    uint32_t format = 0;
};

// False for anything but a definition record with an identifier.
bool ReadDefinition(const TlvItem& item, Definition* definition) {
    if (item.tag != kTagElementDefinition || !FieldNumber(item, kTagIdentifier, &definition->tag)) {
        return false;
    }
    // A field of unusable length is treated like a missing one: the flag stays false and the
    // number 0.
    definition->hasDataType = FieldNumber(item, kTagDataType, &definition->dataType);
    definition->hasFormat = FieldNumber(item, kTagDataFormat, &definition->format);
    return true;
}

void VisitLevel(const TlvBuffer& run, ITagVisitor& visitor, uint32_t depth) {
    TlvBuffer level = run;
    TlvItem item{};
    for (int found = TlvFirstItem(&level, &item); found; found = TlvNextItem(&level, &item)) {
        visitor.Visit(item);
        // Depth starts at 0, so a constructed item on level kTlvMaxDepth - 1 is still visited but
        // its children are not; this bounds the recursion.
        if (TlvIsConstructed(item.tag) && depth + 1 < kTlvMaxDepth) {
            VisitLevel(item.value, visitor, depth + 1);
        }
    }
}

}  // namespace

void TagVisitiorCollection::Visit(const TlvItem& item) {
    for (auto& member : members_) {
        member->Visit(item);
    }
}

void StringTagVisitor::Visit(const TlvItem& item) {
    Definition definition;
    if (ReadDefinition(item, &definition) && definition.hasDataType &&
        definition.dataType == kTypeChar &&
        (!definition.hasFormat || definition.format == kFormatAscii)) {
        list_->Add(definition.tag, kXmlString);
    }
}

void NumberTagVisitor::Visit(const TlvItem& item) {
    Definition definition;
    if (ReadDefinition(item, &definition) && definition.hasFormat &&
        definition.format == kFormatNum) {
        list_->Add(definition.tag, kXmlUnsigned);
    }
}

void UnsignedTagVisitor::Visit(const TlvItem& item) {
    Definition definition;
    if (!ReadDefinition(item, &definition) || !definition.hasDataType) {
        return;
    }
    // Relies on the byte, word and dword type numbers being consecutive. Formats other than IPADDR
    // make no difference here: a dword shown as hex is still unsigned.
    if (definition.dataType >= kTypeByte && definition.dataType <= kTypeDword) {
        bool ip = definition.hasFormat && definition.format == kFormatIpAddr;
        list_->Add(definition.tag, ip ? kXmlIp : kXmlUnsigned);
    } else if (definition.tag == kBinTableTag) {
        // Reached for CHAR too, so a DF16 of that type can get a string entry and a bintable
        // entry.
        list_->Add(definition.tag, kXmlBinTable);
    }
}

void TagFullVisitor::Visit(const TlvItem& item) {
    Definition definition;
    TlvItem name;
    // The name must be present but may be empty. A tag already in the map is left alone, so its
    // first named definition stays.
    if (!ReadDefinition(item, &definition) || !FindField(item, kTagName, &name) ||
        map_->count(definition.tag) != 0) {
        return;
    }
    FullTagInfo info;
    // The name ends at its first 00 byte, as a terminated text would.
    std::string text(reinterpret_cast<const char*>(name.value.data), name.value.length);
    // Without a zero byte find gives npos and min keeps the full size; for "AB\0C" it gives 2 and
    // "AB" remains.
    text.resize(std::min(text.size(), text.find('\0')));
    info.name = TextTo1251(text.data());
    info.dataType = FieldNumberOr(item, kTagDataType, 0);
    info.length = FieldNumberOr(item, kTagMinLength, 0);
    info.rowWidth = info.length;
    info.editMode = FieldNumberOr(item, kTagEditMode, 0);
    map_->emplace(definition.tag, std::move(info));
}

int VisitTlvItems(const TlvBuffer& run, ITagVisitor& visitor) {
    VisitLevel(run, visitor, 0);
    return 0;
}

bool GetTagNumber(const TlvBuffer& run, uint32_t tag, uint32_t* output) {
    TlvBuffer buffer = run;
    TlvItem item{};
    item.tag = tag;
    // Only the first match counts: if it has three bytes the answer is false, even when a later
    // item with the tag has two.
    return TlvFind(&buffer, &item) == 1 && NumberOf(item, output);
}
