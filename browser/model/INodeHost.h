// What browser nodes ask of the model that owns them: whether a record passes
// the folder filters, which node the list shows, and telling the tree image
// and the list rows of check-state changes. The node manager implements it.
#pragma once

class CFileNode;

namespace FileSelCtrl {

class CBindingNode;

class INodeHost {
public:
    virtual ~INodeHost() = default;
    virtual bool AcceptsRecord(CFileNode* record) = 0;
    virtual bool IsCurrentNode(const CBindingNode* node) const = 0;
    // The node's tree item shows the node's current check state.
    virtual void RefreshTreeItemState(CBindingNode* node) = 0;
    // The list shows `row` (a child of the current node) in this state.
    virtual void ListUpdateRow(CBindingNode* row, int state) = 0;
    // Every row of the list, which shows the current node, checked or not.
    virtual void ListMarkAllRows(bool checked) = 0;
};

}  // namespace FileSelCtrl
