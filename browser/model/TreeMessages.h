// What the node model tells the windows that show it: the private messages
// it sends to the path and file-type tree windows, the window side of that
// exchange, and the list store that shows the current node's files.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "browser/model/CBindingNode.h"
#include "platform/ui/MessageTarget.h"

class CFileNode;

namespace FileSelCtrl {

// Messages to the tree windows. Nodes travel as pointers in wParam / lParam;
// while the window handles a message the model (or the notice that carried
// it) still holds a reference to them, so a window that keeps a node takes
// its own reference.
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
    // Posted, 0, 0: notices wait in the window's queue (ITreeWindow::notices);
    // the window handles each of them as the message it names.
    kMsgTreeNotices = 2039,
};

// One message for a tree window, queued instead of sent: the nodes it names
// stay alive until the window has handled it.
struct TreeNotice {
    unsigned msg = 0;
    platform::ui::WParam wParam = 0;
    platform::ui::LParam lParam = 0;
    NodeRef node;
    NodeRef parent;
};

// The notices that wait for one window. The model appends a batch after it
// has released its lock; the window takes them all on its own thread.
class TreeNoticeQueue {
public:
    // True when the queue was empty, so the window must be told (one
    // kMsgTreeNotices covers every batch appended before it is handled).
    bool Append(std::vector<TreeNotice>& batch);
    std::vector<TreeNotice> Take();
    void Discard();

private:
    std::mutex mutex_;
    std::vector<TreeNotice> queued_;
};

// A tree window as the model sees it. The window lives on the user-interface
// thread. Notices about new and changed nodes reach it through its queue and
// one posted kMsgTreeNotices; the flush and removal messages are sent with
// platform::ui::SendMessage, which waits until the window has handled them
// (and everything posted before them).
class ITreeWindow : public platform::ui::MessageTarget {
public:
    // What a window does with kMsgTreeNotices: handles each queued notice.
    void HandleQueuedNotices() {
        for (const TreeNotice& n : notices.Take()) OnMessage(n.msg, n.wParam, n.lParam);
    }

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
    TreeNoticeQueue notices;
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
    // Empties both lists (folder content and search hits). Never waits for a
    // disk: a thumbnail in the making is given up, not waited for.
    virtual void Reset() = 0;
    // Returns once no thumbnail worker reads a record of the rows a Reset
    // emptied: for a caller that deletes those records right after, off the
    // window's thread.
    virtual void WaitRecordsLetGo() {}
    // The search list becomes the current list, empty; hits follow.
    virtual void BeginSearch() = 0;
    virtual void AddSearchHit(CFileNode* record) = 0;
    virtual void EndSearch() = 0;
};

}  // namespace FileSelCtrl
