#include "browser/views/FileTreeModel.h"

#include <algorithm>

#include "browser/model/CBindingNode.h"

namespace FileSelCtrl {

FileTreeModel::~FileTreeModel() {
    for (auto& item : top_) Forget(item.get());
}

void FileTreeModel::Forget(Item* item) {
    for (auto& child : item->children) Forget(child.get());
    if (item->node) {
        item->node->SetTreeItem(nullptr);
        item->node->Release();
        item->node = nullptr;
    }
}

FileTreeModel::Item* FileTreeModel::Insert(Item* parent, CBindingNode* node, int position) {
    auto& siblings = SiblingsOf(parent);
    const QString text = QString::fromStdString(node->GetCaption());
    int row = static_cast<int>(siblings.size());
    if (position == 1) {
        row = 0;
    } else if (position == 0) {
        const auto at = std::upper_bound(siblings.begin(), siblings.end(), text,
                                         [](const QString& t, const std::unique_ptr<Item>& s) {
                                             return QString::compare(t, s->text, Qt::CaseInsensitive) < 0;
                                         });
        row = static_cast<int>(at - siblings.begin());
    }
    auto item = std::make_unique<Item>();
    item->node = node;
    item->parent = parent;
    item->text = text;
    item->state = node->GetCheckState();
    node->AddRef();
    node->SetTreeItem(item.get());
    Item* made = item.get();
    beginInsertRows(IndexOf(parent), row, row);
    siblings.insert(siblings.begin() + row, std::move(item));
    endInsertRows();
    return made;
}

void FileTreeModel::Remove(Item* item) {
    auto& siblings = SiblingsOf(item->parent);
    const int row = RowOf(item);
    if (row < 0) return;
    beginRemoveRows(IndexOf(item->parent), row, row);
    Forget(item);
    siblings.erase(siblings.begin() + row);
    endRemoveRows();
}

void FileTreeModel::RemoveChildren(Item* item) {
    if (item->children.empty()) return;
    beginRemoveRows(IndexOf(item), 0, static_cast<int>(item->children.size()) - 1);
    for (auto& child : item->children) Forget(child.get());
    item->children.clear();
    endRemoveRows();
}

void FileTreeModel::SetText(Item* item, const QString& text) {
    if (item->text == text) return;
    item->text = text;
    const QModelIndex at = IndexOf(item);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

void FileTreeModel::SetState(Item* item, int state) {
    if (item->state == state) return;
    item->state = state;
    const QModelIndex at = IndexOf(item);
    emit dataChanged(at, at, {Qt::CheckStateRole});
}

FileTreeModel::Item* FileTreeModel::ItemOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Item*>(index.internalPointer()) : nullptr;
}

int FileTreeModel::RowOf(const Item* item) const {
    const auto& siblings = SiblingsOf(item->parent);
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == item) return static_cast<int>(i);
    return -1;
}

QModelIndex FileTreeModel::IndexOf(const Item* item) const {
    if (!item) return {};
    const int row = RowOf(item);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<Item*>(item));
}

QModelIndex FileTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const auto& siblings = SiblingsOf(ItemOf(parent));
    if (column != 0 || row < 0 || row >= static_cast<int>(siblings.size())) return {};
    return createIndex(row, 0, siblings[static_cast<std::size_t>(row)].get());
}

QModelIndex FileTreeModel::parent(const QModelIndex& child) const {
    const Item* item = ItemOf(child);
    return item ? IndexOf(item->parent) : QModelIndex();
}

int FileTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return static_cast<int>(SiblingsOf(ItemOf(parent)).size());
}

QVariant FileTreeModel::data(const QModelIndex& index, int role) const {
    const Item* item = ItemOf(index);
    if (!item) return {};
    switch (role) {
        case Qt::DisplayRole:
            return item->text;
        case Qt::CheckStateRole:
            return item->state == 3 ? Qt::Checked : item->state == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
        default:
            return {};
    }
}

Qt::ItemFlags FileTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Check marks change only through the tree window's click handling.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace FileSelCtrl
