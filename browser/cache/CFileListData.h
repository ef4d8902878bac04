// The rows the file list shows: the content of the current tree node (folder
// list) or the hits of a name search (search list). Rows are added from any
// thread and read by index on the user-interface thread; a running tally of
// the rows' check states gives the header's check box without a walk.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "browser/model/FileList_Item.h"
#include "browser/model/XUnknown.h"

class CFileNode;

namespace FileSelCtrl {

class CBindingNode;
class IFileListWindow;

using RowRef = Ref<FileList_Item>;

class CFileListData {
public:
    CFileListData() = default;
    virtual ~CFileListData();
    CFileListData(const CFileListData&) = delete;
    CFileListData& operator=(const CFileListData&) = delete;

    // The two process-wide stores and the one that is shown.
    static CFileListData& FolderList();
    static CFileListData& SearchList();
    static bool SearchListActive();
    static CFileListData& GetCurrent();
    // Moves the attached window to the chosen store (both emptied first with resetBoth).
    static void SwitchCurrent(bool search, bool resetBoth);

    RowRef GetRow(int index) const;
    int GetRowCount() const;
    int FindFolderRowIndex(CBindingNode* node) const;

    void AttachList(IFileListWindow* window);
    IFileListWindow* GetListCtrl() const { return window_.load(); }

    // Empties the rows and lists the node's child nodes and own files.
    void ShowNode(CBindingNode* node);
    void Reset();
    // Pumps window messages until no fill of this store is running.
    void WaitFillIdle();
    void ClearRows();

    // Directory records are not listed (-1). index -1 appends; otherwise the
    // row replaces the one at index (or extends the list up to it).
    int AddFileRow(CFileNode* record, int index = -1);
    int AddFolderRow(CBindingNode* node, int index = -1);
    // Append and tell the window which rows are new.
    void InsertRecordRow(CFileNode* record);
    void InsertFolderRow(CBindingNode* node);
    int AppendFileRow(CFileNode* record) { return AddFileRow(record, -1); }
    void PostCountChanged(int first);
    void ResetSelection();
    // Every folder row takes its node's caption again (counts, a new
    // language); the rows drawn are repainted.
    void RefreshFolderCaptions();

    void Sort(bool ascending, int column);
    int GetSortColumn() const { return sortColumn_.load(); }

    // Check states: 1 unchecked, 2 partly, 3 checked.
    static int GetRowCheckState(const FileList_Item& row);
    static void SetRowCheckState(FileList_Item& row, int state);
    void SetRowChecked(bool checked, FileList_Item& row);
    void CheckAllRows(bool checked);
    // The current node gave its state to everything below it: every row now
    // has that state, so the tally and the header follow without a walk.
    void OnCurrentNodeMarked(bool checked);
    void OnNodeCheckChanged(CBindingNode* node, int newState);
    int GetAllCheckState() const;
    bool IsUniformlyChecked() const;
    int GetCheckTally() const { return tally_.load(); }
    // Sums the rows' states afresh (after a tab switch).
    void RecountTally();

private:
    int StoreRow(FileList_Item* row, int index);
    bool UniformFor(int tally, int rows) const { return tally == 0 || tally == 2 * rows; }

    mutable std::recursive_mutex lock_;
    std::vector<FileList_Item*> rows_;  // one reference each
    std::unordered_map<CFileNode*, FileList_Item*> recordRows_;
    std::unordered_map<CBindingNode*, FileList_Item*> folderRows_;
    std::atomic<int> sortColumn_{0};
    std::atomic<int> tally_{0};
    std::atomic<IFileListWindow*> window_{nullptr};
};

}  // namespace FileSelCtrl
