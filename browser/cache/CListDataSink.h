// Connects the node model to the two list stores: what the model tells "the
// list" goes to the folder list, search hits to the search list.
#pragma once

#include "browser/model/TreeMessages.h"

namespace FileSelCtrl {

class CListDataSink : public IListDataSink {
public:
    void ShowNode(CBindingNode* node) override;
    void AddRow(CBindingNode* row, CFileNode* record) override;
    void UpdateRow(CBindingNode* row, int state) override;
    void MarkAllRows(bool checked) override;
    // Both thumbnail workers; resuming tells the list whether it has rows.
    void SuspendThumbnails(bool suspend) override;
    void CancelFillAndWait() override;
    void Reset() override;
    void WaitRecordsLetGo() override;
    void BeginSearch() override;
    void AddSearchHit(CFileNode* record) override;
    void EndSearch() override;
};

}  // namespace FileSelCtrl
