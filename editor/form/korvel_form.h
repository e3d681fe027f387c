// The main window's state and logic without any window: the structure tree and the data tree, the
// document mode, the description (its lookups forwarded to TDescription), the meta-description
// builder, the document loader and serialiser, the file commands and the shell. The window layer
// shows and owns one instance and is reached only through its view (IMainView). Each dialog is a
// class of its own in its own files (logic in editor/form/, widgets in editor/qt/); the form holds
// no dialog's state, only what several commands share.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "core/tlv_codec.h"
#include "editor/form/add_item_form.h"
#include "editor/model/description.h"
#include "editor/device/device_window.h"
#include "editor/model/document_codes.h"
#include "editor/model/element_sink.h"
#include "editor/model/load_report.h"
#include "editor/form/main_view.h"
#include "editor/files/mem_ini_file.h"
#include "editor/model/node_tree.h"
#include "editor/device/terminal_transfer.h"
#include "editor/model/ui_services.h"
#include "editor/model/value_rules.h"
#include "editor/form/wizard_walk.h"

namespace tinyxml2 {
class XMLDocument;
}

// Where a dragged node is dropped, relative to the node under the mouse.
enum class TDropMode { Nowhere, Above, OnNode, Below };

class TKorvelForm final : public IDeviceWindow, public IAddItemHost {
  public:
    TKorvelForm();
    ~TKorvelForm();
    TKorvelForm(const TKorvelForm&) = delete;
    TKorvelForm& operator=(const TKorvelForm&) = delete;

    // ---- Shared state (read by most units) ----
    // The main window; without one, the window's part of every command does nothing.
    IMainView* View = nullptr;
    TNodeTree vstStrucTree;  // the description ("Структура")
    TNodeTree vstTagTree;    // the document ("Данные")
    TNodeTree* StructureTree = &vstStrucTree;
    TNodeTree* DataTree = &vstTagTree;
    TDocumentMode DocumentMode = TDocumentMode::None;
    uint8_t StructureLoaded = 0;
    uint8_t Busy = 0;
    uint8_t ExpertMode = 0;
    TvstNodeData RootData;  // stands for the data tree's invisible root
    TMemIniFile Settings;   // SETTINGS.INI
    bool DocumentModified = false;
    bool DocumentUntitled = false;
    bool ShowTags = false;        // the tag display action is ticked
    bool SelectionMode = false;   // the selection-mode action is ticked
    TDescription Description{StructureTree};  // the lookups of the structure tree
    TValueRules EditForm{Description};        // the value rules the value editor shows

    // ---- Description model ----
    // The parameter description beside the executable (base name + ".tli").
    std::string DescriptionPath;
    void LoadDescription(TDocumentMode mode);
    void LoadStructure(TNodeTree* tree, std::span<const uint8_t> stream);
    void InitRootData();
    TTreeNode* FindChildByTag(const TNodeTree* tree, TTreeNode* parent, uint32_t tag) const;
    TTreeNode* FindDefinition(const TNodeTree* tree, TTreeNode* parent, uint32_t id,
                              uint32_t tag) const;
    TTreeNode* FindTypeDefinition(uint32_t tag) const {
        return Description.FindTypeDefinition(tag);
    }
    uint16_t GetElementFlags(TTreeNode* element) const;
    uint16_t GetInheritedFlags(TTreeNode* element) const;
    uint16_t GetChildFlags(TTreeNode* element) const;
    uint16_t ComputeNodeFlags(TTreeNode* node) const;
    bool HasChildFlag(TTreeNode* element, uint16_t mask) const;
    // The identifiers of the element's caption parts (FF8007 children marked CAPTION), in order.
    const std::vector<uint32_t>& CaptionParts(TTreeNode* element) const;
    std::string vstStrucTreeGetText(TTreeNode* node, int column) const;

    // ---- Built-in meta-description ----
    void BuildStructureFromIni(TNodeTree* tree, const TMemIniFile& ini);
    void AddElementDefinition(TNodeTree* tree, const std::string& section, const TMemIniFile& ini,
                              TTreeNode* parent);
    void AddChildElements(TNodeTree* tree, TTreeNode* parent, const std::string& parentSection,
                          const std::string& key, const TMemIniFile& ini);
    static std::string FlagsToText(uint16_t flags);

    // ---- Parameter document ----
    void LoadDocumentStream(TDocumentKind kind, std::span<const uint8_t> stream, TMergeMode merge);
    void LoadDocumentStream(TDocumentKind kind, const MemoryStream& stream, TMergeMode merge) {
        LoadDocumentStream(kind, std::span<const uint8_t>(stream.Bytes()), merge);
    }
    void LoadTlvLevel(TTreeNode* element, TTreeNode* parent, std::span<const uint8_t> level);
    bool SameIdentity(TTreeNode* a, TTreeNode* b) const;
    void CollectIdentity(TTreeNode* node, std::vector<uint8_t>& out) const;
    void RemoveReplacedSiblings(TTreeNode* node);
    void UpdateNodeCaption(TTreeNode* node, bool hideEmpty, bool checkHiding) override;
    int CountDataLeaves(TTreeNode* node) const;
    void DisableSubtree(TTreeNode* node);
    void SetupSelectionChecks(TTreeNode* first, uint8_t flags);
    void RemoveNode(TTreeNode* node, bool blank);
    // The selection without disabled nodes, for files and the clipboard.
    void SaveDocumentStream(MemoryStream& stream, TSelection type);
    // The focused node, or every top-level node, written by the selection's rule.
    void WriteSelection(const TElementSink& sink, TSelection type, TDisabledNodes disabled);
    void WriteNodes(const TElementSink& sink, TTreeNode* node, TSelection type,
                    TDisabledNodes disabled);
    void EncodeSubtree(TNodeTree* tree, std::vector<uint8_t>& out, TTreeNode* node,
                       TDisabledNodes disabled) const;
    uint32_t GetEncodedSize(TNodeTree* tree, TTreeNode* node, TDisabledNodes disabled) const;
    TValueRecord* GetNodeValue(TTreeNode* node) const;
    bool IsUpperLevelNode(TTreeNode* node) const;
    TTreeNode* FindTopElement(TTreeNode* node) const;
    std::string vstTagTreeGetText(TTreeNode* node, int column) const;
    int vstTagTreeCompareNodes(const TTreeNode* node1, const TTreeNode* node2, int column) const;
    int vstTagTreeGetImageIndex(const TNodeTree* tree, TTreeNode* node, int column) const;
    // Deeper nesting than this ends a load with an error.
    static constexpr int kMaxLoadDepth = 64;
    // Children a parent may have before a load looks their identities up in an index.
    static constexpr size_t kUnindexedChildren = 32;
    // What the last LoadDocumentStream met in its stream. A damaged stream from which no item
    // loaded raises ENothingReadable and leaves the document as it was.
    TLoadReport LastLoad;

    // ---- Parameter files ----
    // The open dialog; its file name is the document's file name.
    TFileDialog odFile;
    // The save dialog; its filter index is the file type Save writes again.
    TFileDialog sdFile{"Сохранить как...", "Настроечные файлы|*.tlv", 1, "", ""};
    // The application object's tag, the process exit code: 0 after every completed save.
    int ApplicationTag = 0;
    std::string ApplicationTitle = "Настройка терминалов";
    // Fills the stream with the file's content as binary TLV; the kind (description or
    // parameter set).
    TDocumentKind ReadDocumentFile(const std::string& path, MemoryStream& stream);
    // A parsed legacy XML document into the stream as binary TLV: a parameter set.
    TDocumentKind ReadLegacyXmlDocument(const tinyxml2::XMLDocument& document,
                                        MemoryStream& stream);
    void OpenDocumentFile(const std::string& path, TMergeMode merge);
    // After an interactive open: items left out go to the status line; damage is shown in a box
    // and an opened (not merged) document becomes untitled, so Save asks for a name.
    void ReportLoadProblems(const std::string& path, TMergeMode merge);
    // type: the save dialog's filter index.
    void SaveDocumentFile(const std::string& path, int type);
    static std::string GetFilterExtension(const TFileDialog* dialog);
    // For FileOpenAction (append false) and FileAppendAction (append true).
    void FileOpenActionExecute(bool append);
    // True when a file was written (false when cancelled).
    bool FileSaveAsActionExecute();
    void FileSaveActionExecute();
    // ---- end of Parameter files ----

    // ---- The main window's part (forwarded to View; nothing without one) ----
    void ShowProgress(const std::string& text) override;
    void SetProgress(int percent);  // 0 to 100
    void HideProgress() override;
    // Paints the progress label; takes no user input.
    void ProcessPaintMessages();
    void SetCaption(const std::string& caption);
    void ShowStatus(const std::string& text);
    // The caption: application title + " - [" + the document's file name + "]"; a document
    // without a name shows kNoFileName in its place.
    void UpdateCaption();
    // The document is no file (a new set, a set read from the terminal, what a damaged file
    // gave): the caption names none, and Save As proposes no earlier name to write over.
    void ForgetFileName();
    static constexpr const char* kNoFileName = "без имени";
    void CloseWindow();
    void SetWaitCursor(bool on) override;
    bool EditItem(TValueRecord* item, TValueRecord* parent, bool canChange) override;
    void ShowWizard(TWizardWalk& walk);
    void SetClipboardData(const std::string& format, std::span<const uint8_t> bytes);
    bool GetClipboardData(const std::string& format, std::vector<uint8_t>& bytes);
    bool HasClipboardFormat(const std::string& format);
    // The element chooser, modal; true when closed with OK.
    bool ChooseElement(TAddItemForm& chooser) override;
    // ---- end of the main window's part ----

    // ---- Main window shell ----
    std::string ResourcePath;    // PIECES/ERRMSG.TLV beside the executable
    MemoryStream ResourceBytes;  // its whole content; empty when missing or unreadable
    std::string SettingsPath;    // SETTINGS.INI beside the executable
    // The remembered answer of the save question.
    TSaveAnswer ModalResult = TSaveAnswer::None;
    bool Speed9600 = false;  // the speed menu's items are ticked
    bool Speed115200 = false;
    bool TlvFormatRegistered = false;  // the clipboard formats "TLV Data" and "TLI Data"
    bool TliFormatRegistered = false;
    std::vector<std::string> CommandLine;  // the program's arguments, its own name first
    // The start-up state: settings and resource paths in the directory, the command line kept.
    void FormCreate(const std::string& directory, std::vector<std::string> commandLine);
    void InitTLVResource();
    void FreeTLVResource();
    int FindResourceText(uint32_t code, uint32_t tag, void* destination, uint32_t* length) const;
    std::string GetErrorText(int code) const;
    std::string GetErrorHint(int code) const;
    void ReadSettingText(const std::string& section, const std::string& key,
                         const std::string& defaultText, char* destination, size_t capacity) const;
    // The save question before Open, New, reading from the terminal and closing; a Cancel ends
    // the command silently.
    void QuerySaveChanges();
    std::string PortCaption() const;
    void COM11Click();
    void SpeedItemClick(int speed);
    void ShowTagsActionExecute();
    // SETTINGS.INI written back whole; false when that failed (the old file is kept).
    bool WriteSettings() const;
    void ObeyCommandLine();
    // A batch step's load: damage refuses the run; items left out refuse it when the result
    // would replace the file read (target), else they are a warning.
    void CheckBatchLoad(const std::string& path, bool replacesSource, const std::string& target);
    // A batch save; the unattended No to the empty-data question is an error saying so.
    void SaveInBatch(const std::string& path, int type);
    // The busy state, then the window applies it to every action at once.
    void SetBusy(uint8_t on) override;
    // ---- end of Main window shell ----

    // ---- Terminal transfer ----
    // Loads into the terminal: the focused element (itemLoad), else the ticked elements in
    // selection mode, else the whole set.
    void FileLoadActionExecute(bool itemLoad);
    // Reads the terminal's parameters into a new, untitled document.
    void LoadFromTermActionExecute();
    // Switches selection mode: check boxes on the first two levels of the data tree.
    void FilterLoadActionExecute();
    // A read-back longer than this ends with the read error (tests set it lower).
    size_t ReadBackLimit = kMaxReadBackBytes;
    // ---- end of Terminal transfer ----

    // ---- Editing commands ----
    // Each works on the data tree's focused node; a refusal throws its message, a cancel the
    // silent abort, and either leaves the document as it was.
    void ItemDeleteActionExecute();
    void ItemEditActionExecute();
    void ItemNewActionExecute();
    void ItemNewChildActionExecute();
    // Adds an item under the parent (the data tree's root for the top level) through the chooser.
    void InsertNewItem(TTreeNode* parent);
    // The items of the focused node, or the ticked ones in selection mode, to the clipboard; the
    // clipboard's items merged into the document.
    void ClipCopyActionExecute();
    void ClipPasteActionExecute();
    // "TLI Data" in description editing, "TLV Data" in parameter editing, "" with no document.
    std::string ClipboardFormat() const;
    void vstTagTreeFocusChanged(TTreeNode* node);
    // Drag and drop in description editing: a drag takes the focused node; false refuses it.
    bool vstTagTreeStartDrag();
    bool vstTagTreeDragAllowed(TTreeNode* node) const;
    // fromDataTree: the drag started in the data tree itself.
    bool vstTagTreeDragOver(bool fromDataTree, TTreeNode* target, TDropMode mode) const;
    // True when the source moved.
    bool vstTagTreeDragDrop(TTreeNode* target, TDropMode mode);
    void vstTagTreeEndDrag();
    TTreeNode* DragSource = nullptr;
    // The value editor's hooks: the named types or tags of a description field, and the
    // identifier of a structure element chosen among the tag definitions.
    void FillTypeList(TValueRules& editor, TValueRecord* item, std::vector<TValueLine>& list,
                      TValueRecord* parent);
    void SetIdentifierLimits(TValueRules& editor, TValueRecord* item, ValueSettings& settings,
                             TValueRecord* parent);
    // The chooser's hook: a structure element of a constructed tag may nest another one.
    void OfferGenericItem(TAddItemForm& chooser, TTreeNode* parent, bool& show,
                          std::vector<TAddItemEntry>& entries);
    // ---- end of Editing commands ----

    // ---- New-document wizard ----
    // The executable's directory (SETTINGS.INI's); the wizard's LOCATION is relative to it.
    std::string ProgramDirectory;
    // New: the save question, the wizard, then its fragment files joined in the order chosen
    // and loaded as a new, untitled, modified parameter set. Every file is read before the
    // document is touched: one that cannot be read leaves the document as it was. Damage is
    // reported with the fragment it begins in, after loading what could be read.
    void FileNewActionExecute();
    // The paths of the wizard's result list: [WIZARD] LOCATION beside the executable, or the
    // current directory when it is empty.
    std::vector<std::string> FragmentPaths(const TWizardWalk& walk) const;
    // ---- end of New-document wizard ----

  private:
    // The chooser's view of the form.
    TNodeTree& DocumentTree() override { return *DataTree; }
    TvstNodeData& DocumentRoot() override { return RootData; }
    bool InExpertMode() const override { return ExpertMode != 0; }
    TValueRules& ItemValueRules() override { return EditForm; }

    void LoadDocumentInto(std::span<const uint8_t> stream, TMergeMode merge);
    void NoteLeftOut(uint32_t tag);
    void NoteUnreadBytes(std::span<const uint8_t> level, const std::vector<TlvItem>& items);
    // The gauge at done of total (bytes read or written) while the progress shows, moved only
    // when its percent changes.
    void ReportProgress(uint64_t done, uint64_t total);
    std::string IdentityKey(TTreeNode* node) const;

    int progressPercent_ = -1;
    bool progressShown_ = false;  // loads and saves move the gauge only while it shows
    int loadDepth_ = 0;
    // A paste merges without collapsing the tree the user is looking at.
    bool keepExpansion_ = false;
    const uint8_t* loadBase_ = nullptr;  // the first byte of the stream being loaded
    uint64_t loadGeneration_ = 0;
    // The items' captions during a load, one copy of each.
    TNodeTextPool loadTexts_;
    // SETTINGS.INI was refused at the start (no regular file, or too large): never written.
    bool settingsRefused_ = false;
    // Level-0 nodes that gained items through grouping since their identity key was taken.
    std::vector<TTreeNode*> staleRootKeys_;
};
