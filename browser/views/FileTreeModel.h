// The items of one browser tree window: one item per shown node, holding a
// reference to the node, its caption as last set and its check state. Items
// are made only by the tree window's handlers of the model's messages.
// New items below an item the view already knows wait a short while and
// reach the view together, one insertion per run of neighbouring rows, so a
// scan that sends thousands of messages does not redraw thousands of times.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace FileSelCtrl {

class CBindingNode;

class FileTreeModel : public QAbstractItemModel {
public:
    struct Item {
        CBindingNode* node = nullptr;  // one reference while the item exists
        Item* parent = nullptr;
        std::vector<std::unique_ptr<Item>> children;
        // New children the view has not been told of yet, in arrival order.
        std::vector<std::pair<std::unique_ptr<Item>, int>> pending;  // item, insert position
        QString text;
        int state = 1;  // 1 unchecked, 2 partly, 3 checked
        int icon = 0;   // the node's icon index
        bool announced = false;  // the view knows the item
        bool queued = false;     // has pending children waiting for the next flush
    };
    static constexpr int kBatchMs = 30;

    FileTreeModel();
    ~FileTreeModel() override;

    // Inserts an item for the node below parent (null: top level). Position
    // 0 sorts by text, 1 puts it first, anything else last. Below an item the
    // view knows, the view learns of it with the next flush.
    Item* Insert(Item* parent, CBindingNode* node, int position);
    // Tells the view of every waiting item now; `afterFlush` runs when any did.
    void Flush();
    bool HasPending() const { return !queuedParents_.empty(); }
    void SetAfterFlush(std::function<void()> afterFlush) { afterFlush_ = std::move(afterFlush); }
    // The picture of an icon index (the tree's image list); none by default.
    void SetIconSource(std::function<QIcon(int index)> source) { iconSource_ = std::move(source); }
    // Deletes the item and its descendants; their nodes forget them.
    void Remove(Item* item);
    void RemoveChildren(Item* item);
    void SetText(Item* item, const QString& text);
    void SetState(Item* item, int state);

    Item* ItemOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Item* item) const;
    Item* Top() const { return top_.empty() ? nullptr : top_.front().get(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<std::unique_ptr<Item>>& SiblingsOf(Item* parent) { return parent ? parent->children : top_; }
    const std::vector<std::unique_ptr<Item>>& SiblingsOf(const Item* parent) const {
        return parent ? parent->children : top_;
    }
    int RowOf(const Item* item) const;
    static void Forget(Item* item);
    static void MarkAnnounced(Item* item);
    static void PlaceSibling(std::vector<std::unique_ptr<Item>>& siblings, std::unique_ptr<Item> item, int position);
    void FlushChildren(Item* parent);

    std::vector<std::unique_ptr<Item>> top_;
    std::vector<Item*> queuedParents_;
    QTimer batch_;
    std::function<void()> afterFlush_;
    std::function<QIcon(int)> iconSource_;
};

}  // namespace FileSelCtrl
