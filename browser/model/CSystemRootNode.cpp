/*
 * Heads the path tree and places records below it. A quick scan's partition is only an entry in
 * sources_, with its top-level records directly under this root, while a lost partition gets a
 * CSystemDirectory child of its own. To place a record, the code gathers its parent records up to
 * the partition and follows them back down through the nodes, so directories have to be filed
 * before their contents. Check states combine the child nodes with the sources' top-level records.
 */
#include "browser/model/CSystemRootNode.h"

#include <algorithm>

#include "app/scan/ScanLabel.h"
#include "browser/model/CheckStateCombiner.h"
#include "browser/model/NodeDataLock.h"
#include "browser/model/PathIcons.h"
#include "browser/model/RecordHelpers.h"
#include "browser/model/SharedTexts.h"
#include "engine/CFileNode.h"

namespace FileSelCtrl {

CSystemRootNode::CSystemRootNode(std::string caption)
    : CDirectoryNode(nullptr, nullptr), caption_(std::move(caption)), iconIndex_(IconIndexOf(DriveIconEntry())) {}

std::string CSystemRootNode::GetCaption() const {
    std::string caption;
    {
        // Only the copy is made under the lock; the label is translated after it is released.
        NodeReadLock lock(NodeDataLock());
        caption = caption_;
    }
    // The scan's label, made in the language of its time, read in today's.
    return ShownScanLabel(caption);
}

void CSystemRootNode::SetCaption(std::string caption) {
    NodeWriteLock lock(NodeDataLock());
    caption_ = std::move(caption);
}

int CSystemRootNode::GetIconIndex() const { return iconIndex_; }

// Returns a copy, so callers can walk the sources, and take the node data lock again, without
// holding it meanwhile.
std::vector<CFileNode*> CSystemRootNode::GetSourceRecords() const {
    NodeReadLock lock(NodeDataLock());
    return sources_;
}

bool CSystemRootNode::IsSource(const CFileNode* record) const {
    if (record == nullptr) return false;
    NodeReadLock lock(NodeDataLock());
    return std::find(sources_.begin(), sources_.end(), record) != sources_.end();
}

// Makes no node and does not look for duplicates, so a source is to be added once: RemoveSource
// erases a single entry. Lost partitions are numbered from 1 again afterwards.
void CSystemRootNode::AddSource(CFileNode* record) {
    NodeWriteLock lock(NodeDataLock());
    sources_.push_back(record);
    lostCounter_ = 0;
}

void CSystemRootNode::Clear() {
    CDirectoryNode::Clear();
    NodeWriteLock lock(NodeDataLock());
    sources_.clear();
    lostCounter_ = 0;
}

CSystemDirectory* CSystemRootNode::AddLostPartition(CFileNode* partitionRecord, CBindingNode** parentOut) {
    // The scanned partition itself takes no lost partition's number.
    if (!IsScannedVolume(partitionRecord)) ++lostCounter_;
    // A scanned volume gets 0 and leaves the counter alone: lost, scanned, lost are numbered 1, 0,
    // 2.
    auto* node = new CSystemDirectory(this, partitionRecord, IsScannedVolume(partitionRecord) ? 0 : lostCounter_);
    AppendChild(node);
    // The caller receives a reference on the node and, through parentOut, one on this root.
    // Without parentOut the second is given back at once.
    node->AddRef();
    AddRef();
    if (parentOut) *parentOut = this; else Release();
    return node;
}

// Fills out from the nearest parent upwards, without the partition: for a record in partition/a/b
// it holds b, a. Directly below the partition it stays empty. Returns false if the parents end
// before a partition root.
bool CSystemRootNode::GatherAncestors(CFileNode* record, std::vector<CFileNode*>& out, CFileNode** partitionRoot) {
    for (CFileNode* a = record->GetParent(); a != nullptr; a = a->GetParent()) {
        if (IsPartitionRoot(a)) {
            *partitionRoot = a;
            return true;
        }
        out.push_back(a);
    }
    return false;
}

CBindingNode* CSystemRootNode::AddRecord(CFileNode* record, CBindingNode** parentOut) {
    if (parentOut) *parentOut = nullptr;
    if (record == nullptr) return nullptr;
    // A source has no node of its own, so its top-level records go straight under this root.
    if (IsSource(record->GetParent())) return CDirectoryNode::AddRecord(record, parentOut);
    std::vector<CFileNode*> ancestors;
    CFileNode* partition = nullptr;
    // Records of a partition that is not registered as a source are refused.
    if (!GatherAncestors(record, ancestors, &partition) || !IsSource(partition)) return nullptr;
    CDirectoryNode* node = this;
    // Read backwards, the list leads from the top down: b, a is followed as a, then b. If a step
    // finds no node, the record is not filed.
    for (auto it = ancestors.rbegin(); it != ancestors.rend() && node != nullptr; ++it) node = node->FindChild(*it);
    if (node == nullptr) return nullptr;
    return node->AddRecord(record, parentOut);
}

CBindingNode* CSystemRootNode::AddRecordDeep(CFileNode* record, CBindingNode** parentOut) {
    if (parentOut) *parentOut = nullptr;
    if (record == nullptr) return nullptr;
    std::vector<CFileNode*> ancestors;
    CFileNode* partition = nullptr;
    if (!GatherAncestors(record, ancestors, &partition)) return nullptr;
    // Unlike AddRecord, starts at the partition's own child node and asks for no registered
    // source. With no directories in between, the record goes right into that node.
    CDirectoryNode* node = FindChild(partition);
    for (auto it = ancestors.rbegin(); it != ancestors.rend() && node != nullptr; ++it) node = node->FindChild(*it);
    if (node == nullptr) return nullptr;
    return node->AddRecord(record, parentOut);
}

bool CSystemRootNode::ContainsRecord(CFileNode* record) const {
    return record != nullptr && IsSource(record->GetParent());
}

CDirectoryNode* CSystemRootNode::FindNode(CFileNode* record) const {
    if (record == nullptr) return nullptr;
    // Top-level records are looked for among this root's own children.
    if (IsPartitionRoot(record->GetParent())) return FindChildByRecord(record);
    std::vector<CFileNode*> ancestors;
    CFileNode* partition = nullptr;
    if (!GatherAncestors(record, ancestors, &partition)) return nullptr;
    const CDirectoryNode* node = this;
    for (auto it = ancestors.rbegin(); it != ancestors.rend() && node != nullptr; ++it)
        node = node->FindChildByRecord(*it);
    // The loop ends at the parent directory's node; the record itself is the last step.
    return node ? node->FindChildByRecord(record) : nullptr;
}

void CSystemRootNode::CollectSourceNodes(CFileNode* source, std::vector<NodeRef>& out) const {
    // The tree's reference and the walk's make 2, so a node is collected only if a third holder
    // exists. The caller's NodeRef then keeps it alive after RemoveSource.
    ForEachChild([&](CDirectoryNode* child) {
        // The walk's own reference is one of those counted.
        if (GetFileSystemAncestor(child->GetRecord()) == source && child->GetRefCount() > 2)
            out.push_back(NodeRef::Share(child));
        return true;
    });
}

void CSystemRootNode::RemoveSource(CFileNode* source) {
    const int removed =
        RemoveChildren([&](CDirectoryNode* child) { return GetFileSystemAncestor(child->GetRecord()) == source; });
    // The count covers child nodes and the sources' top-level files, so it falls in two steps:
    // with 3 child nodes and 5 such files, first by 3, then by 5.
    AddCount(-removed);
    bool wasSource = false;
    {
        NodeWriteLock lock(NodeDataLock());
        auto it = std::find(sources_.begin(), sources_.end(), source);
        if (it != sources_.end()) {
            sources_.erase(it);
            wasSource = true;
        }
    }
    // A lost partition is not in sources_ and has no files directly under this root, so the first
    // step was enough.
    if (!wasSource) return;
    int files = 0;
    // Reads the source's children, so the records must still exist during this call.
    for (CFileNode* r = source->GetFirstChild(); r != nullptr; r = r->GetNextSibling())
        if (!IsDirectoryRecord(r)) ++files;
    AddCount(-files);
}

// When fn returns false the walk ends for all sources, not only for the current one.
template <class Fn>
void CSystemRootNode::ForEachTopLevelRecord(Fn fn) const {
    for (CFileNode* source : GetSourceRecords())
        for (CFileNode* r = source->GetFirstChild(); r != nullptr; r = r->GetNextSibling())
            if (!fn(r)) return;
}

int CSystemRootNode::GetCheckState() const {
    CheckStateCombiner fold(kNodeUnchecked);
    FoldChildNodes(fold);
    if (fold.Done()) return fold.value;
    // Records refused by the filter are passed over without ending the walk; an accepted one ends
    // it once the fold needs no more input.
    ForEachTopLevelRecord([&](CFileNode* r) { return !Accepts(r) || fold.Add(RecordNodeState(r)); });
    return fold.value;
}

int CSystemRootNode::ComputeCheckState() const {
    const bool hasChildren = HasChildren();
    // The base is asked only when there are child nodes.
    CheckStateCombiner fold(hasChildren ? CDirectoryNode::ComputeCheckState() : kNodeUnchecked, hasChildren);
    if (fold.Done()) return fold.value;
    // No filter test here, unlike GetCheckState: refused records count as well.
    ForEachTopLevelRecord([&](CFileNode* r) { return fold.Add(RecordNodeState(r)); });
    return fold.value;
}

void CSystemRootNode::StoreCheckState(int state) {
    for (CFileNode* source : GetSourceRecords()) {
        SetRecordNodeState(source, state);
        // Only files are written at this level; top-level directories are left out.
        for (CFileNode* r = source->GetFirstChild(); r != nullptr; r = r->GetNextSibling())
            if (!IsDirectoryRecord(r)) SetRecordNodeState(r, state);
    }
}

void CSystemRootNode::SetCheckState(int state, bool recompute, bool /*propagateUp*/) {
    // This root has no parent, so the upward flag is dropped and false is passed on.
    CDirectoryNode::SetCheckState(state, recompute, false);
    RefreshImage();
}

void CSystemRootNode::RefreshCheckState() {
    RefreshImage();
    RecomputeSourceStates();
}

void CSystemRootNode::ApplyCheckState(int state, bool down, bool up) {
    // Going down, the source records and their top-level files get the state before the base
    // applies it.
    if (down) StoreCheckState(state);
    CDirectoryNode::ApplyCheckState(state, down, up);
}

void CSystemRootNode::RecomputeCheckStates() {
    CDirectoryNode::RecomputeCheckStates();
    // Runs after the base has recomputed the nodes; the image comes last so that it shows the
    // final state.
    RecomputeSourceStates();
    RefreshImage();
}

void CSystemRootNode::RecomputeSourceStates() {
    // Sources have no node here that would update their record, so each is derived separately.
    for (CFileNode* source : GetSourceRecords()) DeriveRecordState(source);
}

}  // namespace FileSelCtrl
