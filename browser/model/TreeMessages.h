// What the node model tells the windows that show it: the private messages
// it sends to the path and file-type tree windows, the window side of that
// exchange, and the list store that shows the current node's files.
#pragma once

#include <atomic>

#include "platform/ui/MessageTarget.h"

class CFileNode;

namespace FileSelCtrl {

class CBindingNode;

// Messages to the tree windows. Nodes travel as pointers in wParam / lParam;
// during a sent message the model still holds a reference to them, so a
// window that keeps a node takes its own reference.
enum TreeMessage : unsigned {
    // wParam the new node, lParam its parent: a folder or lost-partition node was made (path tree).
    kMsgTreeNodeAdded = 2035,
    // Path tree: wParam a std::vector<NodeRef>* of removed nodes that had items.
    // Type tree: 0, 0. After a partition's files were removed.
    kMsgTreeSourceRemoved = 2036,
    // Type tree: wParam 0, lParam a type node that took its first file and has no item yet.
    // Path tree: wParam 1, lParam the node of a renamed record (re-caption it);
    //            wParam 0, lParam the path root (posted: the root caption changed).
    kMsgTreeNodeChanged = 2037,
    // Both trees, before a partition is removed: handle everything queued so far.
    kMsgTreeFlush = 2038,
};

// A tree window as the model sees it. The window lives on the user-interface
// thread; the model sends to it from the scan thread with
// platform::ui::SendMessage, which waits until the window has handled it.
class ITreeWindow : public platform::ui::MessageTarget {
public:
    virtual int GetTreeKind() const = 0;
    // The window drops every item below its root item, re-captions the root
    // item and shows it unchecked. Called from any thread; the window does
    // the work on its own thread before returning.
    virtual void ResetItems() = 0;
    // The node's item shows the node's check state (GetCheckState). Called on
    // the thread that changed the state; the window does the work on its own.
    virtual void RefreshItemState(CBindingNode* node) = 0;
    // Recomputes the check images of every item below the root item.
    virtual void RecomputeItemStates() = 0;
    // Set when check images must be recomputed before the tree is shown again.
    std::atomic<bool> needsRefresh{false};
};

// The list store that shows the current node's files (and the search hits).
// All calls may come from the scan thread; the store guards itself.
class IListDataSink {
public:
    virtual ~IListDataSink() = default;
    // Shows the node's content (a fill of the rows starts).
    virtual void ShowNode(CBindingNode* node) = 0;
    // A record (or a child node's row) arrived in the node on display.
    virtual void AddRow(CBindingNode* row, CFileNode* record) = 0;
    virtual void UpdateRow(CBindingNode* row, int state) = 0;
    virtual void MarkAllRows(bool checked) = 0;
    virtual void SuspendThumbnails(bool suspend) = 0;
    // Cancels a running fill and returns once it has ended. Called before the
    // model is emptied and never while the model's lock is held.
    virtual void CancelFillAndWait() = 0;
    // Empties both lists (folder content and search hits).
    virtual void Reset() = 0;
    // The search list becomes the current list, empty; hits follow.
    virtual void BeginSearch() = 0;
    virtual void AddSearchHit(CFileNode* record) = 0;
    virtual void EndSearch() = 0;
};

}  // namespace FileSelCtrl
