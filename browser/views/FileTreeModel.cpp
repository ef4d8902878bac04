/*
 * Keeps a tree of owned items and shows it to Qt's views, holding back new children of items the
 * view knows. Insert parks such a child in its parent's pending list and starts a timer; Flush,
 * run by the timer or ahead of a removal, merges the pending lists into the children. Until then
 * rowCount and index leave waiting items out, so the view's rows match what it was told. Each item
 * holds one reference to its node, taken in Insert and given back in Forget.
 */
#include "browser/views/FileTreeModel.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "browser/model/CBindingNode.h"

namespace FileSelCtrl {

FileTreeModel::FileTreeModel() {
    batch_.setSingleShot(true);
    batch_.setInterval(kBatchMs);
    connect(&batch_, &QTimer::timeout, this, [this] { Flush(); });
}

// Only the nodes are let go here; the items themselves are freed afterwards with top_.
FileTreeModel::~FileTreeModel() {
    for (auto& item : top_) Forget(item.get());
}

// Walks the whole subtree, waiting items included, so that no node keeps a pointer to an item
// about to be freed. It deletes no item: the caller does that next by dropping the owning
// pointers.
void FileTreeModel::Forget(Item* item) {
    for (auto& child : item->children) Forget(child.get());
    for (auto& waiting : item->pending) Forget(waiting.first.get());
    if (item->node) {
        // The back pointer goes first, because the node may be gone after Release.
        item->node->SetTreeItem(nullptr);
        item->node->Release();
        item->node = nullptr;
    }
}

// Covers the whole subtree, since items placed below an unannounced parent went into its children
// without any signal.
void FileTreeModel::MarkAnnounced(Item* item) {
    item->announced = true;
    for (auto& child : item->children) MarkAnnounced(child.get());
}

namespace {

// The row a new sibling takes: 0 sorted by text, 1 first, anything else last.
template <class Order, class TextOf>
std::size_t RowFor(const Order& order, const QString& text, int position, TextOf textOf) {
    if (position == kInsertFirst) return 0;
    if (position != kInsertSorted) return order.size();
    // The upper bound puts a new caption behind equal ones, so equal captions stay in arrival
    // order: with "a", "B" and "c" present, "b" takes row 2.
    const auto at = std::upper_bound(order.begin(), order.end(), text, [&](const QString& t, const auto& sibling) {
        return QString::compare(t, textOf(sibling), Qt::CaseInsensitive) < 0;
    });
    return static_cast<std::size_t>(at - order.begin());
}

}  // namespace

void FileTreeModel::PlaceSibling(std::vector<std::unique_ptr<Item>>& siblings, std::unique_ptr<Item> item, int position) {
    const std::size_t row =
        RowFor(siblings, item->text, position, [](const std::unique_ptr<Item>& s) -> const QString& { return s->text; });
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(row), std::move(item));
}

// The returned item may still be waiting; IndexOf gives an invalid index for it until the next
// flush.
FileTreeModel::Item* FileTreeModel::Insert(Item* parent, CBindingNode* node, int position) {
    auto item = std::make_unique<Item>();
    item->node = node;
    item->parent = parent;
    item->text = QString::fromStdString(node->GetCaption());
    item->state = node->GetCheckState();
    item->icon = node->GetIconIndex();
    node->AddRef();
    node->SetTreeItem(item.get());
    // The raw pointer stays good after the owning pointer moves into a list, because the item
    // itself does not move.
    Item* made = item.get();
    if (parent == nullptr) {
        // Top-level items are the roots: shown at once.
        const std::size_t row = RowFor(top_, made->text, position,
                                       [](const std::unique_ptr<Item>& s) -> const QString& { return s->text; });
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
        top_.insert(top_.begin() + static_cast<std::ptrdiff_t>(row), std::move(item));
        // Set before endInsertRows, because a view may ask for the new item's index during that
        // signal and IndexOf refuses unannounced items.
        made->announced = true;
        endInsertRows();
    } else if (parent->announced) {
        // Only the wanted position is stored; the row is worked out at the flush, when the earlier
        // arrivals have their places.
        parent->pending.emplace_back(std::move(item), position);
        if (!parent->queued) {
            // The flag keeps a parent in the queue once, however many children wait below it.
            parent->queued = true;
            queuedParents_.push_back(parent);
        }
        // A running timer is not restarted, so a steady stream of inserts cannot keep pushing the
        // flush back.
        if (!batch_.isActive()) batch_.start();
    } else {
        // The view learns of the parent later, with everything below it.
        PlaceSibling(parent->children, std::move(item), position);
    }
    return made;
}

void FileTreeModel::Flush() {
    batch_.stop();
    if (queuedParents_.empty()) return;
    std::vector<Item*> parents;
    // The queue is emptied before any signal goes out, so an Insert made in response joins the
    // next flush instead of changing the list being walked.
    parents.swap(queuedParents_);
    for (Item* parent : parents) {
        parent->queued = false;
        FlushChildren(parent);
    }
    if (afterFlush_) afterFlush_();
}

void FileTreeModel::FlushChildren(Item* parent) {
    // The final order is what inserting one by one would have given.
    std::deque<Item*> order;
    // Raw pointers sketch the final order first, while the view's rows stay untouched. With a and
    // d known and b, c and e waiting to be sorted in, the order becomes a b c d e, which gives two
    // insertions: rows 1 to 2, then row 4.
    for (auto& child : parent->children) order.push_back(child.get());
    std::unordered_map<Item*, std::unique_ptr<Item>> waiting;
    for (auto& [item, position] : parent->pending) {
        const std::size_t row = RowFor(order, item->text, position, [](const Item* s) -> const QString& { return s->text; });
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(row), item.get());
        // Ownership rests in this map until the item's run is inserted.
        waiting.emplace(item.get(), std::move(item));
    }
    parent->pending.clear();
    // Known rows keep their order, so each run of new rows is one insertion.
    const QModelIndex at = IndexOf(parent);
    std::size_t i = 0;
    while (i < order.size()) {
        if (order[i]->announced) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < order.size() && !order[j]->announced) ++j;
        // Everything before i is already in the children, so i is the true row there as well.
        beginInsertRows(at, static_cast<int>(i), static_cast<int>(j - 1));
        std::vector<std::unique_ptr<Item>> run;
        for (std::size_t k = i; k < j; ++k) run.push_back(std::move(waiting[order[k]]));
        parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(i),
                                std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        // Marked inside the insertion, so that slots reacting to endInsertRows get valid indices.
        for (std::size_t k = i; k < j; ++k) MarkAnnounced(order[k]);
        endInsertRows();
        i = j;
    }
}

void FileTreeModel::Remove(Item* item) {
    Flush();  // no waiting item may outlive its parent
    auto& siblings = SiblingsOf(item->parent);
    // Looked up after the flush, because a waiting item is not yet among its siblings and has no
    // row before.
    const int row = RowOf(item);
    if (row < 0) return;
    beginRemoveRows(IndexOf(item->parent), row, row);
    // Must come before the erase, which frees the item and its subtree.
    Forget(item);
    siblings.erase(siblings.begin() + row);
    endRemoveRows();
}

// The item itself stays. Flushing first moves waiting children in with the rest, so one row range
// covers them all.
void FileTreeModel::RemoveChildren(Item* item) {
    Flush();
    if (item->children.empty()) return;
    beginRemoveRows(IndexOf(item), 0, static_cast<int>(item->children.size()) - 1);
    for (auto& child : item->children) Forget(child.get());
    item->children.clear();
    endRemoveRows();
}

void FileTreeModel::SetText(Item* item, const QString& text) {
    if (item->text == text) return;
    item->text = text;
    // The view has no row to refresh yet; it reads the new value once the item is announced.
    if (!item->announced) return;
    const QModelIndex at = IndexOf(item);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

void FileTreeModel::SetState(Item* item, int state) {
    if (item->state == state) return;
    item->state = state;
    if (!item->announced) return;
    const QModelIndex at = IndexOf(item);
    emit dataChanged(at, at, {Qt::CheckStateRole});
}

// An invalid index gives null, which SiblingsOf takes as the top level.
FileTreeModel::Item* FileTreeModel::ItemOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Item*>(index.internalPointer()) : nullptr;
}

int FileTreeModel::RowOf(const Item* item) const {
    const auto& siblings = SiblingsOf(item->parent);
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == item) return static_cast<int>(i);
    return -1;
}

// Null and unannounced items both give the invalid index, which for Qt means the root.
QModelIndex FileTreeModel::IndexOf(const Item* item) const {
    if (!item || !item->announced) return {};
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
        case Qt::DecorationRole:
            return iconSource_ ? QVariant(iconSource_(item->icon)) : QVariant();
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
