// What a deep scan run outside the program reports to: the finished trees
// kept, every file let through, a progress that never pauses or stops. Used
// by qvscan deep and the deep-pass fuzz target.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/scan/IDirectoryTree.h"
#include "engine/scan/IProgress.h"
#include "engine/scan/IRecoveryFilter.h"

namespace qvscan {

// Keeps the finished trees the builder hands over; shows nothing live but
// tells the given counter of every file the builder accepts on the way.
class FinishedTrees : public IDirectoryTree {
public:
    FinishedTrees() = default;
    explicit FinishedTrees(std::function<void()> countFile) : countFile_(std::move(countFile)) {}
    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode* root, int flag) override {
        if (flag == 1 && root) roots.push_back(root);
    }
    void RemoveFileTree(CFileNode* root) override { std::erase(roots, root); }
    void SetBusy(int) override {}
    void CountFile(CFileNode* node) override {
        const IFileProperties* p = node ? node->GetProperties() : nullptr;
        if (countFile_ && p && !p->IsFolder()) countFile_();
    }
    void RefreshNode(CFileNode*) override {}

    std::vector<CFileNode*> roots;

private:
    std::function<void()> countFile_;
};

class EveryFile : public IRecoveryFilter {
public:
    int Match(CFileNode* node) override { return node ? 1 : 0; }
};

class ToolProgress : public IProgress {
public:
    int OnProgress(const ProgressRecord* record) override { return record && record->total ? 1 : -1; }
    void WaitWhilePaused() override {}
    bool IsStopped() override { return false; }
    int GetState() override { return kProgressActive; }
};

}  // namespace qvscan
