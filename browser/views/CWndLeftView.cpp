/*
 * Switches the left pane between the path tree, the type tree and the search results. The tab
 * strip calls back into ShowTree and CloseTab, and ShowTree moves what depends on the choice: the
 * current file list, the visible tree, the manager's current tree and node, and the collapsed
 * layout. Both trees live as long as the view and are only hidden, so a tree may have to catch up
 * on check marks before it shows again. The strip's AddTab and SelectTab do not call back, so code
 * that selects a tab calls ShowTree itself.
 */
#include "browser/views/CWndLeftView.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include "browser/cache/CFileListData.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/views/BrowserSkin.h"
#include "browser/views/CFileSelScrollBar.h"

namespace FileSelCtrl {

namespace {
// Shared by all left views, and unchanged while the search tab shows, since that branch does not
// write it.
std::atomic<int> g_shownTree{0};

QString TreeName(int row) { return QString::fromStdString(Skin().treeNames[static_cast<std::size_t>(row)]); }
}  // namespace

int ShownTreeIndex() { return g_shownTree.load(); }

CWndLeftView::CWndLeftView(CFileVirtualNodeManager& manager, std::function<void(bool)> collapse, QWidget* parent)
    : CWndBaseContainer(0, parent), manager_(manager), collapse_(std::move(collapse)) {
    tabs_ = std::make_unique<CWndTabCtrl>([this](int id) { ShowTree(id); }, [this](int id) { CloseTab(id); }, this);
    path_ = std::make_unique<CFilePathTreeCtrl>(manager_, this);
    type_ = std::make_unique<CFileTypeTreeCtrl>(manager_, this);
    path_->hide();
    type_->hide();
    // The trees show the skin's scroll bars.
    CFileSelScrollBar::AttachTo(path_.get());
    CFileSelScrollBar::AttachTo(type_.get());
    tabs_->AddTab(TreeName(0), kPathTab, false, false);
    tabs_->AddTab(TreeName(1), kTypeTab, false, false);
    tabs_->SelectTab(kPathTab, false);
    ShowTree(kPathTab);
    WatchRows(*path_);
    WatchRows(*type_);
}

void CWndLeftView::WatchRows(CFileTreeCtrl& tree) {
    const auto changed = [this] {
        if (wantedWidthPending_ || !wantedWidthChanged_) return;
        // A hundred rows inserted in one turn start one timer: the first sets the mark and the
        // others return. With this view as the timer's context, the call is dropped if the view is
        // gone by then.
        wantedWidthPending_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the hook runs, so a change caused by the hook itself is reported in a
            // later turn.
            wantedWidthPending_ = false;
            if (wantedWidthChanged_) wantedWidthChanged_();
        });
    };
    QObject::connect(&tree, &QTreeView::expanded, this, changed);
    QObject::connect(&tree, &QTreeView::collapsed, this, changed);
    if (QAbstractItemModel* model = tree.model()) {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        QObject::connect(model, &QAbstractItemModel::dataChanged, this, changed);
        QObject::connect(model, &QAbstractItemModel::modelReset, this, changed);
    }
}

CWndLeftView::~CWndLeftView() {
    // The trees die with this view, so the manager must not keep one of them as current; a
    // different root is left alone.
    if (manager_.CurrentRoot() == manager_.PathRoot() || manager_.CurrentRoot() == manager_.TypeRoot())
        manager_.SetCurrentTree(nullptr);
}

// The hidden tree counts too, so switching tabs asks for no other width. Rows of 180 with a frame
// of 1 and a bar of 16 give 198, rows of 150 give 168, and the result is 198. It is 0 when neither
// tree reports a width.
int CWndLeftView::WantedWidth() const {
    int wanted = 0;
    for (const CFileTreeCtrl* tree : {static_cast<const CFileTreeCtrl*>(path_.get()), static_cast<const CFileTreeCtrl*>(type_.get())}) {
        const int rows = tree->RowsWidth();
        if (rows <= 0) continue;
        wanted = std::max(wanted, rows + 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width());
    }
    return wanted;
}

void CWndLeftView::resizeEvent(QResizeEvent*) {
    const int strip = Skin().commandHeight;
    tabs_->setGeometry(0, 0, width(), strip);
    if (collapsed_) return;
    for (QWidget* tree : {static_cast<QWidget*>(path_.get()), static_cast<QWidget*>(type_.get())})
        tree->setGeometry(0, strip, width(), std::max(0, height() - strip));
}

void CWndLeftView::ShowTree(int type) {
    CFileTreeCtrl* tree = nullptr;
    switch (type) {
        case kPathTab:
            tree = path_.get();
            g_shownTree = 0;
            break;
        case kTypeTab:
            tree = type_.get();
            g_shownTree = 1;
            break;
        case kSearchTab:
            CFileListData::SwitchCurrent(true, false);
            if (!collapsed_ && collapse_) collapse_(true);
            collapsed_ = true;
            if (current_) current_->hide();
            current_ = nullptr;
            searchShown_ = true;
            CFileListData::GetCurrent().PostCountChanged(0);
            return;
        default:
            g_shownTree = 2;
            if (current_) current_->hide();
            current_ = nullptr;
            return;
    }
    if (tree == current_ && !searchShown_) return;
    CFileListData::SwitchCurrent(false, false);
    if (tree->needsRefresh.load() || tree->IsDirty()) tree->RefreshCheckStates(true);
    tree->show();
    if (searchShown_) {
        searchShown_ = false;
        if (collapse_) collapse_(false);  // the container clears the mark and lays out again
        collapsed_ = false;
        // A resize during the callback may still find the view collapsed and move only the strip,
        // so the trees are laid out here. The handler ignores its event, which is why null will
        // do.
        resizeEvent(nullptr);
    }
    manager_.SetCurrentTree(tree);
    FileTreeModel& model = tree->Model();
    FileTreeModel::Item* item = model.ItemOf(tree->currentIndex());
    // Without a current row the top item is taken; an empty tree gives the manager a null node.
    if (!item && model.Top()) {
        item = model.Top();
        tree->setCurrentIndex(model.IndexOf(item));
    }
    manager_.SetCurrentNode(item ? item->node : nullptr);
    if (current_ && current_ != tree) current_->hide();
    current_ = tree;
    // The search branch returns earlier, so this keeps the tree that CloseTab goes back to.
    previousType_ = type;
}

bool CWndLeftView::ShowSearchTab(int type) {
    if (type != kSearchTab) return false;
    if (!tabs_->Find(kSearchTab)) tabs_->AddTab(TreeName(3), kSearchTab, true, false);
    tabs_->SelectTab(kSearchTab, false);
    ShowTree(kSearchTab);
    return true;
}

bool CWndLeftView::CloseTab(int type) {
    if (type != kSearchTab) return false;
    const bool removed = tabs_->RemoveTab(kSearchTab, true);
    if (searchClosed_) searchClosed_();
    if (!removed) return false;
    // If the type tree (2) was shown before the search, 2 is selected again. If that tree is
    // already in front, the two calls below change nothing.
    const int back = previousType_ > 0 ? previousType_ : kPathTab;
    tabs_->SelectTab(back, false);
    ShowTree(back);
    return true;
}

void CWndLeftView::RefreshTexts() {
    tabs_->SetTabTexts({TreeName(0), TreeName(1), TreeName(2)});
    path_->RefreshAll();
    type_->RefreshAll();
}

}  // namespace FileSelCtrl
