// The parameter description in the structure tree and its lookups: child and definition
// searches, the definitions that govern a tag, and the access-flag rules of elements. What the
// rules derive is kept while the structure tree stays as it is, so that loading an item costs the
// same whatever the size of the description. The lookups never raise: a missing level or field
// gives null, false or 0.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "editor/model/node_tree.h"

class TDescription {
  public:
    // structureTree: the owner's pointer to the tree that serves as the structure tree. The
    // lookups follow it, also while the owner points it at another tree (a description file
    // being loaded as a document of the meta-description).
    explicit TDescription(TNodeTree* const& structureTree) : structureTree_(structureTree) {}
    TDescription(const TDescription&) = delete;
    TDescription& operator=(const TDescription&) = delete;

    TNodeTree* StructureTree() const { return structureTree_; }

    // The first child of the parent with the tag; parent null: of the tree's root.
    static TTreeNode* FindChildByTag(const TNodeTree* tree, TTreeNode* parent, uint32_t tag);
    // FindChildByTag in the structure tree.
    TTreeNode* FindChild(TTreeNode* parent, uint32_t tag) const {
        return FindChildByTag(structureTree_, parent, tag);
    }
    // The first child of the parent with the tag whose DF8001 holds exactly the four bytes of id.
    static TTreeNode* FindDefinition(TTreeNode* parent, uint32_t id, uint32_t tag);
    // The element's DF8001 as a tag; false when it has none of four bytes or more.
    static bool ElementIdentifier(const TNodeTree* tree, TTreeNode* element, uint32_t& id);

    // The definition that governs the tag: where its type chain ends.
    TTreeNode* FindTypeDefinition(uint32_t tag) const { return TagDefinitions(tag).type; }
    // The tag's own definition among the tag definitions (FF8002), null when it has none.
    TTreeNode* FindTagDefinition(uint32_t tag) const { return TagDefinitions(tag).tag; }

    uint16_t GetElementFlags(TTreeNode* element) const;
    // The low byte the element's ancestors pass down.
    uint16_t GetInheritedFlags(TTreeNode* element) const;
    // The low byte the element's child elements pass up.
    uint16_t GetChildFlags(TTreeNode* element) const;
    // The effective flags of a data node, by its element link.
    uint16_t ComputeNodeFlags(TTreeNode* node) const;
    // Whether a child element carries one of the mask's bits in its own flags.
    bool HasChildFlag(TTreeNode* element, uint16_t mask) const;
    // The identifiers of the element's caption parts (FF8007 children marked CAPTION), in order.
    const std::vector<uint32_t>& CaptionParts(TTreeNode* element) const;

  private:
    struct TElementInfo {
        uint16_t childFlags = 0;           // GetChildFlags
        uint16_t anyChildFlags = 0;        // the access flags of its FF8007 children, or-ed
        std::vector<uint32_t> captionIds;  // CaptionParts
    };
    const TElementInfo& ElementInfo(TTreeNode* element) const;
    TElementInfo DeriveElementInfo(TTreeNode* element) const;
    struct TTagDefinitions {
        TTreeNode* tag = nullptr;   // the FF8002 definition with the tag's identifier
        TTreeNode* type = nullptr;  // where its type chain ends (FindTypeDefinition)
    };
    const TTagDefinitions& TagDefinitions(uint32_t tag) const;
    TTreeNode* DeriveTypeDefinition(TTreeNode* definition) const;
    // The element's DF800A value as u16 little-endian (a 1-byte value is its low byte); false
    // when it has none.
    bool ReadAccessFlags(TTreeNode* element, uint16_t& flags) const;
    // Empties what is remembered of the structure tree once it is another tree or has changed.
    void ForgetChangedDescription() const;

    TNodeTree* const& structureTree_;
    mutable std::unordered_map<const TTreeNode*, TElementInfo> elementInfo_;
    mutable std::unordered_map<uint32_t, TTagDefinitions> tagDefinitions_;
    mutable TTagDefinitions uncachedDefinitions_;
    mutable TTreeStampWatch descriptionWatch_;  // for elementInfo_ and tagDefinitions_
    mutable TElementInfo uncachedInfo_;         // an element outside the structure tree
};
