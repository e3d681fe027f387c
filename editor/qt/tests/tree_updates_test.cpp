// The trees follow the document row by row: a tick, a hidden node, a removed node and an added
// one leave the other rows' expansion, the focus and the scroll position as they were, and the
// models never reset for them. QAbstractItemModelTester checks both models throughout.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tree_model.h"

namespace {

// The model testers' findings are collected here while a test runs.
std::vector<std::string>* collected = nullptr;

void CollectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (collected != nullptr && type != QtDebugMsg && type != QtInfoMsg &&
        context.category != nullptr && std::string(context.category) == "qt.modeltest") {
        collected->push_back(text.toStdString());
    }
}

class TreeUpdates : public ::testing::Test {
  protected:
    void SetUp() override {
        f.Start();
        f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
        view = f.window->vstTagTree;
        data = static_cast<TTreeModel*>(view->model());
        structure = static_cast<TTreeModel*>(f.window->vstStrucTree->model());
        collected = &warnings;
        previousHandler = qInstallMessageHandler(CollectWarnings);
        for (TTreeModel* model : {data, structure}) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Warning));
            QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset,
                             [this] { ++resets; });
        }
    }
    void TearDown() override {
        testers.clear();
        qInstallMessageHandler(previousHandler);
        collected = nullptr;
        std::string all;
        for (const std::string& warning : warnings) {
            all += warning + "\n";
        }
        EXPECT_TRUE(warnings.empty()) << all;
    }
    TTreeNode* Group(size_t i) { return f.Form().vstTagTree.Root()->Child(i); }
    QModelIndex Index(TTreeNode* node) const { return data->IndexOf(node); }

    TWindowFixture f;
    TDataTreeView* view = nullptr;
    TTreeModel* data = nullptr;
    TTreeModel* structure = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    std::vector<std::string> warnings;
    QtMessageHandler previousHandler = nullptr;
    int resets = 0;
};

TEST_F(TreeUpdates, EditsKeepExpansionFocusAndScrollPosition) {
    TNodeTree& tree = f.Form().vstTagTree;
    ASSERT_EQ(4u, tree.Root()->ChildCount());
    f.Form().SetupSelectionChecks(tree.GetFirst(), 1);
    f.window->resize(760, 420);
    for (size_t i = 0; i < 4; ++i) {
        view->expand(Index(Group(i)));
    }
    QScrollBar* scroll = view->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->maximum() > 4; }));
    scroll->setValue(3);
    TTreeNode* focused = Group(2)->Child(1);
    view->setCurrentIndex(Index(focused));
    ASSERT_EQ(focused, tree.FocusedNode());
    QCoreApplication::processEvents();
    const int position = scroll->value();  // the focused row scrolled into view
    ASSERT_GT(position, 0);

    auto unchanged = [&](const char* step) {
        SCOPED_TRACE(step);
        QCoreApplication::processEvents();
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(view->isExpanded(Index(Group(i)))) << "group " << i;
        }
        EXPECT_EQ(focused, data->NodeAt(view->currentIndex()));
        EXPECT_EQ(focused, tree.FocusedNode());
        EXPECT_EQ(position, scroll->value());
        EXPECT_EQ(0, resets);
    };

    // A tick passes to the group's children and shows the group as partly ticked.
    TTreeNode* ticked = Group(0)->Child(0);
    ASSERT_TRUE(data->setData(Index(ticked), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(Qt::Checked, Index(ticked).data(Qt::CheckStateRole).toInt());
    EXPECT_EQ(Qt::PartiallyChecked, Index(Group(0)).data(Qt::CheckStateRole).toInt());
    unchanged("tick");

    const int rows1 = data->rowCount(Index(Group(1)));
    TTreeNode* hidden = Group(1)->Child(0);
    tree.SetVisible(hidden, false);
    EXPECT_EQ(rows1 - 1, data->rowCount(Index(Group(1))));
    EXPECT_FALSE(Index(hidden).isValid());
    unchanged("hide");

    const int rows3 = data->rowCount(Index(Group(3)));
    tree.DeleteNode(Group(3)->LastChild());
    EXPECT_EQ(rows3 - 1, data->rowCount(Index(Group(3))));
    unchanged("remove");

    // A copy of a value of the focused group: it sorts in beside the original.
    TTreeNode* original = Group(2)->Child(0);
    auto record = std::make_unique<TvstNodeData>();
    record->tag = original->Data()->tag;
    record->caption = original->Data()->caption;
    record->valueText = "copy";
    record->element = original->Data()->element;
    const int rows2 = data->rowCount(Index(Group(2)));
    TTreeNode* added = tree.AddChild(Group(2), std::move(record));
    EXPECT_EQ(rows2 + 1, data->rowCount(Index(Group(2))));
    const QModelIndex shown = Index(added);
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(static_cast<int>(added->Index()), shown.row());
    EXPECT_EQ(shown, data->index(shown.row(), 0, Index(Group(2))));
    unchanged("add");

    // Showing the hidden node again brings its row back where it was.
    tree.SetVisible(hidden, true);
    EXPECT_EQ(rows1, data->rowCount(Index(Group(1))));
    EXPECT_EQ(0, Index(hidden).row());
    unchanged("show");
}

TEST_F(TreeUpdates, MovesSortsAndBatchesFollowRowByRow) {
    TNodeTree& tree = f.Form().vstTagTree;
    for (size_t i = 0; i < 4; ++i) {
        view->expand(Index(Group(i)));
    }
    // Within a group, to another group, and a whole group's children at once.
    TTreeNode* moved = Group(0)->LastChild();
    tree.MoveNode(moved, Group(0), 0);
    tree.MoveNode(Group(1)->Child(0), Group(3), 0);
    const QModelIndex group = Index(Group(1));
    const int before = data->rowCount(group);
    tree.BeginUpdate();
    tree.MoveNode(Group(1)->Child(0), Group(2), 1);
    tree.DeleteChildren(Group(1));
    tree.EndUpdate();
    EXPECT_EQ(0, data->rowCount(Index(Group(1))));
    EXPECT_GT(before, 0);
    // A hidden group takes its rows along; shown again it lists its children anew.
    TTreeNode* third = Group(3);
    tree.SetVisible(third, false);
    EXPECT_EQ(3, data->rowCount(QModelIndex()));
    tree.SetVisible(third, true);
    EXPECT_EQ(static_cast<int>(third->ChildCount()), data->rowCount(Index(third)));
    for (size_t i = 0; i < third->ChildCount(); ++i) {
        EXPECT_EQ(third->Child(i), data->NodeAt(data->index(static_cast<int>(i), 0, Index(third))));
    }
    // The description tree follows too.
    TTreeNode* element = f.Form().vstStrucTree.GetFirst();
    const int top = structure->rowCount(QModelIndex());
    f.Form().vstStrucTree.SetVisible(element, false);
    EXPECT_EQ(top - 1, structure->rowCount(QModelIndex()));
    f.Form().vstStrucTree.SetVisible(element, true);
    EXPECT_EQ(top, structure->rowCount(QModelIndex()));
    EXPECT_EQ(0, resets);

    // A whole load resets once.
    f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
    EXPECT_EQ(1, resets);
    EXPECT_EQ(4, data->rowCount(QModelIndex()));
}

// The expander of a row as the view paints it: true when the branch area holds more than one
// colour.
bool ShowsExpander(QTreeView* view, const QModelIndex& index) {
    QCoreApplication::processEvents();
    const QRect row = view->visualRect(index);
    const int level = index.parent().isValid() ? 1 : 0;
    const QRect branch(level * view->indentation(), row.top(), view->indentation(), row.height());
    const QImage image = view->viewport()->grab(branch).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return true;
            }
        }
    }
    return false;
}

// The rows as the view alone reads them: the model testers read every list, the view only those
// of the rows it shows open.
class UnopenedRows : public TreeUpdates {
  protected:
    void SetUp() override {
        TreeUpdates::SetUp();
        testers.clear();
    }
};

// The view lays out rows without reading their children; a collapsed group whose last child
// goes (deleted, hidden or moved away) loses its expander all the same, and a row that gets
// its first child shows one.
TEST_F(UnopenedRows, ExpandersFollowTheirChildren) {
    TNodeTree& tree = f.Form().vstTagTree;
    // Each removal told agrees with the row counts the view reads before and after it.
    int expected = -1;
    int disagreements = 0;
    QObject context;
    QObject::connect(data, &QAbstractItemModel::rowsAboutToBeRemoved, &context,
                     [&](const QModelIndex& parent, int first, int last) {
                         const int rows = data->rowCount(parent);
                         disagreements += first < 0 || last >= rows ? 1 : 0;
                         expected = rows - (last - first + 1);
                     });
    QObject::connect(data, &QAbstractItemModel::rowsRemoved, &context,
                     [&](const QModelIndex& parent, int, int) {
                         disagreements += data->rowCount(parent) != expected ? 1 : 0;
                     });
    struct TCase {
        const char* name;
        std::function<void(TTreeNode* group, TTreeNode* other)> empty;
    };
    const TCase cases[] = {
        {"delete all", [&](TTreeNode* group, TTreeNode*) { tree.DeleteChildren(group); }},
        {"delete one by one",
         [&](TTreeNode* group, TTreeNode*) {
             while (group->HasChildren()) {
                 tree.DeleteNode(group->LastChild());
             }
         }},
        {"hide",
         [&](TTreeNode* group, TTreeNode*) {
             for (size_t i = 0; i < group->ChildCount(); ++i) {
                 tree.SetVisible(group->Child(i), false);
             }
         }},
        {"move away",
         [&](TTreeNode* group, TTreeNode* other) {
             while (group->HasChildren()) {
                 tree.MoveNode(group->FirstChild(), other, 0);
             }
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
        QCoreApplication::processEvents();
        TTreeNode* group = Group(0);
        ASSERT_TRUE(group->HasChildren());
        ASSERT_FALSE(view->isExpanded(Index(group)));
        ASSERT_TRUE(ShowsExpander(view, Index(group)));
        c.empty(group, Group(1));
        EXPECT_FALSE(data->hasChildren(Index(group)));
        EXPECT_FALSE(ShowsExpander(view, Index(group)));
        EXPECT_TRUE(ShowsExpander(view, Index(Group(1))));
    }

    // A value row gets a child of its own.
    f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
    view->expand(Index(Group(0)));
    TTreeNode* value = Group(0)->FirstChild();
    ASSERT_FALSE(value->HasChildren());
    ASSERT_FALSE(ShowsExpander(view, Index(value)));
    auto record = std::make_unique<TvstNodeData>();
    record->tag = value->Data()->tag;
    record->caption = value->Data()->caption;
    record->element = value->Data()->element;
    tree.AddChild(value, std::move(record));
    EXPECT_TRUE(ShowsExpander(view, Index(value)));
    EXPECT_EQ(0, disagreements);
}

}  // namespace
