/*
 * Holds the listed rows in display order, with maps that lead from a file record or folder node to
 * its row. AddFileRow and AddFolderRow both end in StoreRow, and GetRow hands rows out as shared
 * references. Check states live in the record or node, not in the row, so tally_ follows them by
 * differences: each row counts its state minus one, making 0 all unchecked and twice the row count
 * all checked. The lock is recursive because methods holding it call others that take it. One
 * process-wide flag decides which of the two stores is current.
 */
#include "browser/cache/CFileListData.h"

#include <algorithm>

#include "browser/cache/ListCompanions.h"
#include "browser/model/CBindingNode.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/model/IFileListWindow.h"
#include "browser/model/RowComparators.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

namespace FileSelCtrl {

namespace {

std::atomic<bool> g_searchListActive{false};

CFileVirtualNodeManager& Manager() { return CFileVirtualNodeManager::GetInstance(); }

}  // namespace

CFileListData::~CFileListData() { ClearRows(); }

CFileListData& CFileListData::FolderList() {
    static CFileListData folder;
    return folder;
}

CFileListData& CFileListData::SearchList() {
    static CFileListData search;
    return search;
}

bool CFileListData::SearchListActive() { return g_searchListActive.load(); }

CFileListData& CFileListData::GetCurrent() { return SearchListActive() ? SearchList() : FolderList(); }

void CFileListData::SwitchCurrent(bool search, bool resetBoth) {
    if (resetBoth) {
        // Done before the window moves, so the store that still has it can set its item count to
        // 0.
        FolderList().Reset();
        SearchList().Reset();
    }
    CFileListData& old = GetCurrent();
    // The window must be fetched before the flag changes, because GetCurrent answers by that flag.
    IFileListWindow* window = old.GetListCtrl();
    g_searchListActive.store(search);
    CFileListData& now = GetCurrent();
    // The store left behind loses the window, or its later count messages and repaints would reach
    // a list that shows the other store's rows.
    if (&old != &now) old.window_.store(nullptr);
    now.AttachList(window);
}

RowRef CFileListData::GetRow(int index) const {
    std::lock_guard lock(lock_);
    if (index < 0 || index >= static_cast<int>(rows_.size())) return {};
    // The reference is taken under the lock, so ClearRows on another thread cannot release the row
    // between lookup and sharing.
    return RowRef::Share(rows_[static_cast<std::size_t>(index)]);
}

int CFileListData::GetRowCount() const {
    std::lock_guard lock(lock_);
    return static_cast<int>(rows_.size());
}

// Answers with the row's stored lastDrawnIndex, not with a search through rows_; a node without a
// row gives -1.
int CFileListData::FindFolderRowIndex(CBindingNode* node) const {
    std::lock_guard lock(lock_);
    auto it = folderRows_.find(node);
    return it == folderRows_.end() ? -1 : it->second->lastDrawnIndex;
}

void CFileListData::AttachList(IFileListWindow* window) {
    window_.store(window);
    if (window) window->SetItemCount(GetRowCount());
}

void CFileListData::ShowNode(CBindingNode* node) {
    // ClearRows leaves the tally alone, so a new listing has to start it at zero; each row added
    // then counts on top.
    tally_.store(0);
    // The fill worker lists the node's folders and files off this thread.
    ShowNodeInBackground(*this, node);
}

void CFileListData::WaitFillIdle() { CompanionsOf(*this).filler.WaitIdle(); }

void CFileListData::Reset() {
    // The fill is cancelled before the rows go, since a running one could put rows into the
    // emptied list.
    CompanionsOf(*this).filler.CancelAndClear();
    ClearRows();
    tally_.store(0);
    if (IFileListWindow* window = window_.load()) window->SetItemCount(0);
}

void CFileListData::ClearRows() {
    std::vector<FileList_Item*> gone;
    {
        std::lock_guard lock(lock_);
        // Rows and both maps empty in one locked step, so no lookup finds a row about to be
        // released. The releases follow after this function has dropped its own lock.
        gone.swap(rows_);
        recordRows_.clear();
        folderRows_.clear();
    }
    for (FileList_Item* row : gone)
        if (row) row->Release();
}

// Takes over the reference the row was created with; ClearRows or a later replacement gives it up.
int CFileListData::StoreRow(FileList_Item* row, int index) {
    std::lock_guard lock(lock_);
    if (row->record) recordRows_[row->record] = row;
    if (row->folder) folderRows_[row->folder] = row;
    if (index < 0) {
        rows_.push_back(row);
        return static_cast<int>(rows_.size());
    }
    const auto at = static_cast<std::size_t>(index);
    // Storing past the end leaves empty slots: index 5 in a list of 3 makes 6 slots, with 3 and 4
    // null. Loops over rows_ therefore test for null.
    if (at >= rows_.size()) rows_.resize(at + 1, nullptr);
    if (FileList_Item* old = rows_[at]) {
        if (old->record) recordRows_.erase(old->record);
        if (old->folder) folderRows_.erase(old->folder);
        // The caller has already added the new row's share, so only the old one is taken off.
        // Replacing a checked row by an unchecked one adds 0 and subtracts 2. The state must be
        // read before Release.
        tally_.fetch_sub(GetRowCheckState(*old) - 1);
        old->Release();
    }
    rows_[at] = row;
    return index;
}

int CFileListData::AddFileRow(CFileNode* record, int index) {
    if (!record) return -1;
    IFileProperties* props = record->GetProperties();
    // A record without properties passes this test and is listed, its type looked up with an empty
    // name.
    if (props && (props->GetAttributes() & kAttrFolder) != 0) return -1;
    const char* name = props ? props->GetName() : nullptr;
    const IconTypeEntry* entry = CFileSelIconManager::GetInstance().GetFileTypeInfo(name ? name : "");
    auto* row = new FileList_Item(record, entry);
    tally_.fetch_add(GetRowCheckState(*row) - 1);
    const int at = StoreRow(row, index);
    QueueThumbnail(*this, row);
    return at;
}

int CFileListData::AddFolderRow(CBindingNode* node, int index) {
    if (!node) return -1;
    auto* row = new FileList_Item(node);
    tally_.fetch_add(GetRowCheckState(*row) - 1);
    return StoreRow(row, index);
}

void CFileListData::InsertRecordRow(CFileNode* record) {
    // Held from reading the size to posting, so no other thread can append in between and first is
    // the new row's index. With 10 rows the message carries 10 and 11; if AddFileRow refuses the
    // record, it carries 10 and 10.
    std::lock_guard lock(lock_);
    const int first = static_cast<int>(rows_.size());
    AddFileRow(record);
    PostCountChanged(first);
}

void CFileListData::InsertFolderRow(CBindingNode* node) {
    std::lock_guard lock(lock_);
    const int first = static_cast<int>(rows_.size());
    AddFolderRow(node);
    PostCountChanged(first);
}

// Posted, not sent, because callers may hold lock_ on another thread: a send would wait for the
// user-interface thread, which may itself be waiting for that lock.
void CFileListData::PostCountChanged(int first) {
    if (IFileListWindow* window = window_.load())
        platform::ui::PostMessage(window, kMsgListCountChanged, static_cast<platform::ui::WParam>(first),
                                  static_cast<platform::ui::LParam>(GetRowCount()));
}

void CFileListData::ResetSelection() {
    if (IFileListWindow* window = window_.load()) platform::ui::SendMessage(window, kMsgListResetSelection);
}

void CFileListData::RefreshFolderCaptions() {
    std::lock_guard lock(lock_);
    IFileListWindow* window = window_.load();
    for (FileList_Item* row : rows_) {
        if (!row || !row->folder) continue;
        row->name = row->folder->GetCaption();
        if (window && row->lastDrawnIndex >= 0) window->RepaintRow(row->lastDrawnIndex);
    }
}

void CFileListData::Sort(bool ascending, int column) {
    std::lock_guard lock(lock_);
    sortColumn_.store(column);
    // A stable merge sort: the column rules order rows with and without a type
    // entry differently, and a partition-based sort could run past the ends
    // on such an order.
    std::stable_sort(rows_.begin(), rows_.end(), [&](FileList_Item* a, FileList_Item* b) {
        // Empty slots go to the end in both directions, and two of them count as equal. The maps
        // need no update after sorting, as they hold row pointers and not positions.
        if (!a || !b) return a != nullptr && b == nullptr;
        return CompareRows(*a, *b, column, ascending);
    });
    if (IFileListWindow* window = window_.load()) window->InvalidateAll(true);
}

int CFileListData::GetRowCheckState(const FileList_Item& row) {
    // Records store 0 to 2 where rows and nodes use 1 to 3; SetRowCheckState takes the 1 off
    // again. A row with neither counts as unchecked and adds nothing to the tally.
    if (row.record) return row.record->GetCheckState() + 1;
    if (row.folder) return row.folder->GetCheckState();
    return 1;
}

void CFileListData::SetRowCheckState(FileList_Item& row, int state) {
    if (row.record) {
        row.record->SetCheckState(static_cast<std::uint8_t>(state - 1));
    } else if (row.folder) {
        row.folder->SetCheckState(state, false, true);
    }
}

void CFileListData::SetRowChecked(bool checked, FileList_Item& row) {
    // Must be read before the tally changes. The header needs an update only when the list leaves
    // or reaches a uniform state. Checking three rows in turn moves the tally 0, 2, 4, 6: the
    // first step turns the header to partly, the second leaves it, the third turns it to checked.
    const bool wasUniform = IsUniformlyChecked();
    const int old = GetRowCheckState(row);
    const int now = checked ? 3 : 1;
    if (old == now) return;
    tally_.fetch_add(now - old);
    SetRowCheckState(row, now);
    Manager().MarkTreesDirty(SearchListActive());
    if ((wasUniform || IsUniformlyChecked()) && window_.load()) {
        window_.load()->SetHeaderCheckState(GetAllCheckState());
        // Search hits are not the content of the current node, so its check is refreshed only for
        // the folder list.
        if (!SearchListActive()) Manager().RefreshCurrentCheck();
    }
    if (row.record) Manager().OnRecordChanged(row.record);
    Manager().NotifySelectionChanged(tally_.load() == 0, true);
}

void CFileListData::CheckAllRows(bool checked) {
    std::lock_guard lock(lock_);
    const bool search = this == &SearchList();
    CBindingNode* current = Manager().GetCurrentNode();
    // The folder list is marked through its node, so without one nothing can be done; the search
    // list marks its rows one by one and needs no node.
    if (!current && !search) return;
    Manager().MarkTreesDirty(SearchListActive());
    const int rowCount = static_cast<int>(rows_.size());
    if (!search) {
        current->SetCheckState(checked ? 3 : 1, false, true);
    } else {
        for (FileList_Item* row : rows_)
            if (row) SetRowCheckState(*row, checked ? 3 : 1);
    }
    // Set outright, so any differences added while the states were changing are overwritten: 40
    // checked rows give 80.
    tally_.store(checked ? 2 * rowCount : 0);
    if (checked) {
        Manager().NotifySelectionChanged(tally_.load() == 0, true);
    } else {
        Manager().NotifySelectionChanged(true, false);
    }
    IFileListWindow* window = window_.load();
    if (!search) {
        // An empty list that is checked still shows a checked header here, although
        // GetAllCheckState would answer 1 for it.
        if (window) window->SetHeaderCheckState(tally_.load() != 0 ? 3 : (checked ? 3 : 1));
        Manager().RefreshCurrentCheck();
    }
    if (window) window->RepaintVisibleRows(rowCount);
}

void CFileListData::OnCurrentNodeMarked(bool checked) {
    const int rowCount = GetRowCount();
    tally_.store(checked ? 2 * rowCount : 0);
    if (IFileListWindow* window = window_.load()) {
        window->SetHeaderCheckState(checked ? 3 : 1);
        window->RepaintVisibleRows(rowCount);
    }
}

void CFileListData::OnNodeCheckChanged(CBindingNode* node, int newState) {
    std::lock_guard lock(lock_);
    auto it = folderRows_.find(node);
    if (it == folderRows_.end()) return;
    const bool wasUniform = IsUniformlyChecked();
    // The node must still hold its old state when this is called, because the difference is taken
    // against it: going from 1 to 3 adds 2. Called after the change, it would add 0. The tally is
    // kept up even without a window.
    tally_.fetch_add(newState - node->GetCheckState());
    IFileListWindow* window = window_.load();
    if (!window) return;
    if (it->second->lastDrawnIndex >= 0) window->RepaintRow(it->second->lastDrawnIndex);
    if (wasUniform || IsUniformlyChecked()) window->SetHeaderCheckState(GetAllCheckState());
}

int CFileListData::GetAllCheckState() const {
    const int tally = tally_.load();
    // Tested first because an empty list also has 0 equal to twice its row count and would
    // otherwise count as checked.
    if (tally == 0) return 1;
    return tally == 2 * GetRowCount() ? 3 : 2;
}

bool CFileListData::IsUniformlyChecked() const { return UniformFor(tally_.load(), GetRowCount()); }

// Reads the states from the records and nodes again, for changes that did not pass through this
// store. Rows in states 3, 1 and 2 give 2 + 0 + 1 = 3, which is partly checked out of a possible
// 6.
void CFileListData::RecountTally() {
    std::lock_guard lock(lock_);
    int tally = 0;
    for (FileList_Item* row : rows_)
        if (row) tally += GetRowCheckState(*row) - 1;
    tally_.store(tally);
}

}  // namespace FileSelCtrl
