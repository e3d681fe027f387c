// The document in the data tree: loading TLV streams against the description, identity and
// replacement of equal items, captions, flags and visibility, sorting, deleting and writing.
#include <algorithm>

#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"
#include "editor/form/korvel_form.h"
#include "editor/model/node_value.h"
#include "editor/model/on_exit.h"
#include "editor/model/silent_abort.h"
#include "editor/model/text_fold.h"
#include "editor/model/tlv_items.h"
#include "editor/model/ui_services.h"

namespace {

// Ends the update on every way out, also when a load throws. The tree must outlive the scope.
struct TUpdateScope {
    TNodeTree* tree;
    explicit TUpdateScope(TNodeTree* t) : tree(t) { tree->BeginUpdate(); }
    ~TUpdateScope() { tree->EndUpdate(); }
};

// The depth falls back also when a level throws. Otherwise a failed load would leave loadDepth_
// above 0, and RemoveReplacedSiblings would take later calls for part of a running load.
struct TDepthScope {
    int& depth;
    explicit TDepthScope(int& d) : depth(d) { ++depth; }
    ~TDepthScope() { --depth; }
};

// Appends one item (tag, length, value) to out; the room comes from the same header sizes the
// codec writes, so the codec never writes past it.
void AppendItem(std::vector<uint8_t>& out, uint32_t tag, const uint8_t* value, uint32_t length) {
    // The old size is kept so that a failed write can cut out back to what it held before the
    // call.
    size_t start = out.size();
    out.resize(start + TlvTagSize(tag) + TlvLengthSize(length) + length);
    // The buffer starts with the bytes already in out as its length, so the item goes behind them.
    // The resize may move the storage, which is why out.data() is read only after it.
    TlvBuffer buffer{out.data(), static_cast<uint32_t>(start), 0};
    TlvItem item{};
    item.value.data = const_cast<uint8_t*>(value);
    item.value.length = length;
    item.tag = tag;
    // Success alone is not enough: the codec must also have filled exactly the room made for it,
    // or stray bytes would be left at the end.
    if (!TlvAddItem(&buffer, &item, static_cast<uint32_t>(out.size()), kTlvAppendEmpty) ||
        buffer.length != out.size()) {
        out.resize(start);
        throw EPlainException("Ошибка записи элемента " + UpperHex(tag));
    }
}

// Content within 16 bytes of the 32-bit limit is refused before the narrowing casts, which leaves
// room for the tag and length. A two-byte tag, a one-byte length and 5 value bytes give 8.
uint32_t ItemSize(uint32_t tag, uint64_t content) {
    if (content > UINT32_MAX - 16) {
        throw EPlainException("Ошибка записи элемента " + UpperHex(tag));
    }
    return TlvTagSize(tag) + TlvLengthSize(static_cast<uint32_t>(content)) +
           static_cast<uint32_t>(content);
}

// Leading decimal number of a caption as strtoul reads it (32-bit); false when none.
bool LeadingNumber(std::string_view text, uint32_t& number) {
    // "12. Text" gives 12 and "+7" gives 7, while "-7" has no leading number. On false, number
    // keeps the caller's value.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        return false;
    }
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping after each digit keeps the next multiplication inside 64 bits. "99999999999"
        // ends as 4294967295 instead of wrapping to a small number.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - '0'), UINT32_MAX);
    }
    number = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// ---- Loading ----

namespace {

// Not one item forms at the start of the stream, and what is there is not filler: nothing of it
// can be read, whatever the description (checked before a load changes the document's kind).
bool NothingReadable(std::span<const uint8_t> stream) {
    // One item is enough to call the stream readable, so the parser is given room for one only.
    TlvBuffer run{const_cast<uint8_t*>(stream.data()), static_cast<uint32_t>(stream.size()), 0};
    TlvItem first{};
    if (TlvParseItems(&run, &first, 1) != 0) {
        return false;
    }
    // An empty stream or one of zero bytes only is not refused: it loads as a document without
    // items.
    return std::any_of(stream.begin(), stream.end(), [](uint8_t byte) { return byte != 0; });
}

}  // namespace

// Checks the stream, switches the description if the kind asks for another mode, loads and then
// sets the modified flag. An unreadable stream is refused before anything changes. Callers find
// the details of a partly read stream in LastLoad.
void TKorvelForm::LoadDocumentStream(TDocumentKind kind, std::span<const uint8_t> stream,
                                     TMergeMode merge) {
    if (NothingReadable(stream)) {
        throw ENothingReadable();
    }
    SelectionMode = false;
    // The old items belong to the old description, so they go before the new one is loaded. A
    // merge that changes the mode therefore starts with an empty tree.
    if (kind != TDocumentKind::Current && ModeOf(kind) != DocumentMode) {
        DataTree->Clear();
        LoadDescription(ModeOf(kind));
    }
    LastLoad = TLoadReport{};
    // No percentage equals -1, so the first one is shown even when it is 0.
    progressPercent_ = -1;
    // The load only reads the stream (the items' bytes are copied into their nodes).
    loadBase_ = stream.data();
    // The base points into the caller's bytes, so it must not outlive the load; the destructor
    // clears it also when the load throws.
    struct TBaseScope {
        const uint8_t*& base;
        ~TBaseScope() { base = nullptr; }
    } base{loadBase_};
    LoadDocumentInto(stream, merge);
    // With flags 0 this takes the check boxes off the two upper levels, in line with SelectionMode
    // having been switched off above.
    SetupSelectionChecks(vstTagTree.GetFirst(), 0);
    // A replaced document starts as unmodified and a merged one as modified. This is reached only
    // after a successful load; FileNewActionExecute sets the flag itself afterwards.
    DocumentModified = merge == TMergeMode::Merge;
}

void TKorvelForm::LoadDocumentInto(std::span<const uint8_t> stream, TMergeMode merge) {
    // The load fills a scratch tree that replaces the document only when it succeeds.
    TNodeTree scratch;
    // The scratch tree needs the document's sort rule, since captions are updated and children
    // sorted while it is being filled.
    scratch.SetSortRule(DataTree->SortRule());
    if (merge == TMergeMode::Merge) {
        scratch.CopyFrom(*DataTree);
    }
    TNodeTree* target = DataTree;
    // Declared after scratch and so destroyed before it: DataTree points to the document again
    // before the scratch tree goes, on success and on a throw alike.
    struct TRestore {
        TKorvelForm& form;
        TNodeTree* tree;
        ~TRestore() { form.DataTree = tree; }
    } restore{*this, target};
    // The loading methods reach the tree through DataTree, so this switch sends all their
    // additions and deletions to the scratch tree.
    DataTree = &scratch;
    // A new number makes the key indexes of earlier loads out of date; RemoveReplacedSiblings
    // rebuilds an index whose number differs.
    ++loadGeneration_;
    staleRootKeys_.clear();
    TOnExit dropTexts{[this] { loadTexts_.Clear(); }};
    {
        TUpdateScope update(&scratch);
        LoadTlvLevel(nullptr, nullptr, stream);
        // A damaged stream that gave nothing is no document: it replaces none.
        if (LastLoad.damaged && LastLoad.itemsLoaded == 0) {
            throw ENothingReadable();
        }
        // The top nodes come last because a group can receive items until the end of the stream,
        // and its caption and visibility depend on all of them.
        for (TTreeNode* node = scratch.GetFirst(); node; node = node->NextSibling()) {
            UpdateNodeCaption(node, true, true);
        }
        // New nodes start collapsed; only the copied ones of a merge may be expanded.
        if (merge == TMergeMode::Merge && !keepExpansion_) {
            scratch.FullCollapse();
        }
    }
    // Comes after the update scope has closed and only if nothing threw, so a failed load leaves
    // the tree's contents as they were. Afterwards the scratch tree holds the former contents and
    // frees them on return.
    target->SwapContents(scratch);
}

// Turns one run of items into nodes under parent, with element as the description node whose
// children define them, and calls itself for the value of each constructed item. A null element
// means the top level and a null parent the root of the data tree.
void TKorvelForm::LoadTlvLevel(TTreeNode* element, TTreeNode* parent,
                               std::span<const uint8_t> level) {
    TDepthScope depth(loadDepth_);
    // The count includes this level, so kMaxLoadDepth levels are accepted and the next one ends
    // the load. The limit keeps deeply nested input from exhausting the stack.
    if (loadDepth_ > kMaxLoadDepth) {
        throw EPlainException("Превышена допустимая глубина вложенности элементов данных");
    }
    bool top = element == nullptr;
    if (top) {
        element = FindChildByTag(StructureTree,
                                 FindChildByTag(StructureTree, nullptr, kTagDescriptionRoot),
                                 kTagDataStructure);
    }
    // An element whose identifier is the data element tag itself describes a tree of such
    // elements. Its own node then serves as the description at every depth, so the description
    // need not repeat itself.
    bool selfNesting = false;
    if (NodeTag(element) == kTagDataElement) {
        const TValueBytes* id =
            NodeBytes(FindChildByTag(StructureTree, element, kTagIdentifier));
        selfNesting = id && id->size() >= 4 && ReadLittleEndian(*id, 4) == kTagDataElement;
    }
    if (!parent) {
        parent = DataTree->Root();
    }
    TValueRecord* parentValue = parent->Data() ? parent->Data()->value.get() : nullptr;

    std::vector<TlvItem> items = SplitItems(level);
    NoteUnreadBytes(level, items);
    const size_t count = items.size();
    if (!top) {
        // A constructed item's fields all go under its node (the top level may go to groups).
        DataTree->ReserveChildren(parent, parent->ChildCount() + count);
    }
    for (size_t i = 0; i < count; ++i) {
        const TlvItem& item = items[i];
        if (top) {
            // Only the top level moves the gauge, by where the item starts: an item at byte 500 of
            // 2000 sets 25.
            ReportProgress(static_cast<uint64_t>(item.itemStart - level.data()), level.size());
        }
        // Filler is no item; a tag that would not be written back as it was read is left out.
        if (item.tag == 0) {
            continue;
        }
        if (!TlvIsValidTag(item.tag)) {
            NoteLeftOut(item.tag);
            continue;
        }
        TTreeNode* definition = FindDefinition(StructureTree, element, item.tag, kTagDataElement);
        // definition gives the new node its caption and flags, childElement describes the items
        // inside it, and itemParent is the node it goes under. The three part ways for
        // self-nesting elements and for grouped items.
        TTreeNode* childElement = definition;
        TTreeNode* itemParent = parent;
        if (selfNesting) {
            // The element describes whatever it holds that its own children do not.
            childElement = element;
            if (!definition) {
                definition = element;
            }
        }
        // In a parameter set, a top-level item may be defined inside a group of the description
        // though the stream holds no group. The first group that defines the tag takes the item.
        if (top && !definition && DocumentMode == TDocumentMode::Parameters) {
            for (size_t g = 0; element && g < element->ChildCount() && !definition; ++g) {
                TTreeNode* group = element->Child(g);
                if (NodeTag(group) != kTagDataElement) {
                    continue;
                }
                TTreeNode* found = FindDefinition(StructureTree, group, item.tag, kTagDataElement);
                if (!found) {
                    continue;
                }
                const TValueBytes* id =
                    NodeBytes(FindChildByTag(StructureTree, group, kTagIdentifier));
                if (!id) {
                    break;  // a group without identifier takes nothing
                }
                definition = childElement = found;
                uint32_t groupTag = ReadLittleEndian(*id, 4);
                // A group node is created with its first item and reused for later ones. Its value
                // record has a tag but no bytes, by which IsGroupLevel knows to write the items
                // without a wrapper around them.
                itemParent = FindChildByTag(DataTree, nullptr, groupTag);
                if (!itemParent) {
                    auto data = std::make_unique<TvstNodeData>();
                    data->tag = groupTag;
                    data->caption = group->Data()->caption;
                    data->flags = group->Data()->flags;
                    data->element = group;
                    data->value = std::make_unique<TValueRecord>();
                    data->value->tag = groupTag;
                    TValueRecord* value = data->value.get();
                    itemParent = DataTree->AddChild(nullptr, std::move(data));
                    value->owner = itemParent;
                }
            }
        }
        // An item without a definition gets no node, so it is missing from the document and from a
        // later save; the count in LastLoad is its only trace.
        if (!definition) {
            NoteLeftOut(item.tag);
            continue;
        }
        ++LastLoad.itemsLoaded;
        // Comparing with the last entry keeps a run of items for one group to one entry. Groups
        // that alternate leave duplicates, which RemoveReplacedSiblings sorts out.
        if (itemParent != parent &&
            (staleRootKeys_.empty() || staleRootKeys_.back() != itemParent)) {
            // The group's identity may change with this item.
            staleRootKeys_.push_back(itemParent);
        }

        auto data = std::make_unique<TvstNodeData>();
        data->tag = item.tag;
        data->caption = definition->Data()->caption;
        data->element = definition;
        data->value = std::make_unique<TValueRecord>();
        data->value->tag = item.tag;
        // Taken before data is moved away: the record stays at the same address, now owned by the
        // node, and needs the node as its owner.
        TValueRecord* value = data->value.get();
        TTreeNode* node = DataTree->AddChild(itemParent, std::move(data));
        value->owner = node;
        // The flags are computed from the node itself, so this waits until it stands under its
        // parent.
        node->Data()->flags = ComputeNodeFlags(node);

        if (!TlvIsConstructed(item.tag)) {
            value->bytes.assign(item.value.data, item.value.data + item.value.length);
            // The value editor's form produces the name and display text here without a dialog;
            // both are copied before the next item overwrites them.
            EditForm.SetItem(value, parentValue, false);
            node->Data()->caption = loadTexts_.Get(EditForm.NameText);
            node->Data()->valueText = EditForm.DisplayText;
            RemoveReplacedSiblings(node);
            // An empty item still replaces its older equal before it is hidden, so a merge can
            // blank a value that the document had.
            if (item.value.length == 0) {
                DisableSubtree(node);
            }
        } else {
            // The content has to be loaded before the comparison with siblings, because the
            // identity of a constructed item is read from its children.
            LoadTlvLevel(childElement, node,
                         std::span<const uint8_t>(item.value.data, item.value.length));
            RemoveReplacedSiblings(node);
            UpdateNodeCaption(node, true, true);
        }
    }
}

// The share is rounded down and limited to 100, and an empty total counts as 100. A repeated
// percentage is dropped, so a stream with many small items does not repaint the gauge for each of
// them.
void TKorvelForm::ReportProgress(uint64_t done, uint64_t total) {
    const int percent =
        total == 0 ? 100 : static_cast<int>(std::min<uint64_t>(done, total) * 100 / total);
    if (!progressShown_ || percent == progressPercent_) {
        return;
    }
    progressPercent_ = percent;
    SetProgress(percent);
}

// Every call raises the count, but only the first tag is kept: the increment returns the old
// count, which is 0 once per load.
void TKorvelForm::NoteLeftOut(uint32_t tag) {
    if (LastLoad.itemsLeftOut++ == 0) {
        LastLoad.firstLeftOutTag = tag;
    }
}

// Counts the bytes of a level behind its last item unless all are 00. If the items of a 10-byte
// level end at 6 and byte 8 is not zero, the damage starts at offset 6 with 4 unread bytes, the
// zeros before byte 8 included.
void TKorvelForm::NoteUnreadBytes(std::span<const uint8_t> level, const std::vector<TlvItem>& items) {
    size_t used = 0;
    if (!items.empty()) {
        used = static_cast<size_t>(items.back().itemStart + items.back().itemSize - level.data());
    }
    // Filler bytes 00 may close a run; what else remains does not form items.
    size_t rest = used;
    while (rest < level.size() && level[rest] == 0) {
        ++rest;
    }
    if (rest == level.size()) {
        return;
    }
    // Nested levels are views into the same stream, so the distance from its first byte gives an
    // offset in the whole stream. Without a base, the offset counts from the level's start.
    const uint64_t offset =
        loadBase_ != nullptr ? static_cast<uint64_t>(level.data() + used - loadBase_) : used;
    // An outer level is examined before the items inside it, so damage found later can lie earlier
    // in the stream. The smallest offset is kept.
    if (!LastLoad.damaged || offset < LastLoad.damageOffset) {
        LastLoad.damageOffset = offset;
    }
    LastLoad.damaged = true;
    LastLoad.unreadBytes += level.size() - used;
}

// ---- Identity ----

void TKorvelForm::CollectIdentity(TTreeNode* node, std::vector<uint8_t>& out) const {
    // The identity is either the first child flagged as identity, alone, or all identity parts in
    // child order. An identity child discards the parts collected before it. Tag and length go in
    // with each value, so parts "1" and "23" differ from "12" and "3".
    out.clear();
    if (!node) {
        return;
    }
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        TTreeNode* child = node->Child(i);
        const TValueBytes* value = NodeBytes(child);
        if (!value || (child->Data()->flags & (kFlagIdentity | kFlagIdentityPart)) == 0) {
            continue;
        }
        bool identity = (child->Data()->flags & kFlagIdentity) != 0;
        if (identity) {
            out.clear();
        }
        if (TlvIsValidTag(child->Data()->tag)) {
            AppendItem(out, child->Data()->tag, value->data(),
                       static_cast<uint32_t>(value->size()));
        }
        if (identity) {
            return;
        }
    }
}

// Items with different tags are never the same. With equal tags, primitive items and constructed
// ones without identity fields in their description count as the same; otherwise the collected
// identities decide.
bool TKorvelForm::SameIdentity(TTreeNode* a, TTreeNode* b) const {
    if (!a || !b || !a->Data() || !b->Data() || a->Data()->tag != b->Data()->tag) {
        return false;
    }
    if (!TlvIsConstructed(a->Data()->tag) ||
        !HasChildFlag(a->Data()->element, kFlagIdentity | kFlagIdentityPart) ||
        (!a->HasChildren() && !b->HasChildren())) {
        return true;
    }
    std::vector<uint8_t> identityA;
    std::vector<uint8_t> identityB;
    CollectIdentity(a, identityA);
    CollectIdentity(b, identityB);
    return identityA == identityB;
}

// A text that two siblings share exactly when SameIdentity holds for them.
std::string TKorvelForm::IdentityKey(TTreeNode* node) const {
    // The tag takes a fixed number of bytes at the front, so it cannot run into the identity
    // behind it. The bytes are in the machine's own order, which suits a key kept in memory only.
    uint32_t tag = node->Data()->tag;
    std::string key(reinterpret_cast<const char*>(&tag), sizeof tag);
    if (TlvIsConstructed(tag) &&
        HasChildFlag(node->Data()->element, kFlagIdentity | kFlagIdentityPart)) {
        std::vector<uint8_t> identity;
        CollectIdentity(node, identity);
        key.push_back('I');
        key.append(identity.begin(), identity.end());
    }
    return key;
}

// The newer item wins: older siblings with the same identity are deleted and the node stays. It
// must already be in the tree with its content, since its identity is read from there.
void TKorvelForm::RemoveReplacedSiblings(TTreeNode* node) {
    TTreeNode* parent = node ? node->Parent() : nullptr;
    if (!parent || !node->Data()) {
        return;
    }
    // Equal siblings are gathered first and deleted afterwards, because a deletion changes the
    // child list or the index being walked.
    std::vector<TTreeNode*> replaced;
    // A merge that replaces the focused item (or the item holding it) leaves the focus on the
    // item that took its place.
    auto remove = [this, node](TTreeNode* sibling) {
        // The focus may lie deep inside the sibling, so its ancestors are searched too. It moves
        // before the deletion, while the focused node still exists.
        for (TTreeNode* held = DataTree->FocusedNode(); held != nullptr; held = held->Parent()) {
            if (held == sibling) {
                DataTree->SetFocusedNode(node);
                break;
            }
        }
        DataTree->DeleteNode(sibling);
    };
    // While a load runs, the items under a parent are final once loaded, so an index by
    // identity stands in for comparing with every older sibling. Only level-0 nodes that take
    // items through grouping change later; they are keyed again before the next lookup. A record
    // of a few fields is compared field by field: an index for each would cost more memory than
    // the record.
    const bool indexed = parent->keyIndex && parent->keyIndex->generation == loadGeneration_;
    // Counting the children would close the gaps of the siblings replaced so far.
    if (loadDepth_ > 0 &&
        (indexed || parent == DataTree->Root() || parent->ChildCount() > kUnindexedChildren)) {
        bool root = parent == DataTree->Root();
        // The first lookup of this load under the parent indexes all its other children, including
        // those a merge copied. The node itself is entered at the end.
        if (!parent->keyIndex || parent->keyIndex->generation != loadGeneration_) {
            parent->keyIndex = std::make_unique<TChildKeyIndex>();
            parent->keyIndex->generation = loadGeneration_;
            for (size_t i = 0; i < parent->ChildCount(); ++i) {
                TTreeNode* sibling = parent->Child(i);
                if (sibling != node && sibling->Data()) {
                    DataTree->IndexChild(sibling, IdentityKey(sibling));
                }
            }
            // A fresh index was built from the groups as they are now, so the notes about changed
            // groups are settled.
            if (root) {
                staleRootKeys_.clear();
            }
        }
        if (root) {
            // Sorting by address has no meaning of its own; it brings equal entries together so
            // that unique can drop them.
            std::sort(staleRootKeys_.begin(), staleRootKeys_.end());
            staleRootKeys_.erase(std::unique(staleRootKeys_.begin(), staleRootKeys_.end()),
                                 staleRootKeys_.end());
            for (TTreeNode* group : staleRootKeys_) {
                if (group != node) {
                    DataTree->IndexChild(group, IdentityKey(group));
                }
            }
            staleRootKeys_.clear();
        }
        std::string key = IdentityKey(node);
        auto range = parent->keyIndex->entries.equal_range(key);
        // Several siblings may share the key, for instance when the merged document already held
        // equal items. All of them are replaced.
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second != node) {
                replaced.push_back(it->second);
            }
        }
        for (TTreeNode* sibling : replaced) {
            remove(sibling);
        }
        // Entered under its own key, so that a later equal item in the same load finds and
        // replaces it.
        DataTree->IndexChild(node, std::move(key));
        return;
    }
    // Without an index, the siblings before the node are compared one by one, and the walk ends at
    // the node.
    for (size_t i = 0; i < parent->ChildCount() && parent->Child(i) != node; ++i) {
        if (SameIdentity(node, parent->Child(i))) {
            replaced.push_back(parent->Child(i));
        }
    }
    for (TTreeNode* sibling : replaced) {
        remove(sibling);
    }
}

// ---- Captions, visibility, flags ----

int TKorvelForm::CountDataLeaves(TTreeNode* node) const {
    // Counts the direct children that hold data, not all leaves: two plain fields and a record of
    // five filled fields give 3. Identity fields do not count, so a record with nothing but its
    // key counts as empty.
    int count = 0;
    for (size_t i = 0; node && i < node->ChildCount(); ++i) {
        TTreeNode* child = node->Child(i);
        if (child->HasChildren()) {
            count += CountDataLeaves(child) != 0 ? 1 : 0;
        } else if (!child->Disabled() && child->Data() &&
                   (child->Data()->flags & kFlagIdentity) == 0 && child->Data()->value) {
            ++count;
        }
    }
    return count;
}

namespace {

// CountDataLeaves(node) != 0, without counting further than the first leaf.
bool HasDataLeaf(const TTreeNode* node) {
    // The leaf test must stay the same as in CountDataLeaves, or the two would disagree on which
    // records are empty.
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        const TTreeNode* child = node->Child(i);
        if (child->HasChildren()) {
            if (HasDataLeaf(child)) {
                return true;
            }
        } else if (!child->Disabled() && child->Data() &&
                   (child->Data()->flags & kFlagIdentity) == 0 && child->Data()->value) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The nodes stay in the tree with their values, only hidden and disabled. Writing with
// TDisabledNodes::Omitted leaves them out.
void TKorvelForm::DisableSubtree(TTreeNode* node) {
    if (!node) {
        return;
    }
    DataTree->SetDisabled(node, true);
    DataTree->SetVisible(node, false);
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        DisableSubtree(node->Child(i));
    }
}

// Works from the node up to the top, because an ancestor's caption, flags and visibility may
// depend on what changed below. The two arguments apply to the first node only: for its ancestors
// hideEmpty is off and checkHiding is on.
void TKorvelForm::UpdateNodeCaption(TTreeNode* node, bool hideEmpty, bool checkHiding) {
    for (; node && node->Data(); hideEmpty = false, checkHiding = true) {
        TvstNodeData& data = *node->Data();
        DataTree->Sort(node);
        // A constructed node without data is hidden if the caller asked for it or if its
        // description has an identity field. So an ancestor without such a field stays visible
        // even when it is empty.
        if (checkHiding && TlvIsConstructed(data.tag) &&
            (HasChildFlag(data.element, kFlagIdentity) || hideEmpty) && !HasDataLeaf(node)) {
            DisableSubtree(node);
        }
        // In a description document, an element takes its flags from its access flags child and
        // its caption from the tag definition with the same identifier. Where one of them is
        // missing, the old value stays.
        if (data.tag == kTagDataElement) {
            if (const TValueBytes* flags =
                    NodeBytes(FindChildByTag(DataTree, node, kTagAccessFlags))) {
                data.flags = static_cast<uint16_t>(ReadLittleEndian(*flags, 2));
            }
            if (const TValueBytes* id =
                    NodeBytes(FindChildByTag(DataTree, node, kTagIdentifier))) {
                TTreeNode* root = FindChildByTag(DataTree, nullptr, kTagDescriptionRoot);
                TTreeNode* definition =
                    FindDefinition(DataTree, FindChildByTag(DataTree, root, kTagTagDefinitions),
                                   ReadLittleEndian(*id, 4), kTagElementDefinition);
                if (TTreeNode* name = FindChildByTag(DataTree, definition, kTagName)) {
                    data.caption = name->Data()->valueText;
                }
            }
        } else {
            TTreeNode* element = data.element;
            // Without a description element there is nothing to derive a caption from, and the
            // climb ends here, before the ancestors.
            if (!element) {
                return;
            }
            std::string caption;
            bool first = true;
            // The parts found are joined in the description's order: "5" and "Main" give "5.
            // Main". If they give no text, the caption from the definition stays.
            for (uint32_t id : CaptionParts(element)) {
                if (TTreeNode* child = FindChildByTag(DataTree, node, id)) {
                    caption += (first ? "" : ". ") + child->Data()->valueText;
                    first = false;
                }
            }
            if (!caption.empty()) {
                data.caption = caption;
            }
            data.flags = ComputeNodeFlags(node);
        }
        DataTree->NodeChanged(node);
        node = node->Parent();
    }
}

// ---- Sorting and display ----

int TKorvelForm::vstTagTreeCompareNodes(const TTreeNode* node1, const TTreeNode* node2,
                                        int column) const {
    // Zero leaves the order to the caller's sort. Other document modes and other columns have no
    // order of their own here.
    if (DocumentMode != TDocumentMode::Parameters || column != 0 || !node1->Data() ||
        !node2->Data()) {
        return 0;
    }
    const TvstNodeData& a = *node1->Data();
    const TvstNodeData& b = *node2->Data();
    // The order of the description comes first; captions are compared only between items whose
    // elements have the same index.
    if (a.element && b.element && a.element->Index() != b.element->Index()) {
        return a.element->Index() < b.element->Index() ? -1 : 1;
    }
    // Only nodes below the top level are ordered by caption. Leading numbers compare as numbers,
    // so "2. B" comes before "10. A", and equal numbers count as equal whatever text follows. If
    // either caption has no number, both compare as text.
    if (node1->Parent() && node1->Parent()->Data() && node2->Parent() && node2->Parent()->Data()) {
        uint32_t number1 = 0;
        uint32_t number2 = 0;
        if (LeadingNumber(a.caption, number1) && LeadingNumber(b.caption, number2)) {
            return number1 < number2 ? -1 : number1 > number2 ? 1 : 0;
        }
        return CompareTextNoCase(a.caption, b.caption);
    }
    return 0;
}

std::string TKorvelForm::vstTagTreeGetText(TTreeNode* node, int column) const {
    if (!node || !node->Data()) {
        return {};
    }
    const TvstNodeData& data = *node->Data();
    if (column == 0) {
        // With ShowTags on, the tag follows the caption in hexadecimal, for nodes that have a
        // value record. Columns other than 0 and 1 give an empty text.
        if (ShowTags && data.value) {
            return data.caption + " (" + UpperHex(data.tag) + ")";
        }
        return data.caption.str();
    }
    return column == 1 ? data.valueText.str() : std::string();
}

int TKorvelForm::vstTagTreeGetImageIndex(const TNodeTree* /*tree*/, TTreeNode* node,
                                         int column) const {
    // -1 means no image. Only constructed items get one in column 0: 1 when expanded, 0 when
    // collapsed.
    if (column != 0 || !node || !node->Data() || !TlvIsConstructed(node->Data()->tag)) {
        return -1;
    }
    return node->Expanded() ? 1 : 0;
}

// The record belongs to the node, so the pointer is good only while the node exists. Null comes
// back for a null node and for one without data or record.
TValueRecord* TKorvelForm::GetNodeValue(TTreeNode* node) const {
    return node && node->Data() ? node->Data()->value.get() : nullptr;
}

bool TKorvelForm::IsUpperLevelNode(TTreeNode* node) const {
    int level = vstTagTree.GetNodeLevel(node);
    return level == 0 || level == 1;
}

TTreeNode* TKorvelForm::FindTopElement(TTreeNode* node) const {
    // Climbs until level 1 or 0 is reached: a field deep inside a record gives the level-1 node
    // above it, and a level-0 node gives itself. The root and null give null.
    for (; node && node != vstTagTree.Root(); node = node->Parent()) {
        if (IsUpperLevelNode(node)) {
            return node;
        }
    }
    return nullptr;
}

// ---- Selection mode ----

void TKorvelForm::SetupSelectionChecks(TTreeNode* first, uint8_t flags) {
    for (TTreeNode* node = first; node; node = node->NextSibling()) {
        vstTagTree.SetCheckType(node, TCheckType::None);
        // Siblings share a level, so the first node below level 1 ends the whole run, and the
        // deeper levels are not visited.
        if (vstTagTree.GetNodeLevel(node) > 1) {
            return;
        }
        // Bit 0 of flags asks for check boxes; without it, the reset above is all that happens to
        // the node.
        if (flags & 1) {
            vstTagTree.SetCheckType(node, TCheckType::TriState);
        }
        SetupSelectionChecks(node->FirstChild(), flags);
    }
}

// ---- Deleting ----

void TKorvelForm::RemoveNode(TTreeNode* node, bool blank) {
    // Deletes the node outright in a description or when blank is false. Otherwise it blanks it:
    // identity fields and upper-level nodes stay in the tree, hidden and disabled, while ordinary
    // deeper fields are deleted.
    if (!node || DocumentMode == TDocumentMode::None) {
        return;
    }
    // Read before the deletion, since the node may be gone by the time the parent is refreshed.
    TTreeNode* parent = node->Parent();
    if (DocumentMode == TDocumentMode::Description || !blank) {
        DataTree->DeleteNode(node);
    } else {
        TvstNodeData* data = node->Data();
        TTreeNode* element = data ? data->element : nullptr;
        uint32_t tag = data ? data->tag : 0;
        auto blankChildren = [&] {
            // The recursion may delete children and shift the list, so it runs over a copy of the
            // pointers.
            std::vector<TTreeNode*> children;
            for (size_t i = 0; i < node->ChildCount(); ++i) {
                children.push_back(node->Child(i));
            }
            for (TTreeNode* child : children) {
                RemoveNode(child, true);
            }
        };
        // An identity item keeps its bytes and is only hidden. If it is constructed and has
        // identity fields of its own, its children are blanked by the same rules.
        if (GetElementFlags(element) & (kFlagIdentity | kFlagIdentityPart)) {
            if (TlvIsConstructed(tag) && HasChildFlag(element, kFlagIdentity | kFlagIdentityPart)) {
                blankChildren();
            }
            DisableSubtree(node);
        } else if (TlvIsConstructed(tag)) {
            // Children are blanked one by one where identity fields may be among them or where the
            // node is a top-level one. Elsewhere nothing needs to be kept and they are deleted
            // together.
            if (HasChildFlag(element, kFlagIdentity | kFlagIdentityPart) ||
                DataTree->GetNodeLevel(node) == 0) {
                blankChildren();
            } else {
                DataTree->DeleteChildren(node);
            }
            if (data && data->value) {
                data->value->bytes.clear();
                DataTree->NodeChanged(node);  // it no longer names a definition
            }
            // The emptied node itself stays, disabled, so that saving with disabled nodes omitted
            // passes over it.
            DisableSubtree(node);
        } else if (DataTree->GetNodeLevel(node) == 1) {
            if (data && data->value) {
                data->value->bytes.clear();
                DataTree->NodeChanged(node);  // it no longer names a definition
            }
            DisableSubtree(node);
        } else {
            DataTree->DeleteNode(node);
        }
    }
    // The parent is folded and unfolded again inside one update, so it ends expanded as it was.
    if (parent && parent->Expanded()) {
        TUpdateScope update(DataTree);
        DataTree->SetExpanded(parent, false);
        DataTree->SetExpanded(parent, true);
    }
}

// ---- Writing ----

namespace {

// A level-0 node of a parameter set is a group and is written as its items; a top-level item
// that holds value bytes of its own is written as itself, so that it is not lost.
bool IsGroupLevel(const TNodeTree* tree, const TTreeNode* node, TDocumentMode mode) {
    return mode == TDocumentMode::Parameters && node->Parent() == tree->Root() &&
           !(node->Data() && node->Data()->value && node->Data()->value->HasValue());
}

bool Skipped(const TTreeNode* node, TDisabledNodes disabled) {
    // A null node counts as skipped, so writing the focused item writes nothing when no node has
    // the focus.
    return !node || (node->Disabled() && disabled == TDisabledNodes::Omitted);
}

}  // namespace

// Fills the stream from the start and asks before an empty result is accepted. Any answer but OK
// ends the command through Abort, with Cancel as the default button.
void TKorvelForm::SaveDocumentStream(MemoryStream& stream, TSelection type) {
    stream.Clear();
    progressPercent_ = -1;
    // A long save moves the gauge by the bytes written of all the document takes.
    uint64_t total = 0;
    // For the focused item the total stays 0, which switches progress off in the sink below. For
    // ticked items it is still the size of the whole document, so the gauge can stop short of 100.
    if (type != TSelection::Focused) {
        for (TTreeNode* node = vstTagTree.GetFirst(); node; node = node->NextSibling()) {
            total += GetEncodedSize(&vstTagTree, node, TDisabledNodes::Omitted);
        }
    }
    const TElementSink append = AppendTo(stream);
    WriteSelection(
        [&](std::span<const uint8_t> element) {
            // The element goes in before the report, so stream.Size() already includes it.
            append(element);
            if (total != 0) {
                ReportProgress(stream.Size(), total);
            }
        },
        type, TDisabledNodes::Omitted);
    if (stream.Size() == 0 &&
        UiServices().MessageBox(
            "Будут сохранены пустые данные.\nПродолжать?", TMessageKind::Warning,
            kButtonsOkCancel | DefaultButton(kButtonCancel)) != TDialogResult::Ok) {
        Abort();
    }
}

// Hands the selected items to the sink one encoded element at a time. For the focused item just
// that subtree is visited, otherwise every top-level node.
void TKorvelForm::WriteSelection(const TElementSink& sink, TSelection type,
                                 TDisabledNodes disabled) {
    if (type == TSelection::Focused) {
        WriteNodes(sink, vstTagTree.FocusedNode(), type, disabled);
        return;
    }
    for (TTreeNode* node = vstTagTree.GetFirst(); node; node = node->NextSibling()) {
        WriteNodes(sink, node, type, disabled);
    }
}

// Passes a node to the sink as one whole element, or goes on to its children if it is a group, has
// no value record or is not ticked in a ticked selection.
void TKorvelForm::WriteNodes(const TElementSink& sink, TTreeNode* node, TSelection type,
                             TDisabledNodes disabled) {
    if (Skipped(node, disabled)) {
        return;
    }
    bool group = IsGroupLevel(&vstTagTree, node, DocumentMode);
    // A ticked node is written with all its content, whatever the state of the boxes below it. A
    // partly ticked one is not Checked, so only its ticked descendants are written, without the
    // node's own tag around them.
    bool ticked = node->CheckState() == TCheckState::Checked;
    if (!group && node->Data() && node->Data()->value && (type != TSelection::Ticked || ticked)) {
        std::vector<uint8_t> bytes;
        // The size follows the same rules as the encoding, so the buffer is allocated once.
        bytes.reserve(GetEncodedSize(&vstTagTree, node, disabled));
        EncodeSubtree(&vstTagTree, bytes, node, disabled);
        if (!bytes.empty()) {
            sink(bytes);
        }
        return;
    }
    // A node added under a node while writing would be lost here: writing never changes the tree.
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        WriteNodes(sink, node->Child(i), type, disabled);
    }
}

// Appends a node in one of three ways: a primitive item as its bytes, a constructed item around
// its encoded children, and a group or a node without a value as its children alone.
// GetEncodedSize makes the same choices and must change together with this.
void TKorvelForm::EncodeSubtree(TNodeTree* tree, std::vector<uint8_t>& out, TTreeNode* node,
                                TDisabledNodes disabled) const {
    if (Skipped(node, disabled)) {
        return;
    }
    const TvstNodeData* data = node->Data();
    bool group = IsGroupLevel(tree, node, DocumentMode);
    if (!group && data && data->value && !TlvIsConstructed(data->tag)) {
        const TValueBytes& bytes = data->value->bytes;
        AppendItem(out, data->tag, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return;
    }
    if (!group && data && data->value) {
        // Each constructed item encodes its content into a buffer of its own.
        std::vector<uint8_t> content;
        for (size_t i = 0; i < node->ChildCount(); ++i) {
            EncodeSubtree(tree, content, node->Child(i), disabled);
        }
        // The length stands before the content, so the item can be written only once all children
        // are encoded. A constructed item without written children still appears, with length 0.
        AppendItem(out, data->tag, content.data(), static_cast<uint32_t>(content.size()));
        return;
    }
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        EncodeSubtree(tree, out, node->Child(i), disabled);
    }
}

// Returns the number of bytes EncodeSubtree would add, without encoding. A primitive item of 8
// bytes inside an item with a one-byte tag and a one-byte length gives 1 + 1 + 8 = 10.
uint32_t TKorvelForm::GetEncodedSize(TNodeTree* tree, TTreeNode* node,
                                     TDisabledNodes disabled) const {
    if (Skipped(node, disabled)) {
        return 0;
    }
    const TvstNodeData* data = node->Data();
    bool group = IsGroupLevel(tree, node, DocumentMode);
    if (!group && data && data->value && !TlvIsConstructed(data->tag)) {
        return ItemSize(data->tag, data->value->bytes.size());
    }
    // Summed in 64 bits so that a total beyond 32 bits is noticed and refused instead of wrapping
    // to a small size.
    uint64_t content = 0;
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        content += GetEncodedSize(tree, node->Child(i), disabled);
    }
    if (!group && data && data->value) {
        return ItemSize(data->tag, content);
    }
    // A group adds no header and so does not pass through ItemSize; its sum needs a limit check of
    // its own before the cast.
    if (content > UINT32_MAX) {
        throw EPlainException("Ошибка записи элемента " + UpperHex(NodeTag(node)));
    }
    return static_cast<uint32_t>(content);
}
