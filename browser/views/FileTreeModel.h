// The items of one browser tree window: one item per shown node, holding a
// reference to the node, its caption as last set and its check state. Items
// are made only by the tree window's handlers of the model's messages.
#pragma once

#include <QAbstractItemModel>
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
        QString text;
        int state = 1;  // 1 unchecked, 2 partly, 3 checked
    };

    FileTreeModel() = default;
    ~FileTreeModel() override;

    // Inserts an item for the node below parent (null: top level). Position
    // 0 sorts by text, 1 puts it first, anything else last.
    Item* Insert(Item* parent, CBindingNode* node, int position);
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

    std::vector<std::unique_ptr<Item>> top_;
};

}  // namespace FileSelCtrl
