// A finished deep scan of a device by the FAT deep search alone, run
// through the engine's controller, which owns the trees it ends with (kept
// while the run lives).
#pragma once

#include "QuickScanHarness.h"

#include "engine/CFileNode.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "fs/fat/CFatCompleteSearch.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fat_test {

struct FatDeepScanRun {
    // `setup` sees the controller before the scan (observers, a context).
    explicit FatDeepScanRun(IStorageDevice& device,
                            const std::function<void(CCompleteRecoveryController&)>& setup = {}) {
        controller.SetRecoveryFilter(&filter);
        if (setup) setup(controller);
        result = controller.DoScan(&device, &progress, &trees, "deep", 0);
    }
    // Every node below the roots with its path, its parents' names and its
    // own joined by "/".
    void ForEachNode(const std::function<void(const CFileNode&, const std::string&)>& visit) const {
        std::vector<std::pair<const CFileNode*, std::string>> stack;
        for (const CFileNode* root : trees.roots) stack.emplace_back(root, "");
        while (!stack.empty()) {
            auto [node, path] = stack.back();
            stack.pop_back();
            for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
                const std::string child = path.empty() ? NameOf(c) : path + "/" + NameOf(c);
                visit(*c, child);
                stack.emplace_back(c, child);
            }
        }
    }

    // A run that notes where the clusters of the partition starting at
    // sector 0 lie (clusterBase -1 when none was found).
    static std::function<void(CCompleteRecoveryController&)> NoteGeometry(std::int64_t& clusterBase,
                                                                          std::int32_t& sectorsPerCluster) {
        return [&clusterBase, &sectorsPerCluster](CCompleteRecoveryController& controller) {
            controller.SetPartitionObserver([&clusterBase, &sectorsPerCluster](const CSearchedPartitionInfo& p) {
                if (p.GetStartSector() == 0) {
                    clusterBase = p.GetClusterBaseSector();
                    sectorsPerCluster = p.GetSectorsPerCluster();
                }
            });
        };
    }

    AcceptAll filter;
    ScriptedProgress progress;
    TreeSink trees;
    CCompleteRecoveryController controller{[] {
        CCompleteRecoveryController::DeepSearches searches;
        searches.push_back(CreateFatCompleteSearch());
        return searches;
    }};
    int result = -1;
};

}  // namespace fat_test
