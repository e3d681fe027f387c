// The main window: shows and owns the editor's model (TKorvelForm), its menus, tool bar and
// actions, the two trees, the progress display and the expert-mode panel.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTreeView>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/form/action_rules.h"
#include "editor/form/korvel_form.h"
#include "editor/form/main_view.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QTabWidget;
class TEditForm;
class TTreeModel;

// The free area of the panel beside the data tree; a right double click there with Ctrl and
// Shift held toggles the expert mode.
class TTreeControlsPanel : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    std::function<void()> onGesture;
    // The keys held now (not the event's state).
    std::function<Qt::KeyboardModifiers()> keyState;

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The data tree: Enter runs the edit command and then opens or closes the node. Nodes move by
// drag and drop inside the tree (move only): a drag starts when onStartDrag agrees, each place
// under the mouse is offered to onDragOver and the drop is made by onDrop.
class TDataTreeView : public QTreeView {
    Q_OBJECT
  public:
    using QTreeView::QTreeView;
    std::function<void()> onEnter;
    std::function<bool()> onStartDrag;
    std::function<void()> onEndDrag;
    std::function<bool(const QModelIndex& target, TDropMode mode)> onDragOver;
    std::function<void(const QModelIndex& target, TDropMode mode)> onDrop;
    // Where a drop at the point goes: above, on or below the node there, as the indicator shows.
    TDropMode DropModeAt(const QPoint& point, QModelIndex& target) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    bool OwnDrag(const QDropEvent* event) const;
    bool Accept(QDropEvent* event, QModelIndex& target, TDropMode& mode) const;
};

struct TStartOptions {
    std::string directory;        // where SETTINGS.INI and PIECES/ERRMSG.TLV are
    std::string descriptionPath;  // empty: the executable's name with ".tli"
    std::vector<std::string> commandLine;
};

class TKorvelMainWindow : public QMainWindow, public IMainView {
    Q_OBJECT
  public:
    explicit TKorvelMainWindow(TStartOptions options);
    ~TKorvelMainWindow() override;

    TKorvelForm& Form() { return form_; }
    QAction* Action(TActionId id) const { return actions_[static_cast<size_t>(id)]; }
    // The process exit code: the application object's tag.
    int ExitCode() const { return form_.ApplicationTag; }

    // The enabling rule applied to every action now.
    void UpdateActions();
    // Runs an action's command after checking its rule again.
    void RunAction(TActionId id);
    void SetExpertMode(bool on);
    void FormShow();
    bool FormShown() const { return shown_; }
    // The key loading dialog, modal.
    void KeyEnterActionExecute();
    // The serial-number dialog, modal; OK appends its list to Serial.txt in the working directory.
    void SerNumActionExecute();

    // ---- IMainView: what the logic asks of the window ----
    void ShowProgress(const std::string& text) override;
    void SetProgress(int percent) override;
    void HideProgress() override;
    void ProcessPaintMessages() override;
    void SetCaption(const std::string& caption) override;
    void ShowStatus(const std::string& text) override;
    void CloseWindow() override;
    void ApplyBusyState() override;
    void SetWaitCursor(bool on) override;
    bool EditItem(TValueRecord* item, TValueRecord* parent, bool canChange) override;
    void ShowWizard(TWizardWalk& walk) override;
    void SetClipboardData(const std::string& format, std::span<const uint8_t> bytes) override;
    bool GetClipboardData(const std::string& format, std::vector<uint8_t>& bytes) override;
    bool HasClipboardFormat(const std::string& format) override;
    bool ChooseElement(TAddItemForm& chooser) override;
    // The element chooser's window while it is shown (tests drive it), else null.
    QDialog* ActiveChooser() const { return chooser_; }

    QMenu* ParametersMenu = nullptr;
    QMenu* ServiceMenu = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* COM11 = nullptr;
    QAction* miSpeed9600 = nullptr;
    QAction* miSpeed115200 = nullptr;
    QAction* N12 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* tsStructure = nullptr;
    QWidget* tsData = nullptr;
    QTreeView* vstStrucTree = nullptr;
    TDataTreeView* vstTagTree = nullptr;
    TTreeControlsPanel* TreeControlsPanel = nullptr;
    QLabel* lbAction = nullptr;
    QProgressBar* CGauge = nullptr;
    // Since the gauge was last painted: a large load moves it a hundred times in a second.
    QElapsedTimer gaugePainted_;
    QCheckBox* FilterLoadBox = nullptr;
    QCheckBox* ShowTagsBox = nullptr;
    // The value editor, from the first showing to the close.
    std::unique_ptr<TEditForm> EditForm;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateActions();
    void FitToolBarOnScreen();
    void CreateMenus();
    void CreatePages();
    void Execute(TActionId id);
    void FormDestroy();
    void SyncTreeView(QTreeView* view, TTreeModel* model, TNodeTree& tree);
    void ClipboardChanged();
    // The editing commands: the view follows the tree's focus, a paste keeps the scroll.
    void RunEditingCommand(TActionId id);
    void ShowFocusedNode();
    // The commands after which the keys work on the data tree: the document's and the editing
    // ones. The tree takes the focus with its focused node current and in view.
    static bool TakesDataTreeFocus(TActionId id);
    void FocusDataTree();
    void SetupDragAndDrop();

    TKorvelForm form_;
    std::unique_ptr<TTreeModel> structureModel_;
    std::unique_ptr<TTreeModel> dataModel_;
    std::array<QAction*, kActionCount> actions_{};
    bool shown_ = false;
    bool closePending_ = false;
    int commandDepth_ = 0;  // commands under way in RunAction
    bool destroyed_ = false;
    bool tlvOnClipboard_ = false;
    bool tliOnClipboard_ = false;
    bool waitCursor_ = false;
    QDialog* chooser_ = nullptr;
    QBoxLayout* toolBarRow_ = nullptr;  // the tool bar and the progress display beside it
};
