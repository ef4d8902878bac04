// Test doubles for deep scans run through the engine's controller: a filter
// that takes every node, a progress that never stops, and a sink that keeps
// the trees a scan ends with (owned by the controller).
#pragma once

#include "engine/CFileNode.h"
#include "engine/scan/IDirectoryTree.h"
#include "engine/scan/IProgress.h"
#include "engine/scan/IRecoveryFilter.h"

#include <vector>

namespace ntfstest {

class Everything : public IRecoveryFilter {
public:
    int Match(CFileNode* node) override { return node ? 1 : 0; }
};

class Running : public IProgress {
public:
    int OnProgress(const ProgressRecord*) override { return 1; }
    void WaitWhilePaused() override {}
    bool IsStopped() override { return false; }
    int GetState() override { return kProgressActive; }
};

// The trees announced and not taken back, in the order last announced.
class KeptTrees : public IDirectoryTree {
public:
    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode* root, int) override {
        std::erase(roots, root);
        roots.push_back(root);
    }
    void RemoveFileTree(CFileNode* root) override { std::erase(roots, root); }
    void SetBusy(int) override {}
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode*) override {}
    std::vector<CFileNode*> roots;
};

}  // namespace ntfstest
