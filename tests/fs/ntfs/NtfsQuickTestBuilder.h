// A tree builder for the search tests: keeps every root and node it is
// given (deleting them at the end) and answers where each node lies by its
// parent IDs; and a progress sink that can stop the scan.
#pragma once

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/builder/NullTreeBuilder.h"
#include "engine/scan/IProgress.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ntfstest {

class CollectingBuilder : public NullTreeBuilder {
public:
    AddNodeResult AddRootNode(FileNodePtr root) override {
        roots.push_back(root.get());
        owned.push_back(std::move(root));
        return AddNodeResult::Taken();
    }
    AddNodeResult AddNode(FileNodePtr node, TreeKind kind, int* error) override {
        if (error) *error = 0;
        kinds.push_back(kind);
        nodes.push_back(node.get());
        owned.push_back(std::move(node));
        return AddNodeResult::Taken();
    }
    std::int64_t GetFileCount() override { return static_cast<std::int64_t>(nodes.size()); }

    // "folder/sub/name" through the parent IDs up to the root's ID; "?" for a
    // chain that does not reach the root.
    std::string PathOf(const CFileNode* node) const {
        std::map<std::int64_t, const CFileNode*> byId;
        for (const CFileNode* n : nodes) byId[n->GetID()] = n;
        std::string path = node->GetProperties()->GetName();
        const std::int64_t rootId = roots.empty() ? 5 : roots.front()->GetID();
        for (int depth = 0; depth < 64; ++depth) {
            const std::int64_t parent = node->GetParentID();
            if (parent == rootId) return path;
            auto it = byId.find(parent);
            if (it == byId.end()) return "?/" + path;
            node = it->second;
            path = std::string(node->GetProperties()->GetName()) + "/" + path;
        }
        return "?/" + path;
    }
    std::map<std::string, std::vector<const CFileNode*>> ByPath() const {
        std::map<std::string, std::vector<const CFileNode*>> out;
        for (const CFileNode* n : nodes) out[PathOf(n)].push_back(n);
        return out;
    }

    std::vector<CFileNode*> roots, nodes;
    std::vector<FileNodePtr> owned;  // every root and node handed over
    std::vector<TreeKind> kinds;
};

class CountingProgress : public IProgress {
public:
    int OnProgress(const ProgressRecord* record) override {
        if (!record) return -1;
        reports.push_back(*record);
        return GoOnAfterPause() ? 1 : 0;
    }
    void WaitWhilePaused() override {}
    bool IsStopped() override { return ++asked > stopAfter; }
    int GetState() override { return kProgressActive; }

    std::vector<ProgressRecord> reports;
    long asked = 0;
    long stopAfter = 1L << 40;
};

}  // namespace ntfstest
