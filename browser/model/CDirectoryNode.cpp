/*
 * Builds the folder tree and keeps its check marks in the bound records, so a node with a record
 * holds no state of its own. The child list and its map change together under the node data lock.
 * Walks that call back take a referenced copy under the lock and run after it is released. Check
 * changes go down through child nodes and directly into file records, which have no nodes, and go
 * up by letting each parent recompute.
 */
#include "browser/model/CDirectoryNode.h"

#include <algorithm>

#include "browser/model/CheckStateCombiner.h"
#include "browser/model/NodeDataLock.h"
#include "browser/model/PathIcons.h"
#include "browser/model/RecordHelpers.h"
#include "browser/model/SharedTexts.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/writer/DiskNames.h"

namespace FileSelCtrl {

CDirectoryNode::CDirectoryNode(CBindingNode* parent, CFileNode* record)
    : CBindingNode(parent, kPathTree), record_(record) {}

// Gives back the one reference the list holds on each child; a child that someone else still
// references lives on.
CDirectoryNode::~CDirectoryNode() {
    for (CDirectoryNode* child : children_) child->Release();
}

std::string CDirectoryNode::GetCaption() const {
    if (record_ == nullptr || record_->GetProperties() == nullptr) return {};
    const char* stored = record_->GetProperties()->GetName();
    // A folder shows the name it is written under; a file system's root keeps
    // its label. Folders the scan made up, and roots, read in the language in use.
    const std::string name = ShownFolderName(record_, stored ? stored : "");
    if (record_->IsFileSystemNode()) return name;
    return writer::SafeComponent(name, '_', std::string::npos);
}

// File-system nodes whose record has a parent go after their siblings; other folders go first.
int CDirectoryNode::GetInsertPosition() const {
    return record_ != nullptr && record_->IsFileSystemNode() && record_->GetParent() != nullptr ? kInsertLast
                                                                                                : kInsertFirst;
}

int CDirectoryNode::GetIconIndex() const { return IconIndexOf(FolderIconEntry()); }

const IconTypeEntry* CDirectoryNode::GetIconEntry() const { return FolderIconEntry(); }

// Takes over the caller's reference. A second child for the same record stays in the list beside
// the first but replaces it in the map.
void CDirectoryNode::AppendChild(CDirectoryNode* child) {
    NodeWriteLock lock(NodeDataLock());
    children_.push_back(child);
    childMap_[child->GetRecord()] = child;
}

bool CDirectoryNode::HasChildren() const {
    NodeReadLock lock(NodeDataLock());
    return !children_.empty();
}

std::size_t CDirectoryNode::ChildCount() const {
    NodeReadLock lock(NodeDataLock());
    return children_.size();
}

std::vector<NodeRef> CDirectoryNode::GetChildNodes() const {
    NodeReadLock lock(NodeDataLock());
    std::vector<NodeRef> out;
    out.reserve(children_.size());
    for (CDirectoryNode* child : children_) out.push_back(NodeRef::Share(child));
    return out;
}

// The callback returns false to stop the walk. It runs without the lock, so it may call methods
// that take it, as the recursive walks below do; the copied references keep each child alive even
// if it is removed meanwhile.
void CDirectoryNode::ForEachChild(const std::function<bool(CDirectoryNode*)>& fn) const {
    std::vector<Ref<CDirectoryNode>> copy;
    {
        NodeReadLock lock(NodeDataLock());
        copy.reserve(children_.size());
        for (CDirectoryNode* child : children_) copy.push_back(Ref<CDirectoryNode>::Share(child));
    }
    for (const auto& child : copy)
        if (!fn(child.get())) return;
}

// Unlike the walk's callback, the predicate runs while the write lock is held.
int CDirectoryNode::RemoveChildren(const std::function<bool(CDirectoryNode*)>& pick) {
    std::vector<CDirectoryNode*> removed;
    {
        NodeWriteLock lock(NodeDataLock());
        // Moves the picked children to the tail and keeps the remaining ones in their order.
        auto keep = std::stable_partition(children_.begin(), children_.end(),
                                          [&](CDirectoryNode* c) { return !pick(c); });
        removed.assign(keep, children_.end());
        children_.erase(keep, children_.end());
        for (CDirectoryNode* child : removed) {
            auto it = childMap_.find(child->GetRecord());
            // With two children for one record the map may point to the other one, which can be
            // staying; its entry must survive.
            if (it != childMap_.end() && it->second == child) childMap_.erase(it);
        }
    }
    // Released after the lock is dropped, since the last release destroys a child and lets go of
    // its whole subtree.
    for (CDirectoryNode* child : removed) child->Release();
    return static_cast<int>(removed.size());
}

// Detaches the children under the lock, then clears them outside it, because each child's own
// Clear takes the lock again. Clearing before releasing means that a child still referenced
// elsewhere ends up empty too.
void CDirectoryNode::Clear() {
    std::vector<CDirectoryNode*> old;
    {
        NodeWriteLock lock(NodeDataLock());
        old.swap(children_);
        childMap_.clear();
    }
    for (CDirectoryNode* child : old) {
        child->Clear();
        child->Release();
    }
    SetCount(0);
}

CDirectoryNode* CDirectoryNode::FindChild(CFileNode* record) const {
    NodeReadLock lock(NodeDataLock());
    auto it = childMap_.find(record);
    return it == childMap_.end() ? nullptr : it->second;
}

// Returns the first child in list order, whereas the map lookup returns the latest one added for
// the record.
CDirectoryNode* CDirectoryNode::FindChildByRecord(CFileNode* record) const {
    NodeReadLock lock(NodeDataLock());
    for (CDirectoryNode* child : children_)
        if (child->GetRecord() == record) return child;
    return nullptr;
}

bool CDirectoryNode::ContainsRecord(CFileNode* record) const { return FindChild(record) != nullptr; }

bool CDirectoryNode::ContainsChildNode(CBindingNode* node) const {
    return node != nullptr && node->GetRecord() != nullptr && FindChild(node->GetRecord()) != nullptr;
}

// Only a folder record gets a node; a file record just raises the count and yields null. The count
// covers both kinds.
CBindingNode* CDirectoryNode::AddRecord(CFileNode* record, CBindingNode** parentOut) {
    CDirectoryNode* made = nullptr;
    if (IsDirectoryRecord(record)) {
        made = new CDirectoryNode(this, record);
        AppendChild(made);
        // A second reference, for the caller; the first belongs to the child list.
        made->AddRef();
    }
    // The reference on this node goes to the caller through parentOut, or is given back at once
    // when nobody asked for it.
    AddRef();
    if (parentOut) *parentOut = this; else Release();
    AddCount(1);
    return made;
}

// Children whose records the filters reject do not influence the result. Returning the combiner's
// answer ends the walk as soon as it says no more input is needed.
void CDirectoryNode::FoldChildNodes(CheckStateCombiner& fold) const {
    ForEachChild([&](CDirectoryNode* child) {
        if (!Accepts(child->GetRecord())) return true;
        return fold.Add(child->GetCheckState());
    });
}

// Reads the record's stored mark; a node without a record folds its children's states afresh on
// each call, starting from unchecked.
int CDirectoryNode::GetCheckState() const {
    if (record_ != nullptr) return RecordNodeState(record_);
    CheckStateCombiner fold(kNodeUnchecked);
    FoldChildNodes(fold);
    return fold.value;
}

int CDirectoryNode::ComputeCheckState() const {
    CheckStateCombiner fold(record_ ? RecordNodeState(record_) : kNodeUnchecked);
    FoldChildNodes(fold);
    if (fold.Done() || record_ == nullptr) return fold.value;
    // The child nodes cover only folders, so the record's direct children are folded as well to
    // bring in the files. Filtered records are skipped here too.
    for (CFileNode* r = record_->GetFirstChild(); r != nullptr; r = r->GetNextSibling()) {
        if (!Accepts(r)) continue;
        if (!fold.Add(RecordNodeState(r))) break;
    }
    return fold.value;
}

void CDirectoryNode::StoreCheckState(int state) {
    if (record_ != nullptr) SetRecordNodeState(record_, state);
}

// A direct set first writes the state to the whole subtree and leaves this node for last, so the
// parent recomputes only after everything below is up to date. The subtree is written even if this
// node already has the state, in which case the base call returns early. With recompute set,
// nothing below is touched.
void CDirectoryNode::SetCheckState(int state, bool recompute, bool propagateUp) {
    if (!recompute) {
        if (record_ != nullptr)
            for (CFileNode* r = record_->GetFirstChild(); r != nullptr; r = r->GetNextSibling())
                if (!IsDirectoryRecord(r)) SetRecordNodeState(r, state);
        ForEachChild([&](CDirectoryNode* child) {
            // No upward propagation from the children: otherwise each one would make this node
            // recompute in the middle of the change.
            child->SetCheckState(state, false, false);
            return true;
        });
    }
    CBindingNode::SetCheckState(state, recompute, propagateUp);
}

// Stores this node's state before the base call, because the parent recomputes from it. Without
// down it ends after updating itself, which suits RefreshCheckState, as that does its own climb.
void CDirectoryNode::ApplyCheckState(int state, bool down, bool up) {
    if (record_ != nullptr) {
        if (up && GetParent() != nullptr && IsCurrent(GetParent())) ListUpdateRow(state);
        StoreCheckState(state);
        RefreshImage();
        if (down)
            for (CFileNode* r = record_->GetFirstChild(); r != nullptr; r = r->GetNextSibling())
                if (!IsDirectoryRecord(r)) SetRecordNodeState(r, state);
    }
    if (!down) return;
    ForEachChild([&](CDirectoryNode* child) {
        // With up false a child does not refresh its parent, but its base call still marks the
        // listed rows when that child is the current node.
        child->ApplyCheckState(state, true, false);
        return true;
    });
    CBindingNode::ApplyCheckState(state, down, up);
}

// Each folder reads its children's stored marks, so they must be settled first. Nothing climbs to
// the parent here; the recursion itself reaches each level after those below it.
void CDirectoryNode::RecomputeCheckStates() {
    ForEachChild([](CDirectoryNode* child) {
        child->RecomputeCheckStates();
        return true;
    });
    if (record_ == nullptr) return;
    const int value = ComputeCheckState();
    if (value == GetCheckState()) return;
    // A folder with nothing in it keeps its mark rather than turning unchecked.
    if (value == kNodeUnchecked && record_->GetFirstChild() == nullptr) return;
    SetRecordNodeState(record_, value);
    RefreshImage();
}

CSystemDirectory::CSystemDirectory(CBindingNode* root, CFileNode* partitionRecord, int number)
    : CDirectoryNode(root, partitionRecord), number_(number) {}

std::string CSystemDirectory::GetCaption() const {
    const FileSystemTypeCode type = GetRecord() ? GetRecord()->GetFileSystemType() : FsType::kUnknown;
    // The scanned partition's own file system: named as the partition.
    if (IsScannedVolume(GetRecord()))
        return ScannedVolumeCaption(GetParent() != nullptr ? GetParent()->GetCaption() : std::string(), type);
    const std::string text = LostPartitionText();
    return text + std::to_string(number_) + "(" + FileSystemName(type) + ")";
}

// Borrows the parent's icon index, or 0 without a parent, while the icon entry is the drive's.
int CSystemDirectory::GetIconIndex() const { return GetParent() ? GetParent()->GetIconIndex() : 0; }

const IconTypeEntry* CSystemDirectory::GetIconEntry() const { return DriveIconEntry(); }

}  // namespace FileSelCtrl
