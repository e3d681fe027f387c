/*
 * Searches the description held in the structure tree and derives from it the definitions of a tag
 * and the access flags of an element. Derived results are kept in two maps that are emptied
 * together when the tree changes. Flags combine three sources: the element itself, its ancestors
 * and its child elements. Child flags are derived recursively, with every level remembered on the
 * way.
 */
#include "editor/model/description.h"

#include "core/tlv_defs.h"
#include "editor/model/node_value.h"

TTreeNode* TDescription::FindChildByTag(const TNodeTree* tree, TTreeNode* parent, uint32_t tag) {
    if (!parent) {
        if (!tree) {
            return nullptr;
        }
        parent = tree->Root();
    }
    return parent->FindChild(tag);
}

TTreeNode* TDescription::FindDefinition(TTreeNode* parent, uint32_t id, uint32_t tag) {
    if (!parent) {
        return nullptr;
    }
    // The identifier is the first DF8001 child, four bytes little-endian.
    const uint8_t key[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                            static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
    // The comparison covers exactly four bytes: identifier 0xDF8001 is sought as 01 80 DF 00, and
    // a shorter or longer value does not match.
    return parent->FindKeyedChild(tag, kTagIdentifier, key);
}

bool TDescription::ElementIdentifier(const TNodeTree* tree, TTreeNode* element, uint32_t& id) {
    const TValueBytes* bytes = NodeBytes(FindChildByTag(tree, element, kTagIdentifier));
    // Longer values are accepted here and their first four bytes count, unlike in FindDefinition.
    if (bytes == nullptr || bytes->size() < 4) {
        return false;
    }
    id = ReadLittleEndian(*bytes, 4);
    return true;
}

const TDescription::TTagDefinitions& TDescription::TagDefinitions(uint32_t tag) const {
    auto derive = [&] {
        TTagDefinitions found;
        TTreeNode* root = FindChild(nullptr, kTagDescriptionRoot);
        // A null root must stop here: passed on as a parent, it would make FindChild search from
        // the tree's root instead.
        if (root) {
            found.tag =
                FindDefinition(FindChild(root, kTagTagDefinitions), tag, kTagElementDefinition);
            found.type = DeriveTypeDefinition(found.tag);
        }
        return found;
    };
    // Without a structure tree there is nothing to watch for changes, so the result goes into a
    // single slot that the next such call overwrites.
    if (!structureTree_) {
        return uncachedDefinitions_ = derive();
    }
    // Every item loaded, edited or written asks for its tag's definitions.
    ForgetChangedDescription();
    if (const auto found = tagDefinitions_.find(tag); found != tagDefinitions_.end()) {
        return found->second;
    }
    return tagDefinitions_.emplace(tag, derive()).first->second;
}

// Follows type references until a definition has a type of at most 254. A definition of type 300
// leads to the type definition with identifier 300; if that one has type 4, it is the result. A
// missing link, or a type value that is not four bytes long, gives null.
TTreeNode* TDescription::DeriveTypeDefinition(TTreeNode* definition) const {
    TTreeNode* root = FindChild(nullptr, kTagDescriptionRoot);
    TTreeNode* types = FindChild(root, kTagTypeDefinitions);
    // A chain that comes back to a definition it passed never ends: it governs nothing.
    std::vector<TTreeNode*> visited;
    while (definition) {
        for (TTreeNode* seen : visited) {
            if (seen == definition) {
                return nullptr;
            }
        }
        visited.push_back(definition);
        const TValueBytes* type = NodeBytes(FindChild(definition, kTagDataType));
        if (!type || type->size() != 4) {
            return nullptr;
        }
        uint32_t t = ReadLittleEndian(*type, 4);
        if (t <= 254) {
            return definition;
        }
        definition = FindDefinition(types, t, kTagElementDefinition);
    }
    return nullptr;
}

bool TDescription::ReadAccessFlags(TTreeNode* element, uint16_t& flags) const {
    const TValueBytes* value = NodeBytes(FindChild(element, kTagAccessFlags));
    if (!value) {
        return false;
    }
    flags = static_cast<uint16_t>(ReadLittleEndian(*value, 2));
    return true;
}

uint16_t TDescription::GetElementFlags(TTreeNode* element) const {
    uint16_t flags = 0;
    if (!element || !ReadAccessFlags(element, flags)) {
        return 0;
    }
    return flags;
}

uint16_t TDescription::GetInheritedFlags(TTreeNode* element) const {
    uint16_t result = 0;
    // The climb starts at the parent, so the element's own flags stay out. Ancestors with other
    // tags add nothing but do not end the climb.
    for (TTreeNode* node = element ? element->Parent() : nullptr; node; node = node->Parent()) {
        uint16_t flags = 0;
        if (NodeTag(node) == kTagDataElement && ReadAccessFlags(node, flags)) {
            result |= flags & 0xFF;
        }
    }
    return result;
}

uint16_t TDescription::GetChildFlags(TTreeNode* element) const {
    return element ? ElementInfo(element).childFlags : 0;
}

const std::vector<uint32_t>& TDescription::CaptionParts(TTreeNode* element) const {
    return ElementInfo(element).captionIds;
}

const TDescription::TElementInfo& TDescription::ElementInfo(TTreeNode* element) const {
    const TTreeNode* root = element;
    while (root->Parent()) {
        root = root->Parent();
    }
    // The change watch covers the structure tree alone, so an element of another tree is derived
    // anew on each call. Its slot is assigned after the recursion has returned, so nested calls
    // cannot spoil the result.
    if (!structureTree_ || root != structureTree_->Root()) {
        uncachedInfo_ = DeriveElementInfo(element);
        return uncachedInfo_;
    }
    ForgetChangedDescription();
    if (const auto found = elementInfo_.find(element); found != elementInfo_.end()) {
        return found->second;
    }
    // Deriving re-enters this method for the child elements and adds their entries first.
    // References returned earlier survive that, as an unordered_map does not move its elements
    // when it grows.
    TElementInfo info = DeriveElementInfo(element);
    return elementInfo_.emplace(element, std::move(info)).first->second;
}

// Has to run before either map is searched: they hold node addresses, which mean nothing once the
// tree has changed.
void TDescription::ForgetChangedDescription() const {
    if (descriptionWatch_.Moved(*structureTree_)) {
        elementInfo_.clear();
        tagDefinitions_.clear();
    }
}

TDescription::TElementInfo TDescription::DeriveElementInfo(TTreeNode* element) const {
    TElementInfo info;
    uint16_t acc = 0x00FF;
    bool found = false;
    for (size_t i = 0; i < element->ChildCount(); ++i) {
        TTreeNode* child = element->Child(i);
        if (NodeTag(child) != kTagDataElement) {
            continue;
        }
        if ((child->Data()->flags & kFlagCaption) != 0) {
            if (const TValueBytes* id = NodeBytes(FindChild(child, kTagIdentifier))) {
                info.captionIds.push_back(ReadLittleEndian(*id, 4));
            }
        }
        uint16_t flags = 0;
        // A child without access flags is passed over entirely: it clears no bits, and what its
        // own children pass up is not counted.
        if (!ReadAccessFlags(child, flags)) {
            continue;
        }
        info.anyChildFlags |= flags;
        found = true;
        // A bit survives if all children with flags have it, or if a child passes it up from
        // below. Children 0x03 and 0x01 give 0x01; if the second also passes up 0x04, the result
        // is 0x05. Order matters, since later siblings can clear a bit that was passed up earlier.
        acc = static_cast<uint16_t>((acc & flags) | GetChildFlags(child));
    }
    // With no flags found, the starting value 0xFF must not get out as if every bit were set.
    info.childFlags = found ? static_cast<uint16_t>(acc & 0xFF) : 0;
    return info;
}

uint16_t TDescription::ComputeNodeFlags(TTreeNode* node) const {
    if (!node || !node->Data()) {
        return 0;
    }
    TTreeNode* element = node->Data()->element;
    if (!element) {
        return 0;
    }
    // Only the element's own flags contribute a high byte: own 0x0100, children 0x02 and ancestors
    // 0x01 give 0x0103.
    return static_cast<uint16_t>(GetElementFlags(element) | (GetChildFlags(element) & 0xFF) |
                                 (GetInheritedFlags(element) & 0xFF));
}

bool TDescription::HasChildFlag(TTreeNode* element, uint16_t mask) const {
    // One child with the bit is enough here, and high-byte bits count too, unlike in
    // GetChildFlags.
    return element && (ElementInfo(element).anyChildFlags & mask) != 0;
}
