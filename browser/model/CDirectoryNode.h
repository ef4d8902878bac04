// Path-tree nodes: a folder bound to a found-file record, and a lost
// partition of a deep scan (the folder node of a partition's root record).
// The path tree holds one node per found folder; files are not nodes.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "browser/model/CBindingNode.h"

namespace FileSelCtrl {

class CDirectoryNode : public CBindingNode {
public:
    CDirectoryNode(CBindingNode* parent, CFileNode* record);

    std::string GetCaption() const override;
    int GetInsertPosition() const override;
    int GetIconIndex() const override;
    void Clear() override;
    bool HasOwnFiles() const override { return true; }
    const IconTypeEntry* GetIconEntry() const override;
    std::vector<NodeRef> GetChildNodes() const override;
    CFileNode* GetRecord() const override { return record_; }
    void SetCheckState(int state, bool recompute, bool propagateUp) override;
    void ApplyCheckState(int state, bool down, bool up) override;
    int GetCheckState() const override;
    CBindingNode* AddRecord(CFileNode* record, CBindingNode** parentOut) override;
    bool ContainsRecord(CFileNode* record) const override;
    bool ContainsChildNode(CBindingNode* node) const override;
    int ComputeCheckState() const override;
    void StoreCheckState(int state) override;

    // Linear search of the children by their bound record.
    CDirectoryNode* FindChildByRecord(CFileNode* record) const;
    // Bottom-up: children first, then this node's record from its content.
    virtual void RecomputeCheckStates();
    // The child node mapped under the record (the latest when added twice).
    CDirectoryNode* FindChild(CFileNode* record) const;
    std::size_t ChildCount() const;

protected:
    ~CDirectoryNode() override;

    // Appends a child made for this node (the list keeps the made reference)
    // and maps it under its record.
    void AppendChild(CDirectoryNode* child);
    // Removes and releases every child the predicate picks; returns how many.
    int RemoveChildren(const std::function<bool(CDirectoryNode*)>& pick);
    // Walks a copy of the children, so a concurrent insert cannot move them.
    void ForEachChild(const std::function<bool(CDirectoryNode*)>& fn) const;
    // Folds the states of the children whose records pass the folder filters.
    void FoldChildNodes(struct CheckStateCombiner& fold) const;
    bool HasChildren() const;

private:
    std::vector<CDirectoryNode*> children_;                   // one reference each
    std::unordered_map<CFileNode*, CDirectoryNode*> childMap_;  // record -> child
    CFileNode* record_;
};

class CSystemDirectory : public CDirectoryNode {
public:
    CSystemDirectory(CBindingNode* root, CFileNode* partitionRecord, int number);

    // "<lost-partition text><number>(<file-system name>)"; the scanned
    // partition's own file system (number 0) as ScannedVolumeCaption names it.
    std::string GetCaption() const override;
    int GetIconIndex() const override;
    bool IsGroupNode() const override { return true; }
    const IconTypeEntry* GetIconEntry() const override;
    int Number() const { return number_; }

private:
    int number_;
};

}  // namespace FileSelCtrl
