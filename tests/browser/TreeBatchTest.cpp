// The tree windows' item store: new items below a shown item reach the view
// together, one insertion per run of neighbouring rows, in the order that
// inserting them one by one would have given; removals never leave a
// waiting item behind.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "browser/model/CBindingNode.h"
#include "browser/views/FileTreeModel.h"

using namespace FileSelCtrl;
using Item = FileTreeModel::Item;

namespace {

struct TestNode : CBindingNode {
    TestNode(std::string caption, int position) : CBindingNode(nullptr, kPathTree), caption_(std::move(caption)), position_(position) {}
    std::string GetCaption() const override { return caption_; }
    int GetInsertPosition() const override { return position_; }
    int GetCheckState() const override { return 1; }
    std::string caption_;
    int position_;
};

class TreeBatch : public ::testing::Test {
protected:
    void SetUp() override {
        root = Add(nullptr, "Root", kInsertLast);
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex& parent, int first, int last) {
            ++insertions;
            // Every insertion names a parent the view already has.
            EXPECT_TRUE(model.ItemOf(parent) == nullptr || model.ItemOf(parent)->announced);
            EXPECT_LE(first, last);
        });
    }
    Item* Add(Item* parent, const std::string& caption, int position) {
        nodes.push_back(NodeRef::Adopt(new TestNode(caption, position)));
        return model.Insert(parent, nodes.back().get(), position);
    }
    // Captions of the children as the view sees them.
    std::vector<std::string> Shown(Item* parent) {
        std::vector<std::string> out;
        const QModelIndex at = model.IndexOf(parent);
        for (int r = 0; r < model.rowCount(at); ++r) out.push_back(model.index(r, 0, at).data().toString().toStdString());
        return out;
    }

    std::vector<NodeRef> nodes;
    FileTreeModel model;
    Item* root = nullptr;
    int insertions = 0;
};

}  // namespace

TEST_F(TreeBatch, NewItemsWaitAndArriveAsOneInsertionInOneByOneOrder) {
    EXPECT_EQ(model.rowCount(), 1) << "a root is shown at once";
    Item* c1 = Add(root, "c1", kInsertLast);
    for (const char* c : {"c2", "c3"}) Add(root, c, kInsertLast);
    for (const char* f : {"f1", "f2"}) Add(root, f, kInsertFirst);
    Item* g = Add(c1, "g1", kInsertLast);  // below an item the view does not have yet
    EXPECT_TRUE(model.HasPending());
    EXPECT_TRUE(Shown(root).empty());
    EXPECT_FALSE(model.IndexOf(c1).isValid());
    insertions = 0;

    model.Flush();
    EXPECT_FALSE(model.HasPending());
    EXPECT_EQ(Shown(root), (std::vector<std::string>{"f2", "f1", "c1", "c2", "c3"}));
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(Shown(c1), (std::vector<std::string>{"g1"})) << "came with its parent";
    EXPECT_TRUE(g->announced);
}

TEST_F(TreeBatch, ItemsAmongShownOnesGoInOneInsertionPerRun) {
    for (const char* c : {"b", "d"}) Add(root, c, kInsertLast);
    model.Flush();
    const QPersistentModelIndex d = model.index(1, 0, model.IndexOf(root));
    insertions = 0;
    struct Case {
        const char* caption;
        int position;
    } cases[] = {{"c", kInsertSorted}, {"a", kInsertSorted}, {"e", kInsertSorted}, {"z", kInsertFirst}, {"y", kInsertLast}};
    for (const Case& c : cases) Add(root, c.caption, c.position);
    model.Flush();
    // One by one: c between b and d, a before b, e after d, z first, y last.
    EXPECT_EQ(Shown(root), (std::vector<std::string>{"z", "a", "b", "c", "d", "e", "y"}));
    EXPECT_EQ(insertions, 3) << "runs: z a | c | e y";
    EXPECT_EQ(d.row(), 4) << "a shown row the view holds on to moves with the inserts";
}

TEST_F(TreeBatch, RemovingShowsWaitingItemsFirstAndReleasesEveryNode) {
    Item* c = Add(root, "c", kInsertLast);
    Add(c, "g", kInsertLast);
    ASSERT_TRUE(model.HasPending());
    const int refsBefore = nodes[1]->GetRefCount();
    model.RemoveChildren(root);
    EXPECT_FALSE(model.HasPending());
    EXPECT_TRUE(Shown(root).empty());
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i]->GetTreeItem(), nullptr);
        EXPECT_EQ(nodes[i]->GetRefCount(), 1) << "only the test's own reference is left";
    }
    EXPECT_EQ(refsBefore, 2);
}

TEST_F(TreeBatch, AWaitingItemIsShownByTheTimerWithoutAFlushCall) {
    Add(root, "late", kInsertLast);
    ASSERT_TRUE(model.HasPending());
    for (int i = 0; i < 100 && model.HasPending(); ++i) QTest::qWait(FileTreeModel::kBatchMs);
    EXPECT_EQ(Shown(root), (std::vector<std::string>{"late"}));
}
