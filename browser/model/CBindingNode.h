// The common interface of every node of the browser's trees (path, file type,
// modified date): caption, icon, children, held files and the three-state
// check marks, with the base behaviour the node classes refine.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "browser/model/INodeHost.h"
#include "browser/model/XUnknown.h"

class CFileNode;

namespace FileSelCtrl {

struct IconTypeEntry;

// Tree kinds: which tree a node (or a tree window) belongs to.
enum TreeKind : int { kTypeTree = 0, kDateTree = 1, kPathTree = 2 };

// Where a tree window inserts a node among its siblings.
enum InsertPosition : int { kInsertSorted = 0, kInsertFirst = 1, kInsertLast = 2 };

class CBindingNode;
using NodeRef = Ref<CBindingNode>;

class CBindingNode : public XUnknown {
public:
    virtual std::string GetCaption() const { return {}; }
    virtual CBindingNode* GetParent() const { return parent_; }
    virtual int GetInsertPosition() const { return kInsertLast; }
    virtual int GetIconIndex() const { return 0; }
    // True makes the tree window re-caption the item and visit its children
    // after a source was removed.
    virtual bool IsGroupNode() const { return false; }
    virtual void Clear() {}
    // The node holds files itself (their number is Count()).
    virtual bool HasOwnFiles() const { return false; }
    virtual const IconTypeEntry* GetIconEntry() const { return nullptr; }
    // A copy of the children, each with a reference; safe on any thread.
    virtual std::vector<NodeRef> GetChildNodes() const { return {}; }
    // Appends the file records the node holds; safe on any thread.
    virtual void CollectFiles(std::vector<CFileNode*>&) const {}
    virtual std::vector<CFileNode*> GetSourceRecords() const { return {}; }
    virtual CFileNode* GetRecord() const { return nullptr; }
    virtual bool IsEmpty() const { return false; }
    virtual void SetCheckState(int state, bool recompute, bool propagateUp);
    virtual void RefreshCheckState();
    virtual void ApplyCheckState(int state, bool down, bool up);
    virtual int GetCheckState() const = 0;
    // Files the record below this node. Returns a new child node (with a
    // reference for the caller) or null; parentOut receives the node that
    // took the record, with a reference, when there is one.
    virtual CBindingNode* AddRecord(CFileNode*, CBindingNode** /*parentOut*/) { return nullptr; }
    virtual bool ContainsRecord(CFileNode*) const { return false; }
    virtual bool ContainsChildNode(CBindingNode*) const { return false; }
    virtual int ComputeCheckState() const { return 1; }
    virtual void StoreCheckState(int) {}

    void* GetTreeItem() const { return treeItem_.load(std::memory_order_acquire); }
    // The tree window records its item; it holds a reference while the item exists.
    void SetTreeItem(void* item) { treeItem_.store(item, std::memory_order_release); }
    int GetKind() const { return kind_; }
    int Count() const { return count_.load(std::memory_order_relaxed); }
    INodeHost* Host() const { return host_; }
    // Roots learn their host from the manager; children take their parent's.
    void SetHost(INodeHost* host) { host_ = host; }

protected:
    CBindingNode(CBindingNode* parent, int kind)
        : parent_(parent), kind_(kind), host_(parent ? parent->host_ : nullptr) {}

    void AddCount(int n) { count_.fetch_add(n, std::memory_order_relaxed); }
    void SetCount(int n) { count_.store(n, std::memory_order_relaxed); }

    // Host services with the answers of a model without a host.
    bool Accepts(CFileNode* record) const { return host_ == nullptr || host_->AcceptsRecord(record); }
    bool IsCurrent(const CBindingNode* node) const { return host_ != nullptr && host_->IsCurrentNode(node); }
    void RefreshImage() { if (host_) host_->RefreshTreeItemState(this); }
    void ListUpdateRow(int state) { if (host_) host_->ListUpdateRow(this, state); }
    void ListMarkAll(bool checked) { if (host_) host_->ListMarkAllRows(checked); }

private:
    CBindingNode* parent_;
    std::atomic<int> count_{0};  // written by the scan thread, read by the windows
    const int kind_;
    std::atomic<void*> treeItem_{nullptr};
    INodeHost* host_;
};

}  // namespace FileSelCtrl
