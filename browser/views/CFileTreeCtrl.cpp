/*
 * Shows one of the browser's two node trees, by path or by type, and passes selections and check
 * clicks on to the manager. Changes arrive as window messages; a node holds a pointer to its item,
 * which is how a message finds its row, and the model gathers insertions until a flush. Code that
 * needs the items as they finally stand therefore flushes first. New items set dirty_, and
 * RefreshCheckStates later recomputes the states from the leaves up.
 */
#include "browser/views/CFileTreeCtrl.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QThread>

#include "app/common/ResultsBusyFlag.h"
#include "browser/views/ViewFocus.h"
#include "app/scan/RecoveryGraph.h"
#include "browser/cache/CFileListData.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/views/BrowserPictures.h"
#include "browser/views/CWndLeftView.h"
#include "browser/views/IconPictures.h"
#include "browser/views/TreeCheckDelegate.h"
#include "engine/CFileNode.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/HandOff.h"

namespace FileSelCtrl {

using Item = FileTreeModel::Item;

CFileTreeCtrl::CFileTreeCtrl(int kind, CBindingNode* root, CFileVirtualNodeManager& manager, QWidget* parent)
    : MessageWindow<QTreeView>(parent), kind_(kind), root_(root), manager_(manager) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setModel(&model_);
    setItemDelegate(new TreeCheckDelegate(this));
    manager_.RegisterTreeWindow(this, kind_);
    if (root_) {
        Item* top = model_.Insert(nullptr, root_, 2);
        model_.SetState(top, root_->GetCheckState());
    }
    model_.SetAfterFlush([this] { OnFlushed(); });
    // The type tree draws the skin's category pictures, the path tree the
    // desktop's folder and drive icons.
    model_.SetIconSource([this](int index) {
        auto [at, added] = icons_.try_emplace(index);
        if (added) at->second = kind_ == kTypeTree ? QIcon(Pictures().treeType.Image(index)) : IconForIndex(index, true);
        return at->second;
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) { OnSelected(now); });
}

CFileTreeCtrl::~CFileTreeCtrl() {
    // Unregisters first so the manager no longer holds this window, then detaches the view: model_
    // is a member and is destroyed before the QTreeView base that would still point to it.
    manager_.RegisterTreeWindow(nullptr, kind_);
    setModel(nullptr);
}

// Runs work on the window's thread and returns when it is done, so callers may capture locals. The
// direct branch is required, because a blocking queued call to one's own thread deadlocks. For the
// same reason a caller on another thread must not hold a lock that the window's thread may wait
// for.
template <class F>
void CFileTreeCtrl::OnOwnThread(F&& work) {
    if (QThread::currentThread() == thread()) {
        work();
    } else {
        platform::ui::InvokeHandedOff(this, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }
}

Item* CFileTreeCtrl::ItemOfNode(const CBindingNode* node) {
    return node ? static_cast<Item*>(node->GetTreeItem()) : nullptr;
}

platform::ui::LResult CFileTreeCtrl::OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) {
    switch (msg) {
        case kMsgTreeNodeAdded:
            OnNodeAdded(reinterpret_cast<CBindingNode*>(w), reinterpret_cast<CBindingNode*>(l));
            return 1;
        case kMsgTreeSourceRemoved:
            OnSourceRemoved(reinterpret_cast<std::vector<NodeRef>*>(w));
            return 1;
        // A w other than 0 limits the update to the node itself; 0 renews its ancestors' captions
        // too.
        case kMsgTreeNodeChanged:
            OnNodeChanged(w != 0, reinterpret_cast<CBindingNode*>(l));
            return 1;
        case kMsgTreeNotices:
            HandleQueuedNotices();
            return 1;
        case kMsgTreeFlush:
            // Captions and items queued earlier are applied while their nodes still exist.
            QCoreApplication::sendPostedEvents(this, platform::ui::MessageEvent::EventType());
            model_.Flush();
            return 1;
        default:
            return 0;
    }
}

// A parent without a row gets one here first, so notices need not arrive in top-down order. A
// child that already has a row is skipped, so a repeated notice adds no second one.
void CFileTreeCtrl::OnNodeAdded(CBindingNode* child, CBindingNode* parent) {
    if (!child || !parent) return;
    Item* parentItem = ItemOfNode(parent);
    if (!parentItem) parentItem = EnsureNodeItem(parent);
    if (parentItem && !ItemOfNode(child)) InsertChildItem(child, parentItem);
}

// Climbs until it meets a node with a row or one without a parent, then inserts on the way back
// down. If only A of the chain A, B, C has a row, a call for C first inserts B under A and then C
// under B. A node without a parent becomes a top item.
Item* CFileTreeCtrl::EnsureNodeItem(CBindingNode* node) {
    if (Item* have = ItemOfNode(node)) return have;
    CBindingNode* parent = node->GetParent();
    if (!parent) {
        Item* top = model_.Insert(nullptr, node, 2);
        model_.SetState(top, node->GetCheckState());
        return top;
    }
    Item* parentItem = ItemOfNode(parent);
    if (!parentItem) parentItem = EnsureNodeItem(parent);  // ancestors top-down first
    return parentItem ? InsertChildItem(node, parentItem) : nullptr;
}

Item* CFileTreeCtrl::InsertChildItem(CBindingNode* child, Item* parentItem) {
    Item* item = model_.Insert(parentItem, child, child->GetInsertPosition());
    // A new child can change the states above it; RefreshCheckStates recomputes them while this is
    // set.
    dirty_ = true;
    Recaption(parentItem);  // captions carry counts
    model_.SetState(item, child->GetCheckState());
    manager_.NotifyListIfCurrent(child, nullptr, parentItem->node);
    // The view shows the new item with the next batch; it is scrolled to then.
    if (IsCurrentTree() && selectionModel()->isSelected(model_.IndexOf(parentItem))) scrollTarget_ = NodeRef::Share(child);
    return item;
}

void CFileTreeCtrl::Recaption(Item* item) {
    if (item && item->node) model_.SetText(item, QString::fromStdString(item->node->GetCaption()));
}

void CFileTreeCtrl::OnNodeChanged(bool single, CBindingNode* node) {
    if (!node) return;
    Item* item = ItemOfNode(node);
    if (!item) {
        EnsureNodeItem(node);
        return;
    }
    if (!single)
        for (Item* up = item->parent; up; up = up->parent) Recaption(up);
    Recaption(item);
}

void CFileTreeCtrl::OnFlushed() {
    const NodeRef target = std::move(scrollTarget_);
    if (Item* item = ItemOfNode(target.get())) scrollTo(model_.IndexOf(item));
}

// The path tree drops exactly the listed nodes and accepts a null list; the type tree ignores the
// list and drops whatever has become empty.
void CFileTreeCtrl::OnSourceRemoved(std::vector<NodeRef>* removed) {
    model_.Flush();
    Item* top = model_.Top();
    if (kind_ == kPathTree) {
        if (removed)
            for (const NodeRef& gone : *removed)
                if (Item* item = ItemOfNode(gone.get())) model_.Remove(item);
    } else {
        PruneChildrenOfRoot();
    }
    Recaption(model_.Top());
    if (!IsCurrentTree() || !top) return;
    const QModelIndex selected = currentIndex();
    if (Item* item = model_.ItemOf(selected); item && item->node) {
        manager_.SetCurrentNode(item->node);
    } else {
        setCurrentIndex(model_.IndexOf(model_.Top()));
    }
}

void CFileTreeCtrl::PruneChildrenOfRoot() {
    Item* top = model_.Top();
    if (!top) return;
    // Copy first: pruning deletes items from the list it walks.
    std::vector<Item*> children;
    for (auto& child : top->children) children.push_back(child.get());
    for (Item* child : children) PruneSubtree(child);
}

// An empty node's item is removed and not searched further. Group nodes get a new caption and are
// searched below. In the path tree the first node that is neither ends the descent, while the type
// tree goes on to the leaves.
void CFileTreeCtrl::PruneSubtree(Item* item) {
    CBindingNode* node = item->node;
    if (!node) return;
    if (node->IsEmpty()) {
        model_.Remove(item);
        return;
    }
    if (node->IsGroupNode()) {
        Recaption(item);
    } else if (kind_ == kPathTree) {
        return;  // path folders keep what they have
    }
    std::vector<Item*> children;
    for (auto& child : item->children) children.push_back(child.get());
    for (Item* child : children) PruneSubtree(child);
}

void CFileTreeCtrl::RefreshAll() {
    if (!ready_) return;
    model_.Flush();
    PruneChildrenOfRoot();
    // Every caption, to the deepest: folders the scan made up read in the
    // language now in use.
    if (Item* top = model_.Top()) RecaptionAll(top);
    // And the folder rows of the list it shows.
    if (IsCurrentTree()) CFileListData::GetCurrent().RefreshFolderCaptions();
    Item* top = model_.Top();
    if (top && top->node == manager_.GetCurrentNode() && !CFileListData::SearchListActive())
        manager_.SetCurrentNode(top->node);
}

void CFileTreeCtrl::ResetItems() {
    OnOwnThread([this] {
        Item* top = model_.Top();
        if (!top) return;
        model_.RemoveChildren(top);
        Recaption(top);
        model_.SetState(top, 1);
    });
}

void CFileTreeCtrl::RefreshItemState(CBindingNode* node) {
    OnOwnThread([this, node] {
        if (Item* item = ItemOfNode(node)) model_.SetState(item, node->GetCheckState());
    });
}

void CFileTreeCtrl::RefreshCheckStates(bool force) {
    if (!ready_) return;
    model_.Flush();
    if (Item* top = model_.Top()) RecomputeSubtree(top, force);
    // Cleared only now, because RecomputeSubtree reads it at each level.
    dirty_ = false;
    needsRefresh.store(false);
}

// Children come first, so a node computes its state after those below it have theirs. With neither
// force nor dirty_ the nodes stay as they are and only the items copy state and caption.
void CFileTreeCtrl::RecomputeSubtree(Item* item, bool force) {
    CBindingNode* node = item->node;
    if (!node) return;
    for (auto& child : item->children) RecomputeSubtree(child.get(), force);
    if (force || dirty_) {
        node->ApplyCheckState(node->ComputeCheckState(), false, false);
        if (node == manager_.GetCurrentNode() && !CFileListData::SearchListActive()) manager_.SetCurrentNode(node);
    }
    model_.SetState(item, node->GetCheckState());
    Recaption(item);
}

// Switches a node between states 1 and 3 and returns false when nothing was changed. State 1
// becomes 3 and any other becomes 1, so a node in state 2 goes to 1 first.
bool CFileTreeCtrl::ClickCheck(CBindingNode* node) {
    Item* item = ItemOfNode(node);
    if (!ready_ || !item) return false;
    model_.Flush();  // every item below the node follows its new state
    // A root without rows cannot be clicked in the type tree. In the path tree it still can if its
    // record, or without one any of its source records, has a child.
    if (item == model_.Top() && item->children.empty()) {
        if (kind_ != kPathTree) return false;
        auto hasChild = [](CFileNode* r) { return r && r->GetFirstChild(); };
        bool any = false;
        if (CFileNode* record = node->GetRecord()) {
            any = hasChild(record);
        } else {
            for (CFileNode* source : node->GetSourceRecords()) any = any || hasChild(source);
        }
        if (!any) return false;
    }
    const int next = node->GetCheckState() == 1 ? 3 : 1;
    node->ApplyCheckState(next, true, true);
    manager_.MarkTreesDirty(false);
    // The node's subtree and its ancestors changed: their items follow.
    std::vector<Item*> pending{item};
    while (!pending.empty()) {
        Item* at = pending.back();
        pending.pop_back();
        model_.SetState(at, at->node ? at->node->GetCheckState() : 1);
        for (auto& child : at->children) pending.push_back(child.get());
    }
    for (Item* up = item->parent; up; up = up->parent) model_.SetState(up, up->node->GetCheckState());
    model_.SetState(item, next);
    Item* top = model_.Top();
    if (top && top->node && top->node->GetCheckState() == 1) {
        manager_.NotifySelectionChanged(true, false);
    } else {
        manager_.NotifySelectionChanged(false, true);
    }
    return true;
}

// Adds the tree index to one of two base codes. An index outside 0 to 2 counts as 0: -1 and 5 give
// the base code itself, 2 gives the base plus 2.
int TreeClickUsageCode(int shownTree, bool scanRunning) {
    const int tree = shownTree < 0 || shownTree > 2 ? 0 : shownTree;
    return (scanRunning ? kUsageClickWhileScanning : kUsageClickAfterScan) + tree;
}

void CFileTreeCtrl::paintEvent(QPaintEvent* e) {
    MessageWindow<QTreeView>::paintEvent(e);
    DrawViewFocus(*this, false);
}

void CFileTreeCtrl::focusInEvent(QFocusEvent* e) {
    // The focus marking is drawn by paintEvent, so it changes only once the viewport is repainted.
    viewport()->update();
    MessageWindow<QTreeView>::focusInEvent(e);
}

void CFileTreeCtrl::focusOutEvent(QFocusEvent* e) {
    viewport()->update();
    MessageWindow<QTreeView>::focusOutEvent(e);
}

void CFileTreeCtrl::mousePressEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    Item* item = model_.ItemOf(index);
    if (item) platform::SendUsageEvent(TreeClickUsageCode(ShownTreeIndex(), RecoveryGraph::GetInstance()->IsScanRunning()));
    if (item && item->node && e->button() == Qt::LeftButton) {
        // Rebuilds the row's style option to ask the style where the check mark lies. The feature
        // flag has to be set, because the style places a mark only for items that claim to have
        // one.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect mark = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
        if (mark.contains(e->position().toPoint())) {
            // A click on the mark never selects or expands the item.
            ClickCheck(item->node);
            return;
        }
    }
    QTreeView::mousePressEvent(e);
}

void CFileTreeCtrl::OnSelected(const QModelIndex& index) {
    // Selections the results page causes while clearing or freezing the
    // results are not the user's: the list stays as it is.
    if (UiCtrl::ResultsBusyFlag().load() != 0) return;
    Item* item = model_.ItemOf(index);
    if (item && item->node) manager_.SetCurrentNode(item->node);
}

// Flushes so that a node announced just before can be selected. A node without a row leaves the
// selection alone; otherwise a changed selection reaches the manager through OnSelected, as it
// does for a click.
void CFileTreeCtrl::SelectNode(CBindingNode* node) {
    model_.Flush();
    if (Item* item = ItemOfNode(node)) setCurrentIndex(model_.IndexOf(item));
}

bool CFileTreeCtrl::IsCurrentTree() const {
    return manager_.CurrentRoot() == root_ && root_ != nullptr;
}

// Being ready takes effect at once for clicks, while the fuller refresh waits for the one-time
// kReadyTimer. While not ready, the type tree renews its captions periodically; the path tree
// starts no such timer.
void CFileTreeCtrl::SetReady(bool ready) {
    if (ready) {
        KillTimer(kCaptionTimer);
        SetTimer(kReadyTimer, kReadyDelayMs);
    } else if (kind_ != kPathTree) {
        SetTimer(kCaptionTimer, kCaptionPeriodMs);
    }
    ready_ = ready;
}

void CFileTreeCtrl::RecaptionAll(Item* item) {
    Recaption(item);
    for (auto& child : item->children) RecaptionAll(child.get());
}

void CFileTreeCtrl::OnTimer(int id) {
    if (id == kCaptionTimer) {
        // Counts grow while the scan runs.
        if (Item* top = model_.Top()) RecaptionAll(top);
        if (IsCurrentTree()) CFileListData::GetCurrent().RefreshFolderCaptions();
        return;
    }
    if (id != kReadyTimer) return;
    KillTimer(kReadyTimer);
    model_.Flush();
    if (kind_ != kPathTree) {
        RefreshCheckStates(dirty_);
        if (IsCurrentTree()) CFileListData::GetCurrent().RefreshFolderCaptions();
    }
    Item* top = model_.Top();
    if (!top) return;
    Item* first = top->children.empty() ? nullptr : top->children.front().get();
    // In the path tree the first child is opened only if its record is a file system node;
    // otherwise, as for a root without children, the view stays at the root. The type tree opens
    // its first child in any case.
    if (kind_ == kPathTree && first) {
        CFileNode* record = first->node ? first->node->GetRecord() : nullptr;
        if (!record || !record->IsFileSystemNode()) first = top;
    }
    if (!first) first = top;
    expand(model_.IndexOf(top));
    expand(model_.IndexOf(first));
    scrollTo(model_.IndexOf(first));
    // Fully left, and the skinned bar with it.
    horizontalScrollBar()->setValue(0);
}

CFilePathTreeCtrl::CFilePathTreeCtrl(CFileVirtualNodeManager& manager, QWidget* parent)
    : CFileTreeCtrl(kPathTree, manager.PathRoot(), manager, parent) {}

CFileTypeTreeCtrl::CFileTypeTreeCtrl(CFileVirtualNodeManager& manager, QWidget* parent)
    : CFileTreeCtrl(kTypeTree, manager.TypeRoot(), manager, parent) {}

}  // namespace FileSelCtrl
