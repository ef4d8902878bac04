// Nodes of the file-type and modified-date trees: fixed categories and
// buckets that hold lists of found-file records, kept per partition (source
// key) so one partition's files can be dropped at once. A node that would
// hold more than 9999 files opens page children of 10000 files each.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "browser/model/CBindingNode.h"

namespace FileSelCtrl {

inline constexpr int kFilesPerPage = 10000;

class CFileVirtualNode : public CBindingNode {
public:
    CFileVirtualNode(CBindingNode* parent, std::string caption, int iconIndex, int kind, bool leaf,
                     int insertPosition);

    // "<caption> (<count>)".
    std::string GetCaption() const override;
    int GetInsertPosition() const override { return insertPosition_; }
    int GetIconIndex() const override { return iconIndex_; }
    void Clear() override;
    bool HasOwnFiles() const override { return leaf_; }
    std::vector<NodeRef> GetChildNodes() const override;
    void CollectFiles(std::vector<CFileNode*>& out) const override;
    bool IsEmpty() const override { return Count() == 0; }
    void SetCheckState(int state, bool recompute, bool propagateUp) override;
    void ApplyCheckState(int state, bool down, bool up) override;
    int GetCheckState() const override { return checkState_.load(std::memory_order_relaxed); }
    int ComputeCheckState() const override;
    void StoreCheckState(int state) override { checkState_.store(state, std::memory_order_relaxed); }

    virtual void BuildChildren() {}
    // Drops every file of the partition below this root; the new count.
    virtual int RemoveSourceFiles(CFileNode* key);
    virtual void RemoveFilesOf(CFileNode* key, int& removed);
    // Files the record under its source key; the count rises by one.
    virtual void AddFileToMap(CFileNode* record);
    // Releases all children and drops all lists (the destructor's work).
    virtual void DeleteContents();

    void SetCaption(std::string caption);
    std::string RawCaption() const;
    bool IsLeaf() const { return leaf_; }
    // The number of records in this node's own lists.
    int OwnFileCount() const;

protected:
    ~CFileVirtualNode() override;

    void AppendChild(CFileVirtualNode* child);
    // The children as they are now; the caller runs on the thread that adds
    // children (or holds the manager's lock), so the pointers stay valid.
    std::vector<CFileVirtualNode*> ChildrenNow() const;
    // Drops the list of one key; its length.
    int DropList(CFileNode* key);
    void SetAllRecords(int state);

private:
    std::string caption_;
    int iconIndex_;
    bool leaf_;
    std::atomic<int> checkState_{1};
    std::vector<CFileVirtualNode*> children_;                // one reference each
    std::map<CFileNode*, std::vector<CFileNode*>> fileMap_;  // source key -> records
    int insertPosition_;
};

class CFileVirtualDisplayNode : public CFileVirtualNode {
public:
    // A page: leaf, inserted last, page index -1.
    CFileVirtualDisplayNode(CBindingNode* parent, std::string caption, int iconIndex, int kind);
    // A category or bucket: page index 0.
    CFileVirtualDisplayNode(CBindingNode* parent, std::string caption, int iconIndex, int kind, bool leaf,
                            int insertPosition);

    bool IsGroupNode() const override { return !IsPage(); }
    void Clear() override;
    void RemoveFilesOf(CFileNode* key, int& removed) override;

    // Files the record here or in the page that takes new files; out gets the
    // node that took it, with a reference.
    void AddFile(CFileNode* record, CBindingNode** out);
    bool IsPage() const { return pageIndex_ == -1; }

private:
    void MakePage();

    CFileVirtualDisplayNode* nextPage_ = nullptr;
    int pageIndex_;
};

}  // namespace FileSelCtrl
