// The root of the path tree. A quick scan hands it the root record of the
// scanned file system (a source) and then every record; a deep scan adds one
// numbered lost-partition node per rebuilt partition and files each record
// below it.
#pragma once

#include <string>
#include <vector>

#include "browser/model/CDirectoryNode.h"

namespace FileSelCtrl {

class CSystemRootNode : public CDirectoryNode {
public:
    explicit CSystemRootNode(std::string caption);

    std::string GetCaption() const override;
    int GetIconIndex() const override;
    void Clear() override;
    std::vector<CFileNode*> GetSourceRecords() const override;
    void SetCheckState(int state, bool recompute, bool propagateUp) override;
    void RefreshCheckState() override;
    void ApplyCheckState(int state, bool down, bool up) override;
    int GetCheckState() const override;
    // Quick-scan insertion.
    CBindingNode* AddRecord(CFileNode* record, CBindingNode** parentOut) override;
    // The record's parent is one of the sources.
    bool ContainsRecord(CFileNode* record) const override;
    int ComputeCheckState() const override;
    void StoreCheckState(int state) override;
    void RecomputeCheckStates() override;

    // Drops the child nodes of the source's partition and the source itself.
    void RemoveSource(CFileNode* source);
    // The root's children of the source's partition that a tree item holds.
    void CollectSourceNodes(CFileNode* source, std::vector<NodeRef>& out) const;
    // The node bound to the record, in the quick-scan layout; null when none.
    CDirectoryNode* FindNode(CFileNode* record) const;
    // Deep-scan insertion below the record's lost-partition node.
    CBindingNode* AddRecordDeep(CFileNode* record, CBindingNode** parentOut);

    // A quick scan's file-system root; restarts the lost-partition numbering.
    void AddSource(CFileNode* record);
    // A new numbered lost-partition node (with a reference for the caller);
    // parentOut receives the root with a reference.
    CSystemDirectory* AddLostPartition(CFileNode* partitionRecord, CBindingNode** parentOut);
    void SetCaption(std::string caption);
    void RecomputeSourceStates();
    int LostPartitionCount() const { return lostCounter_; }

private:
    bool IsSource(const CFileNode* record) const;
    // The ancestors of the record from its parent up to, not including, its
    // partition root (nearest first); false when no partition root ends them.
    static bool GatherAncestors(CFileNode* record, std::vector<CFileNode*>& out, CFileNode** partitionRoot);
    template <class Fn>
    void ForEachTopLevelRecord(Fn fn) const;

    std::vector<CFileNode*> sources_;
    std::string caption_;
    int iconIndex_;
    int lostCounter_ = 0;
};

}  // namespace FileSelCtrl
