/*
 * Builds the application's main window around form_, which holds the document, the settings and
 * the commands. Menu items, shortcuts, buttons and check boxes trigger shared QAction objects,
 * which lead to RunAction; it tests the enabling rule, and Execute hands the command to form_ or
 * opens a dialog. The form answers through its View pointer with progress, status, cursor and
 * clipboard calls. Expansion and focus go from the views to the node trees by signals, and come
 * back after a model reload. Start-up has two stages, the constructor and the FormShow queued by
 * the first show; a close asked for while the form is busy is put off through closePending_.
 */
#include "editor/qt/main_window.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "editor/form/add_item_form.h"
#include "editor/files/file_association.h"
#include "editor/form/main_window_shell.h"
#include "editor/form/progress_texts.h"
#include "editor/qt/about_dialog.h"
#include "editor/qt/add_item_dialog.h"
#include "editor/qt/edit_form.h"
#include "editor/qt/error_display.h"
#include "editor/qt/form_tree_source.h"
#include "editor/qt/key_form.h"
#include "editor/qt/menu_mnemonics.h"
#include "editor/qt/no_current_row.h"
#include "editor/qt/qt_text.h"
#include "editor/qt/run_mode.h"
#include "editor/qt/sernum_form.h"
#include "editor/qt/tree_model.h"
#include "editor/qt/view_form.h"
#include "editor/qt/wizard_form.h"
#include "editor/qt/x_selection_reader.h"
#include "editor/model/ui_services.h"

namespace {

constexpr int kColumnWidth = 300;
constexpr int kNodeHeight = 24;
// The shortest time between two paints of a moving gauge: a load that steps it 100 times in 250 ms
// paints it about 6 times instead of 100.
constexpr qint64 kGaugePeriodMs = 40;
// ClipboardChanged looks for these two names among the clipboard's formats, and the results feed
// the enabling rule.
const char kTlvFormat[] = "TLV Data";
const char kTliFormat[] = "TLI Data";
// How long a copy waits for the other formats of another program's clipboard, all together.
constexpr std::chrono::milliseconds kOtherClipboardFormatsTime{500};

// Gives each row the same height, whatever its font or contents. NewTreeView relies on this when
// it tells the view that its rows are uniform.
class TNodeHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kNodeHeight);
        return size;
    }
};

// Applies the settings common to both trees. It returns the pointer it was given, which is why
// CreatePages may cast the result back to TDataTreeView.
QTreeView* NewTreeView(QTreeView* view, QWidget* parent) {
    view->setParent(parent);
    // With uniform heights the view measures one row and uses that for the rest, which keeps the
    // layout of a large set cheap. It holds because the delegate set next returns 24 for each
    // index.
    view->setUniformRowHeights(true);
    view->setItemDelegate(new TNodeHeightDelegate(view));
    // This policy makes the view emit customContextMenuRequested, to which CreateMenus ties the
    // popup menu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->header()->setStretchLastSection(true);
    KeepNoCurrentRowOnFocus(view);
    return view;
}

constexpr size_t kWalkAhead = 8;

// The tree's expanded nodes expanded in the view, collapsed ancestors or not: the view keeps
// them for when their rows show. No row below a hidden node is shown, so hidden subtrees are
// left out; the walk reads the child lists directly, as it visits every node of a large set.
void ShowExpansion(QTreeView* view, TTreeModel& model, const TNodeTree& tree) {
    // A depth-first walk with its own stack, so a deep tree costs no call depth. Each entry holds
    // a parent and the position of its next child; the root itself is not expanded, as it is only
    // the starting parent.
    std::vector<std::pair<const TTreeNode*, size_t>> path{{tree.Root(), 0}};
    while (!path.empty()) {
        auto& [parent, next] = path.back();
        if (next == parent->ChildCount()) {
            path.pop_back();
            continue;
        }
        // The nodes of a large set lie all over memory: the next ones are fetched ahead.
        if (next + kWalkAhead < parent->ChildCount()) {
            // The condition keeps the position inside the child list: with 20 children the last
            // fetch is made at next = 11, for child 19.
            __builtin_prefetch(parent->Child(next + kWalkAhead));
        }
        // The position moves on before anything is pushed. The emplace_back below can move the
        // vector's storage and leave parent and next dangling, so neither may be used after it.
        TTreeNode* node = parent->Child(next++);
        if (!node->Visible()) {
            continue;
        }
        if (node->Expanded()) {
            // The view emits expanded for this, and the handler from SyncTreeView writes back the
            // value that the tree already has.
            view->setExpanded(model.IndexOf(node), true);
        }
        // Collapsed nodes are entered as well, so an expanded grandchild is already open when its
        // parent is opened later.
        if (node->HasChildren()) {
            path.emplace_back(node, 0);
        }
    }
}

}  // namespace

// A double click of the right button with Ctrl and Shift held calls onGesture, which CreatePages
// sets to switch expert mode. Such a click ends here; other double clicks go to QWidget.
void TTreeControlsPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The fallback asks the window system for the keys held right now, not for those recorded with
    // the last event. A keyState hook, where set, takes its place.
    const Qt::KeyboardModifiers keys =
        keyState ? keyState() : QGuiApplication::queryKeyboardModifiers();
    if (event->button() == Qt::RightButton && (keys & Qt::ControlModifier) &&
        (keys & Qt::ShiftModifier) && onGesture) {
        onGesture();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

// While onEnter is set, Return and the keypad's Enter do not reach QTreeView, so its own handling
// of these keys does not run beside the hook.
void TDataTreeView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter) {
        onEnter();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// ---- Drag and drop in the data tree ----

TDropMode TDataTreeView::DropModeAt(const QPoint& point, QModelIndex& target) const {
    const QModelIndex index = indexAt(point);
    // The node belongs to the whole row, so a hit in the second column is turned into the first.
    // Off the rows this gives an invalid index, which goes with Nowhere.
    target = index.siblingAtColumn(0);
    if (!index.isValid()) {
        return TDropMode::Nowhere;
    }
    // The same bands as the view's drop indicator: a margin at the top and the bottom of a row,
    // the middle "on" the node where the node takes drops.
    const QRect rect = visualRect(index);
    // For a row 24 pixels high 24 / 5.5 is 4.36, so the margin is 4: pixels 0 to 3 mean Above, 20
    // to 23 Below and the 16 between them OnNode. The bounds keep very low and very high rows
    // usable.
    const int margin = qBound(2, qRound(qreal(rect.height()) / 5.5), 12);
    if (point.y() - rect.top() < margin) {
        return TDropMode::Above;
    }
    if (rect.bottom() - point.y() < margin) {
        return TDropMode::Below;
    }
    // A node that takes no drops has no middle band, so its row is split in two: in the 24-pixel
    // row the centre is pixel 11, so 4 to 10 join Above and 11 to 19 join Below.
    if ((model()->flags(target) & Qt::ItemIsDropEnabled) == 0) {
        return point.y() < rect.center().y() ? TDropMode::Above : TDropMode::Below;
    }
    return TDropMode::OnNode;
}

// The onStartDrag hook must agree before a drag begins. After a refusal onEndDrag is not called,
// so the two hooks run as a pair for drags that did start.
void TDataTreeView::startDrag(Qt::DropActions) {
    if (!onStartDrag || !onStartDrag()) {
        return;
    }
    const QModelIndex index = currentIndex().siblingAtColumn(0);
    // The drag object must be on the heap: Qt deletes it itself once the drag is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(model()->mimeData({index}));
    drag->setPixmap(viewport()->grab(visualRect(index)));
    // Returns when the button has been released or the drag cancelled, so onEndDrag below runs
    // after dropEvent and also after a drag that ended nowhere.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    if (onEndDrag) {
        onEndDrag();
    }
}

// Only a drag of this tree's nodes carries their format; the form holds its source node for as
// long as the drag lasts.
bool TDataTreeView::OwnDrag(const QDropEvent* event) const {
    // The first type the model lists is taken as the mark of its nodes. A model without types
    // recognises no drag as its own.
    const QStringList formats = model()->mimeTypes();
    return event->mimeData() != nullptr && !formats.isEmpty() &&
           event->mimeData()->hasFormat(formats.first());
}

// The shared test of move and drop. Target and mode are filled in before anything can fail;
// onDragOver is asked only about this tree's own drags.
bool TDataTreeView::Accept(QDropEvent* event, QModelIndex& target, TDropMode& mode) const {
    mode = DropModeAt(event->position().toPoint(), target);
    return OwnDrag(event) && onDragOver && onDragOver(target, mode);
}

void TDataTreeView::dragEnterEvent(QDragEnterEvent* event) {
    // The base class goes first for its drag state; whatever it decided about the event is then
    // replaced by the OwnDrag test. Positions are not judged yet, that is left to the move events.
    QTreeView::dragEnterEvent(event);
    if (OwnDrag(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TDataTreeView::dragMoveEvent(QDragMoveEvent* event) {
    // The base class does the automatic scrolling and places the drop indicator. Its verdict is
    // overridden below, since which places are allowed is for onDragOver to say.
    QTreeView::dragMoveEvent(event);
    QModelIndex target;
    TDropMode mode = TDropMode::Nowhere;
    if (Accept(event, target, mode)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Does not call QTreeView::dropEvent, which would have the model move the rows itself; here the
// change goes through onDrop. The position is tested again, so a drop obeys the same rule as the
// last move.
void TDataTreeView::dropEvent(QDropEvent* event) {
    QModelIndex target;
    TDropMode mode = TDropMode::Nowhere;
    if (Accept(event, target, mode) && onDrop) {
        onDrop(target, mode);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // Because the base handler is skipped, its closing steps are done here: stop the scrolling
    // timer, leave the dragging state and repaint, which removes the drop indicator. They are
    // needed after a refused drop too.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

TKorvelMainWindow::TKorvelMainWindow(TStartOptions options) {
    setObjectName("KorvelForm");
    // FormCreate: the model's start-up state and settings first, then the window shows them.
    form_.FormCreate(options.directory, std::move(options.commandLine));
    // Overrides the path after FormCreate and before the queued FormShow loads the description.
    if (!options.descriptionPath.empty()) {
        form_.DescriptionPath = options.descriptionPath;
    }
    // The order matters: pages and menus both look up finished actions, and CreateMenus connects
    // the popup menu to the tree views that CreatePages makes.
    CreateActions();
    CreatePages();
    CreateMenus();
    // Set once the widgets exist, because calls through View use the label, the gauge and the
    // pages without testing for null.
    form_.View = this;
    Action(TActionId::ShowTags)->setChecked(form_.ShowTags);
    miSpeed9600->setChecked(form_.Speed9600);
    miSpeed115200->setChecked(form_.Speed115200);
    COM11->setText(Q(form_.PortCaption()));
    SetExpertMode(false);
    setWindowTitle(Q(form_.ApplicationTitle));
    // Custom clipboard formats need no registration here: any MIME name can be offered.
    form_.TlvFormatRegistered = true;
    form_.TliFormatRegistered = true;
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            &TKorvelMainWindow::ClipboardChanged);
    // No signal comes for what was on the clipboard before the start, so the two flags are read
    // once by hand.
    ClipboardChanged();
    resize(760, 560);
    // The enabling rule runs whenever the application goes idle.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TKorvelMainWindow::UpdateActions);
    UpdateActions();
}

// The models are members and would be destroyed before the QWidget base deletes its children, so
// both views are deleted by hand here. FormDestroy does nothing if closing has already run it;
// this call serves a window destroyed without a close.
TKorvelMainWindow::~TKorvelMainWindow() {
    FormDestroy();
    // The override cursor belongs to the application and would stay after the window is gone.
    SetWaitCursor(false);
    form_.View = nullptr;
    // The views go before the models they show.
    delete vstStrucTree;
    delete vstTagTree;
    vstStrucTree = nullptr;
    vstTagTree = nullptr;
}

void TKorvelMainWindow::FitToolBarOnScreen() {
    // The design size, widened until the whole tool bar shows (no "»") beside the widest text of
    // the progress display, within the screen.
    const int hiddenWidth = sizeHint().width();
    // The window must grow by as much as the row grows when the progress display appears. If the
    // window needs 700 with a row of 600, and the widest text makes the row 690, the width becomes
    // 700 + 690 - 600 = 790, more than the design's 760.
    const int hiddenRow = toolBarRow_->sizeHint().width();
    int widestRow = hiddenRow;
    const QString design = lbAction->text();
    // A layout gives hidden widgets no room, so both are shown while measuring.
    lbAction->show();
    CGauge->show();
    for (const char* text : kProgressTexts) {
        lbAction->setText(Q(text));
        // Makes the layout take in the new text at once; otherwise sizeHint could still answer for
        // the previous one.
        tsData->layout()->activate();
        widestRow = std::max(widestRow, toolBarRow_->sizeHint().width());
    }
    lbAction->hide();
    CGauge->hide();
    lbAction->setText(design);
    QSize size(760, 560);
    size.setWidth(std::max(size.width(), hiddenWidth + widestRow - hiddenRow));
    if (const QScreen* display = screen()) {
        const QRect room = display->availableGeometry();
        size = size.boundedTo(room.size());
    }
    resize(size);
}

// Builds one QAction per entry of kActions. Menus, tool bar and buttons share these objects, so
// caption, tick and enabled state are set in one place.
void TKorvelMainWindow::CreateActions() {
    for (const TActionInfo& info : kActions) {
        auto* action = new QAction(Q(info.caption), this);
        action->setObjectName(info.name);
        action->setStatusTip(Q(info.hint));
        // An entry with an empty hint shows its caption as the tool tip.
        action->setToolTip(Q(*info.hint ? info.hint : info.caption));
        QList<QKeySequence> keys;
        if (*info.shortcut) {
            keys << QKeySequence(Q(info.shortcut));
        }
        if (*info.shortcut2) {
            keys << QKeySequence(Q(info.shortcut2));
        }
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        if (info.id == TActionId::FilterLoad || info.id == TActionId::ShowTags) {
            action->setCheckable(true);
        }
        const TActionId id = info.id;
        // Menu, shortcut, button and check box all arrive here, so RunAction's test covers each
        // way of starting a command.
        connect(action, &QAction::triggered, this, [this, id] { RunAction(id); });
        // Shortcuts work while the menus are disabled only when the window holds the actions.
        addAction(action);
        // The enumeration value is the index, and Action(id) depends on it. UpdateActions takes an
        // empty first slot as the sign that the actions are not built yet.
        actions_[static_cast<size_t>(id)] = action;
    }
}

void TKorvelMainWindow::CreateMenus() {
    ParametersMenu = menuBar()->addMenu("Параметры");
    ParametersMenu->addAction(Action(TActionId::FileOpen));
    ParametersMenu->addAction(Action(TActionId::FileNew));
    ParametersMenu->addAction(Action(TActionId::FileSave));
    ParametersMenu->addAction(Action(TActionId::FileSaveAs));
    ParametersMenu->addSeparator();
    ParametersMenu->addAction(Action(TActionId::FileLoad));
    ParametersMenu->addSeparator();
    ParametersMenu->addAction(Action(TActionId::LoadFromTerm));
    ParametersMenu->addSeparator();
    ParametersMenu->addAction(Action(TActionId::Exit));
    menuBar()->addAction(Action(TActionId::KeyEnter));
    ServiceMenu = menuBar()->addMenu("Сервис");
    ServiceMenu->addAction(Action(TActionId::SerNum));
    ServiceMenu->addAction(Action(TActionId::ViewLog));
    ServiceMenu->addSeparator();
    COM11 = ServiceMenu->addAction("Порт: COM1");
    COM11->setObjectName("COM11");
    connect(COM11, &QAction::triggered, this, [this] {
        // The caption is read from the form again after the guarded call, so it shows the port now
        // in force whether or not the choice succeeded.
        RunGuarded([this] { form_.COM11Click(); });
        COM11->setText(Q(form_.PortCaption()));
    });
    QMenu* speed = ServiceMenu->addMenu("Скорость");
    speed->setObjectName("miCurrentSpeed");
    miSpeed9600 = speed->addAction("9600");
    miSpeed9600->setObjectName("miSpeed9600");
    miSpeed115200 = speed->addAction("115200");
    miSpeed115200->setObjectName("miSpeed115200");
    for (QAction* item : {miSpeed9600, miSpeed115200}) {
        item->setCheckable(true);
        const int rate = item == miSpeed9600 ? 9600 : 115200;
        // A checkable item flips its own tick when clicked: a click on the ticked 9600 would clear
        // it. Reading both flags back from the form shows the speed in use.
        connect(item, &QAction::triggered, this, [this, rate] {
            form_.SpeedItemClick(rate);
            miSpeed9600->setChecked(form_.Speed9600);
            miSpeed115200->setChecked(form_.Speed115200);
        });
    }
    ServiceMenu->addAction(Action(TActionId::ShowTags));
    ServiceMenu->addSeparator();
    N12 = ServiceMenu->addAction("О программе...");
    N12->setObjectName("N12");
    connect(N12, &QAction::triggered, this, [this] {
        TAboutForm about(this);
        about.exec();
    });

    PopupMenu = new QMenu(this);
    PopupMenu->addAction(Action(TActionId::ItemLoad));
    PopupMenu->addAction(Action(TActionId::ItemEdit));
    PopupMenu->addAction(Action(TActionId::ItemDelete));
    QMenu* add = PopupMenu->addMenu("Добавить");
    add->addAction(Action(TActionId::ItemNew));
    add->addAction(Action(TActionId::ItemNewChild));
    PopupMenu->addSeparator();
    PopupMenu->addAction(Action(TActionId::ClipCopy));
    PopupMenu->addAction(Action(TActionId::ClipPaste));
    for (QTreeView* view : {vstStrucTree, static_cast<QTreeView*>(vstTagTree)}) {
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            // While the form is busy no popup opens. Otherwise the enabling rule runs just before
            // the menu appears, because the idle run may be older than the click.
            if (!form_.Busy) {
                UpdateActions();
                // For a scrolling view the signal's position is relative to the viewport, not to
                // the whole widget with its header.
                PopupMenu->exec(view->viewport()->mapToGlobal(at));
            }
        });
    }
    // Done last, when the menus have their entries.
    AddMnemonics(menuBar());
    AddMnemonics(PopupMenu);
    // The first call creates the status bar, so it is already counted when showEvent measures the
    // window.
    statusBar();
}

void TKorvelMainWindow::CreatePages() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setTabPosition(QTabWidget::South);
    setCentralWidget(PageControl1);

    tsStructure = new QWidget;
    tsStructure->setObjectName("tsStructure");
    auto* structureLayout = new QVBoxLayout(tsStructure);
    vstStrucTree = NewTreeView(new QTreeView, tsStructure);
    vstStrucTree->setObjectName("vstStrucTree");
    structureLayout->addWidget(vstStrucTree);
    PageControl1->addTab(tsStructure, "Структура");

    tsData = new QWidget;
    tsData->setObjectName("tsData");
    auto* dataLayout = new QVBoxLayout(tsData);
    auto* top = new QHBoxLayout;
    auto* toolBar = new QToolBar(tsData);
    toolBar->setObjectName("ToolBar1");
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (TActionId id : {TActionId::FileNew, TActionId::FileOpen, TActionId::FileAppend,
                         TActionId::FileSave, TActionId::FileSaveAs}) {
        toolBar->addAction(Action(id));
    }
    toolBar->addSeparator();
    toolBar->addAction(Action(TActionId::FileLoad));
    toolBar->addAction(Action(TActionId::LoadFromTerm));
    toolBar->addSeparator();
    toolBar->addAction(Action(TActionId::KeyEnter));
    toolBar->addAction(Action(TActionId::ViewLog));
    top->addWidget(toolBar, 1);
    auto* indicator = new QVBoxLayout;
    lbAction = new QLabel("Загружено:", tsData);
    lbAction->setObjectName("lbAction");
    QFont bold = lbAction->font();
    bold.setBold(true);
    lbAction->setFont(bold);
    CGauge = new QProgressBar(tsData);
    CGauge->setObjectName("CGauge");
    CGauge->setRange(0, 100);
    CGauge->setFixedWidth(160);
    indicator->addWidget(lbAction);
    indicator->addWidget(CGauge);
    top->addLayout(indicator);
    dataLayout->addLayout(top);
    // Hidden, the label and the gauge leave their width to the tool bar; shown, the label takes
    // that of its text. The row keeps their height, so showing the progress never moves the tree.
    top->addStrut(indicator->sizeHint().height());
    lbAction->hide();
    CGauge->hide();
    // Kept for FitToolBarOnScreen, which compares this row's width with and without the progress
    // display.
    toolBarRow_ = top;

    auto* middle = new QHBoxLayout;
    vstTagTree = static_cast<TDataTreeView*>(NewTreeView(new TDataTreeView, tsData));
    vstTagTree->setObjectName("vstTagTree");
    middle->addWidget(vstTagTree, 1);
    TreeControlsPanel = new TTreeControlsPanel(tsData);
    TreeControlsPanel->setObjectName("TreeControlsPanel");
    TreeControlsPanel->setFixedWidth(170);
    auto* panel = new QVBoxLayout(TreeControlsPanel);
    for (TActionId id : {TActionId::ItemNew, TActionId::ItemNewChild, TActionId::ItemEdit,
                         TActionId::ItemDelete, TActionId::ClipCopy, TActionId::ClipPaste}) {
        auto* button = new QToolButton(TreeControlsPanel);
        // The button takes its text and enabled state from the action and follows later changes,
        // such as the caption that UpdateActions gives ItemEdit.
        button->setDefaultAction(Action(id));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        panel->addWidget(button);
    }
    auto* modes = new QGroupBox(" Режимы ", TreeControlsPanel);
    auto* modesLayout = new QVBoxLayout(modes);
    FilterLoadBox = new QCheckBox(Q(ActionInfo(TActionId::FilterLoad).caption), modes);
    ShowTagsBox = new QCheckBox(Q(ActionInfo(TActionId::ShowTags).caption), modes);
    for (auto [box, id] : {std::pair{FilterLoadBox, TActionId::FilterLoad},
                           std::pair{ShowTagsBox, TActionId::ShowTags}}) {
        QAction* action = Action(id);
        modesLayout->addWidget(box);
        box->setToolTip(action->toolTip());
        // The click has already flipped the box, so it is first put back and the action then
        // decides. From off: the click turns the box on, it goes back to off, the trigger turns
        // the action on, and toggled turns the box on. The signal is clicked, which setChecked
        // does not emit, so the two do not chase each other.
        connect(box, &QCheckBox::clicked, action, [box, action] {
            box->setChecked(action->isChecked());
            action->trigger();
        });
        connect(action, &QAction::toggled, box, &QCheckBox::setChecked);
        connect(action, &QAction::changed, box,
                [box, action] { box->setEnabled(action->isEnabled()); });
    }
    panel->addWidget(modes);
    panel->addStretch(1);
    middle->addWidget(TreeControlsPanel);
    dataLayout->addLayout(middle);
    PageControl1->addTab(tsData, "Данные");

    structureModel_ = std::make_unique<TTreeModel>(std::make_unique<TFormTreeSource>(form_, false),
                                                   form_.vstStrucTree, false);
    dataModel_ = std::make_unique<TTreeModel>(std::make_unique<TFormTreeSource>(form_, true),
                                              form_.vstTagTree, true);
    // Must come before SetupDragAndDrop: setModel gives the view a new selection model, and a
    // connection made to the earlier one would be lost.
    SyncTreeView(vstStrucTree, structureModel_.get(), form_.vstStrucTree);
    SyncTreeView(vstTagTree, dataModel_.get(), form_.vstTagTree);

    SetupDragAndDrop();
    TreeControlsPanel->onGesture = [this] { SetExpertMode(!form_.ExpertMode); };
    // Enter edits the focused node and then opens or closes it if it has children. The focus is
    // read after the command, which may have changed it; the second part also runs when ItemEdit
    // is disabled.
    vstTagTree->onEnter = [this] {
        RunAction(TActionId::ItemEdit);
        if (TTreeNode* node = form_.vstTagTree.FocusedNode(); node && node->HasChildren()) {
            const QModelIndex index = dataModel_->IndexOf(node);
            vstTagTree->setExpanded(index, !vstTagTree->isExpanded(index));
        }
    };
}

// Ties one view to its model and node tree. The node tree is the lasting record of expansion and
// focus: user actions are written to it as they happen, and the view is refilled from it after a
// reset.
void TKorvelMainWindow::SyncTreeView(QTreeView* view, TTreeModel* model, TNodeTree& tree) {
    view->setModel(model);
    view->setColumnWidth(0, kColumnWidth);
    view->setColumnWidth(1, kColumnWidth);
    connect(view, &QTreeView::expanded, this, [model, &tree](const QModelIndex& index) {
        if (TTreeNode* node = model->NodeAt(index)) {
            tree.SetExpanded(node, true);
        }
    });
    connect(view, &QTreeView::collapsed, this, [model, &tree](const QModelIndex& index) {
        if (TTreeNode* node = model->NodeAt(index)) {
            tree.SetExpanded(node, false);
        }
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [model, &tree](const QModelIndex& current) {
                tree.SetFocusedNode(model->NodeAt(current));
            });
    // After a reload the view shows the tree's own expansion and focus again.
    connect(model, &TTreeModel::Reloaded, this, [view, model, &tree] {
        ShowExpansion(view, *model, tree);
        // A model reset clears the view's current row without emitting currentChanged, so the tree
        // still knows its focused node here.
        if (TTreeNode* focused = tree.FocusedNode()) {
            view->selectionModel()->setCurrentIndex(model->IndexOf(focused),
                                                    QItemSelectionModel::ClearAndSelect);
        }
    });
}

void TKorvelMainWindow::ShowProgress(const std::string& text) {
    lbAction->setText(Q(text));
    lbAction->setVisible(true);
    CGauge->setValue(0);
    CGauge->setTextVisible(true);
    CGauge->setVisible(true);
    // Painted at once, since the command that follows may not return to the event loop for a
    // while.
    lbAction->repaint();
    CGauge->repaint();
    // Starts the paint interval: a SetProgress within the next 40 ms just stores its value, unless
    // it is 100.
    gaugePainted_.start();
}

void TKorvelMainWindow::SetProgress(int percent) {
    // The commands that move the gauge run without the event loop: the gauge repaints itself at
    // once whenever the new value changes what it shows. A few times a second is enough to
    // watch, so in between the value is only set (a fast load moves the gauge a hundred times in
    // a quarter of a second, and each paint draws its text); the end is always painted.
    if (percent < 100 && gaugePainted_.isValid() && gaugePainted_.elapsed() < kGaugePeriodMs) {
        // setValue would repaint at once; with updates off it only stores the number. For example,
        // after a paint at 0 ms, 37 at 10 ms is stored and 60 at 41 ms is painted.
        CGauge->setUpdatesEnabled(false);
        CGauge->setValue(percent);
        CGauge->setUpdatesEnabled(true);  // painted with the next paint of the window
        return;
    }
    // The gauge repaints only a value that differs from its own; the one it shows may be older.
    const bool same = CGauge->value() == percent;
    CGauge->setValue(percent);
    // If 50 was stored without a paint and 50 comes again after the interval, setValue does
    // nothing, so the paint is asked for here.
    if (same) {
        CGauge->repaint();
    }
    gaugePainted_.start();
}

void TKorvelMainWindow::HideProgress() {
    lbAction->setVisible(false);
    CGauge->setVisible(false);
    CGauge->setTextVisible(false);
    CGauge->setValue(0);
}

void TKorvelMainWindow::ProcessPaintMessages() {
    // Timers and posted calls also run here, in the middle of a command, not just paints. Key
    // presses and clicks are held back until the normal event loop runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TKorvelMainWindow::SetCaption(const std::string& caption) {
    setWindowTitle(Q(caption));
}

void TKorvelMainWindow::ShowStatus(const std::string& text) {
    statusBar()->showMessage(Q(text));
}

void TKorvelMainWindow::CloseWindow() {
    // Queued rather than called, so that the form's method that asked for it returns before
    // closeEvent runs.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TKorvelMainWindow::SetWaitCursor(bool on) {
    // Qt keeps override cursors on a stack. Passing on only real changes means one push and one
    // pop, however often the form repeats a request.
    if (on == waitCursor_) {
        return;
    }
    waitCursor_ = on;
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

bool TKorvelMainWindow::EditItem(TValueRecord* item, TValueRecord* parent, bool canChange) {
    // The editor exists from FormShow to FormDestroy; outside that time the answer is false and
    // the item is not touched.
    if (!EditForm) {
        return false;
    }
    EditForm->AllowChange(canChange);
    return EditForm->EditItem(item, parent);
}

void TKorvelMainWindow::ShowWizard(TWizardWalk& walk) {
    TWizardForm wizard(walk, this);
    wizard.Execute();
}

void TKorvelMainWindow::SetClipboardData(const std::string& format,
                                         std::span<const uint8_t> bytes) {
    QClipboard* clipboard = QApplication::clipboard();
    // The formats already there stay beside the one set. Another program's on X are fetched
    // within one deadline for them all; what has not arrived by then is left off.
    auto* data = new QMimeData;
    // Formats of another program must come over from its process, hence the deadline. Data this
    // application owns, and other platforms, take the plain copy below.
    if (QGuiApplication::platformName() == "xcb" && !clipboard->ownsClipboard()) {
        const auto deadline = std::chrono::steady_clock::now() + kOtherClipboardFormatsTime;
        for (const TClipboardFormat& other : ReadXClipboard(deadline, {format})) {
            data->setData(Q(other.name),
                          QByteArray(other.data.data(), static_cast<qsizetype>(other.data.size())));
        }
    } else if (const QMimeData* current = clipboard->mimeData()) {
        for (const QString& name : current->formats()) {
            data->setData(name, current->data(name));
        }
    }
    // Added last, so it replaces an older copy of the same format: with text and "TLV Data"
    // present, setting "TLV Data" keeps the text and swaps the other.
    data->setData(Q(format), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qsizetype>(bytes.size())));
    // The clipboard takes ownership of the data object, and its dataChanged signal brings the two
    // format flags up to date.
    clipboard->setMimeData(data);
}

bool TKorvelMainWindow::GetClipboardData(const std::string& format, std::vector<uint8_t>& bytes) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasFormat(Q(format))) {
        // The caller's bytes stay as they were. A format that is present but empty gives true and
        // an empty vector instead.
        return false;
    }
    const QByteArray content = data->data(Q(format));
    bytes.assign(content.begin(), content.end());
    return true;
}

bool TKorvelMainWindow::HasClipboardFormat(const std::string& format) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(Q(format));
}

// Keeps the answers as flags because UpdateActions runs at each idle moment, and asking the
// clipboard there could mean a request to another program each time.
void TKorvelMainWindow::ClipboardChanged() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    tlvOnClipboard_ = data != nullptr && data->hasFormat(kTlvFormat);
    tliOnClipboard_ = data != nullptr && data->hasFormat(kTliFormat);
}

// Applies the enabling rule to the actions. It computes the states the same way as RunAction, so
// what looks enabled and what may run follow one rule.
void TKorvelMainWindow::UpdateActions() {
    if (PageControl1 == nullptr || actions_[0] == nullptr) {
        return;
    }
    const TActionStates states = ComputeActionStates(TakeActionSnapshot(
        form_, PageControl1->currentWidget() == tsData, tlvOnClipboard_, tliOnClipboard_));
    for (const TActionInfo& info : kActions) {
        QAction* action = Action(info.id);
        // Entries without the updated flag keep the state they have. An action already in the
        // right state is left alone, as this runs before each wait of the event loop.
        if (info.updated && action->isEnabled() != states.Enabled(info.id)) {
            action->setEnabled(states.Enabled(info.id));
        }
    }
    QAction* edit = Action(TActionId::ItemEdit);
    // An empty caption means that the present one stays; one that differs only in case counts as
    // the same.
    if (!states.editCaption.empty() &&
        edit->text().compare(Q(states.editCaption), Qt::CaseInsensitive) != 0) {
        edit->setText(Q(states.editCaption));
        edit->setStatusTip(Q(states.editHint));
        edit->setToolTip(Q(states.editHint));
    }
    if (FilterLoadBox != nullptr) {
        FilterLoadBox->setEnabled(Action(TActionId::FilterLoad)->isEnabled());
    }
}

// Brings menus, actions and pages into line with Busy and ExpertMode. It also returns to the data
// page, so leaving expert mode cannot strand the user on the structure page without tabs.
void TKorvelMainWindow::ApplyBusyState() {
    const bool busy = form_.Busy != 0;
    ParametersMenu->menuAction()->setEnabled(!busy);
    ServiceMenu->menuAction()->setEnabled(!busy);
    UpdateActions();
    PageControl1->tabBar()->setVisible(form_.ExpertMode != 0);
    PageControl1->setCurrentWidget(tsData);
    // A close asked for during the device command happens once the command has ended, after
    // its last message too.
    if (!busy && closePending_ && commandDepth_ == 0) {
        // Cleared before the close is queued, so one request leads to one close. If Busy ends
        // while a command is still running, commandDepth_ is above 0 and RunAction does this step
        // instead.
        closePending_ = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TKorvelMainWindow::SetExpertMode(bool on) {
    // Skips the work only when the form's flag and the visible tab bar both agree with the
    // request; if they differ from each other, the rest runs and aligns them.
    if (PageControl1 != nullptr && (form_.ExpertMode != 0) == on &&
        PageControl1->tabBar()->isVisible() == on) {
        return;
    }
    form_.ExpertMode = on ? 1 : 0;
    vstTagTree->viewport()->update();
    ApplyBusyState();
}

void TKorvelMainWindow::RunAction(TActionId id) {
    // A shortcut or a stale menu item never runs a command that is disabled now.
    const TActionStates states = ComputeActionStates(TakeActionSnapshot(
        form_, PageControl1->currentWidget() == tsData, tlvOnClipboard_, tliOnClipboard_));
    if (states.Enabled(id)) {
        // A counter and not a flag, because a command's dialog can run an event loop in which
        // another command starts: 0, 1, 2, 1, 0. A pending close waits for the last 0.
        ++commandDepth_;
        RunGuarded([this, id] { Execute(id); });
        --commandDepth_;
    }
    // Done for a disabled or failed command too, so the keyboard returns to the tree in either
    // case.
    if (TakesDataTreeFocus(id)) {
        FocusDataTree();
    }
    if (closePending_ && !form_.Busy && commandDepth_ == 0) {
        closePending_ = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
    // The two mode actions tick themselves when triggered; they show the model's state.
    Action(TActionId::FilterLoad)->setChecked(form_.SelectionMode);
    // setChecked emits toggled, which moves the matching check box, but not triggered, so
    // RunAction is not entered again.
    Action(TActionId::ShowTags)->setChecked(form_.ShowTags);
    UpdateActions();
}

void TKorvelMainWindow::Execute(TActionId id) {
    switch (id) {
        case TActionId::FileNew:
            form_.FileNewActionExecute();
            break;
        case TActionId::FileOpen:
            form_.FileOpenActionExecute(false);
            break;
        case TActionId::FileAppend:
            form_.FileOpenActionExecute(true);
            break;
        case TActionId::FileSave:
            form_.FileSaveActionExecute();
            break;
        case TActionId::FileSaveAs:
            form_.FileSaveAsActionExecute();
            break;
        case TActionId::Exit:
            close();
            break;
        case TActionId::ShowTags:
            form_.ShowTagsActionExecute();
            // Only the texts differ here, the rows stay, so no reload is needed and the view keeps
            // its state.
            dataModel_->TextsChanged();
            break;
        case TActionId::SerNum:
            SerNumActionExecute();
            break;
        case TActionId::ItemDelete:
        case TActionId::ItemEdit:
        case TActionId::ItemNew:
        case TActionId::ItemNewChild:
        case TActionId::ClipCopy:
        case TActionId::ClipPaste:
            RunEditingCommand(id);
            break;
        case TActionId::FileLoad:
            form_.FileLoadActionExecute(false);
            break;
        case TActionId::ItemLoad:
            form_.FileLoadActionExecute(true);
            break;
        case TActionId::LoadFromTerm:
            form_.LoadFromTermActionExecute();
            break;
        case TActionId::FilterLoad:
            form_.FilterLoadActionExecute();
            dataModel_->Reload();  // the check boxes come and go
            break;
        case TActionId::KeyEnter:
            KeyEnterActionExecute();
            break;
        case TActionId::ViewLog: {
            TViewForm viewer(this, RequireLogResource(form_.ResourceBytes, form_.ResourcePath));
            ShowViewForm(viewer);
            break;
        }
    }
}

void TKorvelMainWindow::KeyEnterActionExecute() {
    TKeyForm dialog(form_, this);
    dialog.exec();
}

// ---- Editing commands ----

void TKorvelMainWindow::RunEditingCommand(TActionId id) {
    // Read before the command: a paste replaces the rows and with them the scroll position.
    QScrollBar* scroll = vstTagTree->verticalScrollBar();
    const int position = scroll->value();
    struct TFollow {
        TKorvelMainWindow& window;
        // A destructor, so the view follows the tree's focus on each way out of the switch, an
        // exception included.
        ~TFollow() { window.ShowFocusedNode(); }
    } follow{*this};
    switch (id) {
        case TActionId::ItemDelete:
            form_.ItemDeleteActionExecute();
            break;
        case TActionId::ItemEdit:
            form_.ItemEditActionExecute();
            break;
        case TActionId::ItemNew:
            form_.ItemNewActionExecute();
            break;
        case TActionId::ItemNewChild:
            form_.ItemNewChildActionExecute();
            break;
        case TActionId::ClipCopy:
            form_.ClipCopyActionExecute();
            break;
        case TActionId::ClipPaste:
            form_.ClipPasteActionExecute();
            // The merged document replaced the rows: the view goes back to where it was.
            vstTagTree->doItemsLayout();
            // The layout just done gives the scroll bar its new range; without it a position
            // beyond the old maximum would be cut off. ShowFocusedNode runs after this and scrolls
            // again only if the focused node is not the current row.
            scroll->setValue(position);
            break;
        default:
            break;
    }
}

// Makes the view follow the tree after a command changed the focus in the tree. If both already
// agree, the view is neither reselected nor scrolled.
void TKorvelMainWindow::ShowFocusedNode() {
    TTreeNode* focused = form_.vstTagTree.FocusedNode();
    if (focused == dataModel_->NodeAt(vstTagTree->currentIndex())) {
        return;
    }
    const QModelIndex index = focused != nullptr ? dataModel_->IndexOf(focused) : QModelIndex();
    if (index.isValid()) {
        vstTagTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        vstTagTree->scrollTo(index);
    } else {
        // No row stays marked where the document has no focused node.
        vstTagTree->selectionModel()->clear();
    }
}

// Tells after which commands the keyboard goes back to the data tree. Others, such as FileSave or
// KeyEnter, leave the focus where it is.
bool TKorvelMainWindow::TakesDataTreeFocus(TActionId id) {
    using enum TActionId;
    static constexpr TActionId kCommands[] = {FileOpen,     FileAppend, FileNew,  LoadFromTerm,
                                              FilterLoad,   ItemDelete, ItemEdit, ItemNew,
                                              ItemNewChild, ClipCopy,   ClipPaste};
    return std::find(std::begin(kCommands), std::end(kCommands), id) != std::end(kCommands);
}

void TKorvelMainWindow::FocusDataTree() {
    if (PageControl1->currentWidget() != tsData) {
        return;
    }
    ShowFocusedNode();
    // ShowFocusedNode scrolls only when the current row changes; this brings an unchanged one into
    // view as well.
    if (vstTagTree->currentIndex().isValid()) {
        vstTagTree->scrollTo(vstTagTree->currentIndex());
    }
    vstTagTree->setFocus(Qt::OtherFocusReason);
}

bool TKorvelMainWindow::ChooseElement(TAddItemForm& chooser) {
    TAddItemDialog dialog(chooser, this);
    // chooser_ points to a dialog on this stack frame, so it is valid only while exec runs and is
    // cleared straight after.
    chooser_ = &dialog;
    const int result = dialog.exec();
    chooser_ = nullptr;
    return result == QDialog::Accepted;
}

void TKorvelMainWindow::SetupDragAndDrop() {
    vstTagTree->setDragEnabled(true);
    vstTagTree->setAcceptDrops(true);
    vstTagTree->setDropIndicatorShown(true);
    vstTagTree->setDragDropMode(QAbstractItemView::InternalMove);
    vstTagTree->setDefaultDropAction(Qt::MoveAction);
    vstTagTree->onStartDrag = [this] {
        // Stays false if the guarded call fails before assigning it, and startDrag then begins no
        // drag.
        bool started = false;
        RunGuarded([&] { started = form_.vstTagTreeStartDrag(); });
        return started;
    };
    vstTagTree->onEndDrag = [this] { form_.vstTagTreeEndDrag(); };
    vstTagTree->onDragOver = [this](const QModelIndex& target, TDropMode mode) {
        // By the time this hook runs, Accept has already established that the dragged nodes are
        // this tree's own.
        return form_.vstTagTreeDragOver(true, dataModel_->NodeAt(target), mode);
    };
    vstTagTree->onDrop = [this](const QModelIndex& target, TDropMode mode) {
        RunGuarded([&] { form_.vstTagTreeDragDrop(dataModel_->NodeAt(target), mode); });
    };
    // The newly focused node is the selected one; a double click edits it.
    connect(vstTagTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Connected after the handler in SyncTreeView, and Qt calls slots in the order of
                // connection, so the tree's focused node is already set when the form hears of the
                // change.
                form_.vstTagTreeFocusChanged(dataModel_->NodeAt(current));
            });
    connect(vstTagTree, &QAbstractItemView::doubleClicked, this,
            [this] { RunAction(TActionId::ItemEdit); });
}

void TKorvelMainWindow::SerNumActionExecute() {
    TSernumForm dialog(form_, this);
    dialog.SerialFilePath = "Serial.txt";
    dialog.exec();
}

void TKorvelMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Later shows, for instance after the window was hidden, keep the size and place the user
    // chose and do not start the document again.
    if (!shown_) {
        shown_ = true;
        FitToolBarOnScreen();
        // Centred on the screen, at the size the layout settled on.
        if (const QScreen* display = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(display->availableGeometry().center());
            move(frame.topLeft());
        }
        // Queued so that the window's show is finished before the resource and description are
        // loaded.
        QTimer::singleShot(0, this, [this] { FormShow(); });
    }
}

void TKorvelMainWindow::FormShow() {
    // The value editor lives from the first showing to the close.
    if (!EditForm && !destroyed_) {
        // FormShow runs from a queued call, so the window may have been closed before it;
        // destroyed_ then keeps a new editor from being made.
        EditForm = std::make_unique<TEditForm>(form_, this);
    }
    // Compared below to learn whether the guarded part has already reset the data rows.
    const uint64_t dataResets = dataModel_->Resets();
    RunGuarded([this] {
        const std::string program = QCoreApplication::applicationFilePath().toStdString();
        for (const char* extension : {".tlv", ".tlt"}) {
            RegisterFileType(program, extension);
        }
        PageControl1->tabBar()->setVisible(false);
        PageControl1->setCurrentWidget(tsData);
        HideProgress();
        // The steps build on each other: the resource, then the description, then the mode, and
        // the command line last, as it may open a document that needs them.
        form_.InitTLVResource();
        form_.LoadDescription(TDocumentMode::Parameters);
        form_.DocumentMode = TDocumentMode::Parameters;
        form_.ObeyCommandLine();
    });
    structureModel_->Reload();
    // A set opened from the command line has reset the data rows already, and its tree changes
    // only with notices: a large set is not read twice.
    if (dataModel_->Resets() == dataResets) {
        dataModel_->Reload();
    }
    UpdateActions();
    FocusDataTree();
    // Without a user nothing may wait for input: the run ends here, whatever happened.
    if (RunMode().noDialogs && form_.CommandLine.size() > 2) {
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// Decides whether the window may go. After FormDestroy it accepts at once; while the form is busy
// it refuses and remembers the request; otherwise the question of unsaved changes comes first.
void TKorvelMainWindow::closeEvent(QCloseEvent* event) {
    if (destroyed_) {
        event->accept();
        return;
    }
    if (form_.Busy) {
        // ApplyBusyState or RunAction repeats the close when the form is free and no command is
        // running.
        closePending_ = true;
        event->ignore();
        return;
    }
    if (RunMode().noDialogs) {
        // A batch run saves on closing only once it reached its end; a failed one writes nothing,
        // and a closing save that fails fails the run.
        if (form_.ModalResult == TSaveAnswer::Yes &&
            !RunGuarded([this] { form_.QuerySaveChanges(); })) {
            // The window closes in spite of the failed save; the tag carries the failure.
            form_.ApplicationTag = -1;
        }
    } else if (!RunGuarded([this] { form_.QuerySaveChanges(); })) {
        // With a user present, a query that does not complete keeps the window open and the
        // document in memory.
        event->ignore();
        return;
    }
    FormDestroy();
    event->accept();
}

// Ends the form's life once, whether closeEvent or the destructor comes first.
void TKorvelMainWindow::FormDestroy() {
    if (destroyed_) {
        return;
    }
    // Set before anything else: the message box below can let events through, and a close arriving
    // then is simply accepted instead of starting this again.
    destroyed_ = true;
    // Failing to write the settings is reported but does not stop the clean-up that follows.
    if (!form_.WriteSettings()) {
        RunGuarded([this] {
            UiServices().MessageBox("Не удалось записать файл настроек\n" + form_.SettingsPath +
                                        "\nПрежний файл оставлен без изменений.",
                                    TMessageKind::Error, kButtonOk);
        });
    }
    form_.FreeTLVResource();
    EditForm.reset();
    // The global pointer is cleared only if it still means this window's form, so one set to
    // another form is left alone.
    if (KorvelForm == &form_) {
        KorvelForm = nullptr;
    }
}
