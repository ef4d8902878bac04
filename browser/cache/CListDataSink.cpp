/*
 * Forwards what the node model reports to the folder store or the search store, and fill and
 * thumbnail control to free functions. The sink keeps no state of its own. A search empties the
 * search store before the current list is switched, then appends hits one at a time and finishes
 * with a count change.
 */
#include "browser/cache/CListDataSink.h"

#include "browser/cache/CFileListData.h"
#include "browser/cache/ListCompanions.h"
#include "browser/model/IFileListWindow.h"

namespace FileSelCtrl {

void CListDataSink::ShowNode(CBindingNode* node) { CFileListData::FolderList().ShowNode(node); }

void CListDataSink::AddRow(CBindingNode* row, CFileNode* record) {
    // The node wins when both are given; with both null nothing is added.
    if (row) {
        CFileListData::FolderList().InsertFolderRow(row);
    } else if (record) {
        CFileListData::FolderList().InsertRecordRow(record);
    }
}

void CListDataSink::UpdateRow(CBindingNode* row, int state) { CFileListData::FolderList().OnNodeCheckChanged(row, state); }

void CListDataSink::MarkAllRows(bool checked) { CFileListData::FolderList().OnCurrentNodeMarked(checked); }

void CListDataSink::SuspendThumbnails(bool suspend) {
    FileSelCtrl::SuspendThumbnails(suspend);
    // Only a resume goes on to tell the current list's view whether it has rows.
    if (suspend) return;
    CFileListData& current = CFileListData::GetCurrent();
    if (IFileListWindow* window = current.GetListCtrl()) window->SetHasRows(current.GetRowCount() > 0);
}

void CListDataSink::CancelFillAndWait() { CancelFillsAndWait(); }

void CListDataSink::Reset() {
    CFileListData::FolderList().Reset();
    CFileListData::SearchList().Reset();
    // The next scan may read another device: its first thumbnail asks again.
    ForgetScanDevices();
}

void CListDataSink::WaitRecordsLetGo() { WaitThumbnailRowsLetGo(); }

void CListDataSink::BeginSearch() {
    CFileListData::SearchList().Reset();
    CFileListData::SwitchCurrent(true, false);
}

void CListDataSink::AddSearchHit(CFileNode* record) { CFileListData::SearchList().AppendFileRow(record); }

void CListDataSink::EndSearch() { CFileListData::SearchList().PostCountChanged(0); }

}  // namespace FileSelCtrl
