/*
 * Implements tree nodes that hold files grouped by file system ancestor, with captions, counts and
 * check states, and splits long lists into pages. NodeDataLock guards caption_, children_ and
 * fileMap_; methods that call into children work on a copy from ChildrenNow, taken and unlocked
 * beforehand, because the children lock for themselves. A node's count also covers files below it,
 * so adding or removing files has to adjust each level on the path. CFileVirtualDisplayNode keeps
 * the first kFilesPerPage files itself and sends later ones to page children.
 */
#include "browser/model/CFileVirtualNode.h"

#include <cstdio>
#include <cstdlib>

#include "browser/model/CheckStateCombiner.h"
#include "browser/model/NodeDataLock.h"
#include "browser/model/RecordHelpers.h"
#include "engine/CFileNode.h"

namespace FileSelCtrl {

CFileVirtualNode::CFileVirtualNode(CBindingNode* parent, std::string caption, int iconIndex, int kind, bool leaf,
                                   int insertPosition)
    : CBindingNode(parent, kind),
      caption_(std::move(caption)),
      iconIndex_(iconIndex),
      leaf_(leaf),
      insertPosition_(insertPosition) {}

CFileVirtualNode::~CFileVirtualNode() { DeleteContents(); }

std::string CFileVirtualNode::GetCaption() const {
    return RawCaption() + " (" + std::to_string(std::abs(Count())) + ")";
}

std::string CFileVirtualNode::RawCaption() const {
    NodeReadLock lock(NodeDataLock());
    return caption_;
}

void CFileVirtualNode::SetCaption(std::string caption) {
    NodeWriteLock lock(NodeDataLock());
    caption_ = std::move(caption);
}

void CFileVirtualNode::AppendChild(CFileVirtualNode* child) {
    NodeWriteLock lock(NodeDataLock());
    // No reference is added: the node takes over the creator's, and DeleteContents gives it up.
    children_.push_back(child);
}

std::vector<CFileVirtualNode*> CFileVirtualNode::ChildrenNow() const {
    NodeReadLock lock(NodeDataLock());
    return children_;
}

std::vector<NodeRef> CFileVirtualNode::GetChildNodes() const {
    NodeReadLock lock(NodeDataLock());
    std::vector<NodeRef> out;
    out.reserve(children_.size());
    // Shared while the lock is held, so DeleteContents cannot detach and release the child between
    // reading and sharing it.
    for (CFileVirtualNode* child : children_) out.push_back(NodeRef::Share(child));
    return out;
}

void CFileVirtualNode::CollectFiles(std::vector<CFileNode*>& out) const {
    NodeReadLock lock(NodeDataLock());
    for (const auto& [key, list] : fileMap_) out.insert(out.end(), list.begin(), list.end());
}

int CFileVirtualNode::OwnFileCount() const {
    NodeReadLock lock(NodeDataLock());
    std::size_t n = 0;
    for (const auto& [key, list] : fileMap_) n += list.size();
    return static_cast<int>(n);
}

void CFileVirtualNode::AddFileToMap(CFileNode* record) {
    {
        NodeWriteLock lock(NodeDataLock());
        // Grouping by ancestor lets DropList remove a whole partition's files with one erase.
        fileMap_[GetFileSystemAncestor(record)].push_back(record);
    }
    AddCount(1);
}

// Returns how many files went, 0 for an unknown key. It leaves the count alone, so the caller must
// subtract the result.
int CFileVirtualNode::DropList(CFileNode* key) {
    NodeWriteLock lock(NodeDataLock());
    auto it = fileMap_.find(key);
    if (it == fileMap_.end()) return 0;
    const int n = static_cast<int>(it->second.size());
    fileMap_.erase(it);
    return n;
}

void CFileVirtualNode::Clear() {
    {
        NodeWriteLock lock(NodeDataLock());
        fileMap_.clear();
    }
    SetCount(0);
    StoreCheckState(kNodeUnchecked);
    // The children stay in the tree and are emptied in turn; only DeleteContents detaches them.
    for (CFileVirtualNode* child : ChildrenNow()) child->Clear();
}

void CFileVirtualNode::DeleteContents() {
    std::vector<CFileVirtualNode*> old;
    {
        NodeWriteLock lock(NodeDataLock());
        old.swap(children_);
        fileMap_.clear();
    }
    // Released outside the lock, because a child's destructor runs DeleteContents, which takes
    // NodeDataLock again.
    for (CFileVirtualNode* child : old) child->Release();
}

int CFileVirtualNode::RemoveSourceFiles(CFileNode* key) {
    int total = 0;
    for (CFileVirtualNode* child : ChildrenNow()) {
        int removed = 0;
        child->RemoveFilesOf(key, removed);
        total += removed;
    }
    // The children have already lowered their own counts, so only this node's is left to correct.
    AddCount(-total);
    return Count();
}

void CFileVirtualNode::RemoveFilesOf(CFileNode* key, int& removed) {
    int here = 0;
    if (!leaf_) {
        for (CFileVirtualNode* child : ChildrenNow()) child->RemoveFilesOf(key, here);
    } else {
        here = DropList(key);
    }
    AddCount(-here);
    // Adds to removed instead of setting it, so a parent can pass one variable to all its
    // children. here starts at 0, so that this node subtracts only what its own subtree lost.
    removed += here;
}

void CFileVirtualNode::SetAllRecords(int state) {
    NodeReadLock lock(NodeDataLock());
    for (const auto& [key, list] : fileMap_)
        for (CFileNode* record : list) SetRecordNodeState(record, state);
}

int CFileVirtualNode::ComputeCheckState() const {
    CheckStateCombiner fold(kNodeUnchecked);
    for (CFileVirtualNode* child : ChildrenNow()) {
        // A child without files is skipped, so its state cannot distort the result for the files
        // that exist.
        if (child->Count() == 0) continue;
        if (!fold.Add(child->GetCheckState())) return fold.value;
    }
    // Taken only after the child loop, because ChildrenNow takes the same lock.
    NodeReadLock lock(NodeDataLock());
    for (const auto& [key, list] : fileMap_)
        for (CFileNode* record : list)
            if (!fold.Add(RecordNodeState(record))) return fold.value;
    return fold.value;
}

void CFileVirtualNode::SetCheckState(int state, bool recompute, bool propagateUp) {
    if (!recompute) {
        // The children get propagateUp false, so they do not each report back; the caller's
        // propagateUp is passed on once, by the base call below.
        for (CFileVirtualNode* child : ChildrenNow()) child->SetCheckState(state, false, false);
        SetAllRecords(state);
    }
    CBindingNode::SetCheckState(state, true, propagateUp);
}

void CFileVirtualNode::ApplyCheckState(int state, bool down, bool up) {
    if (up && GetParent() != nullptr && IsCurrent(GetParent())) ListUpdateRow(state);
    StoreCheckState(state);
    if (!down) return;
    for (CFileVirtualNode* child : ChildrenNow()) {
        // up is false because the change comes from this node, which needs no report back.
        child->ApplyCheckState(state, true, false);
        if (child->Host()) child->Host()->RefreshTreeItemState(child);
    }
    SetAllRecords(state);
    CBindingNode::ApplyCheckState(state, down, up);
}

CFileVirtualDisplayNode::CFileVirtualDisplayNode(CBindingNode* parent, std::string caption, int iconIndex, int kind)
    : CFileVirtualNode(parent, std::move(caption), iconIndex, kind, true, kInsertLast), pageIndex_(-1) {}

CFileVirtualDisplayNode::CFileVirtualDisplayNode(CBindingNode* parent, std::string caption, int iconIndex, int kind,
                                                 bool leaf, int insertPosition)
    : CFileVirtualNode(parent, std::move(caption), iconIndex, kind, leaf, insertPosition), pageIndex_(0) {}

void CFileVirtualDisplayNode::Clear() {
    CFileVirtualNode::Clear();
    if (!IsPage()) {
        nextPage_ = nullptr;
        pageIndex_ = 0;
    }
}

void CFileVirtualDisplayNode::AddFile(CFileNode* record, CBindingNode** out) {
    // nextPage_ is set once this node is full. The count still rises here, so that it covers the
    // pages too.
    if (nextPage_ != nullptr) {
        AddCount(1);
        nextPage_->AddFile(record, out);
        return;
    }
    AddFileToMap(record);
    AddRef();
    // The reference goes to the caller with the pointer, or is dropped at once if no one asked for
    // it.
    if (out) *out = this; else Release();
    // Reaching the limit makes the next page at once, before another file arrives, so a test for
    // equality is enough. A full page asks its parent, which keeps the pages siblings and moves
    // the parent's nextPage_ on.
    if (Count() != kFilesPerPage) return;
    if (IsPage()) {
        if (auto* parent = dynamic_cast<CFileVirtualDisplayNode*>(GetParent())) parent->MakePage();
    } else {
        MakePage();
    }
}

void CFileVirtualDisplayNode::MakePage() {
    const int n = ++pageIndex_;
    char caption[48];
    // If kFilesPerPage were 1000, the node itself would hold files 0 to 999, and its pages would
    // read "1000 - 1999", then "2000 - 2999".
    std::snprintf(caption, sizeof caption, "%04d - %04d", n * kFilesPerPage, n * kFilesPerPage + kFilesPerPage - 1);
    auto* page = new CFileVirtualDisplayNode(this, caption, GetIconIndex(), GetKind());
    AppendChild(page);
    nextPage_ = page;
}

void CFileVirtualDisplayNode::RemoveFilesOf(CFileNode* key, int& removed) {
    // A leaf that is not a page can still have pages as children. The base version would drop only
    // the leaf's own list, so that case is handled below.
    if (!IsLeaf() || IsPage()) {
        CFileVirtualNode::RemoveFilesOf(key, removed);
        return;
    }
    int here = DropList(key);
    const std::vector<CFileVirtualNode*> pages = ChildrenNow();
    for (CFileVirtualNode* page : pages) {
        int dropped = 0;
        page->RemoveFilesOf(key, dropped);
        here += dropped;
    }
    AddCount(-here);
    removed += here;
    // New files fill the last page.
    nextPage_ = pages.empty() ? nullptr : static_cast<CFileVirtualDisplayNode*>(pages.back());
}

}  // namespace FileSelCtrl
