// Fakes for the scan tests: a result sink that writes down every call, a
// file-type filter, a progress sink, node makers and a scripted quick search.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/scan/IDirectoryTree.h"
#include "engine/scan/IProgress.h"
#include "engine/scan/IRecoveryFilter.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/IFileSystemSearchController.h"
#include "tests/engine/TestFileProperties.h"

namespace scan_test {

// Answers "?" for a null node, missing properties or a missing name, so the recorders below can be
// handed incomplete nodes.
inline std::string Name(const CFileNode* node) {
    if (!node || !node->GetProperties() || !node->GetProperties()->GetName()) return "?";
    return node->GetProperties()->GetName();
}

// Writes each call as one line: "caption X", "tree R 0", "nodes 0 [a,b]",
// "remove R", "count a", "refresh a".
class RecordingSink : public IDirectoryTree {
public:
    void SetRootCaption(const char* caption) override { calls.push_back(std::string("caption ") + caption); }
    void AddFileNodes(const std::vector<CFileNode*>& nodes, int flag) override {
        std::string line = "nodes " + std::to_string(flag) + " [";
        for (std::size_t i = 0; i < nodes.size(); ++i) line += (i ? "," : "") + Name(nodes[i]);
        calls.push_back(line + "]");
    }
    void AddFileTree(CFileNode* root, int flag) override {
        calls.push_back("tree " + Name(root) + " " + std::to_string(flag));
        // These pointers are borrowed, and RemoveFileTree does not take them out again: use one
        // only while the tree behind it still lives.
        roots.push_back(root);
    }
    void RemoveFileTree(CFileNode* root) override { calls.push_back("remove " + Name(root)); }
    // Left out of the log, so expected call lists need not mention it.
    void SetBusy(int) override {}
    void CountFile(CFileNode* node) override { calls.push_back("count " + Name(node)); }
    void RefreshNode(CFileNode* node) override { calls.push_back("refresh " + Name(node)); }

    std::vector<std::string> calls;
    std::vector<CFileNode*> roots;
};

// Refuses the named files; accepts everything else.
class NameFilter : public IRecoveryFilter {
public:
    // The conditional binds last, so a null node is refused with 0. Names are compared whole and
    // with their case.
    int Match(CFileNode* node) override { return node && !refused.count(Name(node)) ? 1 : 0; }
    std::set<std::string> refused;
};

class RecordingProgress : public IProgress {
public:
    int OnProgress(const ProgressRecord* r) override {
        // A null record or one with a zero total answers -1 and leaves no entry in kinds.
        if (!r || r->total == 0) return -1;
        kinds.push_back(r->kind);
        return GoOnAfterPause() ? 1 : 0;
    }
    // This fake never waits and never reports a stop, so a scan that uses it is not held up here.
    void WaitWhilePaused() override {}
    bool IsStopped() override { return false; }
    int GetState() override { return kProgressActive; }
    std::vector<int> kinds;
};

// Properties with a name, attributes, state and creation time.
inline platform::RefPtr<TestFileProperties> Props(const std::string& name, bool folder, bool deleted,
                                                  std::int64_t size = 10, int kind = kPropertyKindNtfs) {
    auto p = platform::MakeRef<TestFileProperties>(kind);
    p->name = name;
    p->size = size;
    // The folder and deleted marks are independent: a deleted folder carries kAttrFolder in its
    // attributes and kStateDeleted in its state.
    p->attributes = folder ? kAttrFolder : 0;
    p->state = deleted ? kStateDeleted : 0;
    return p;
}

// The size is the default 10 and the kind NTFS. A test that needs another size or data runs casts
// GetProperties() to TestFileProperties and sets them before handing the node over.
inline FileNodePtr Node(const std::string& name, std::int64_t id, std::int64_t parent, bool folder, bool deleted) {
    FileNodePtr n = CFileNode::Create();
    n->SetID(id);
    n->SetParentID(parent);
    n->SetProperties(Props(name, folder, deleted));
    return n;
}

inline std::unique_ptr<CFileSystemNode> Root(const std::string& name, std::int64_t id, FileSystemTypeCode type,
                                             std::int64_t base = 0, std::int32_t sectorsPerCluster = 8,
                                             int kind = kPropertyKindNtfs) {
    std::unique_ptr<CFileSystemNode> r = CFileSystemNode::Create();
    r->SetID(id);
    r->SetParentID(-1);
    r->SetFileSystemType(type);
    // These two values turn cluster numbers into sectors: with base 64 and 2 sectors per cluster,
    // cluster 3 starts at sector 64 + 3 * 2 = 70.
    r->SetPartitionInfo(base, sectorsPerCluster);
    r->SetProperties(Props(name, true, false, 0, kind));
    return r;
}

// The nodes as one vector (a braced list cannot hand over owning pointers).
template <typename... Nodes>
std::vector<FileNodePtr> NodeList(Nodes&&... nodes) {
    // The fold over the comma operator runs left to right, so the vector keeps the order of the
    // arguments.
    std::vector<FileNodePtr> out;
    (out.push_back(std::forward<Nodes>(nodes)), ...);
    return out;
}

// A quick search that feeds a script of nodes to the builder: the root
// first, then each node through AddNode.
class ScriptedQuickSearch : public IQuickFileSystemSearchController {
public:
    // Takes functions that make nodes rather than the nodes themselves, because Search gives its
    // nodes away to the builder; a second Search calls the functions again.
    ScriptedQuickSearch(std::function<FileNodePtr()> makeRoot, std::function<std::vector<FileNodePtr>()> makeNodes,
                        std::int64_t clusterBase, std::int32_t sectorsPerCluster, int result = 0)
        : makeRoot_(std::move(makeRoot)), makeNodes_(std::move(makeNodes)), result_(result) {
        partition_.SetClusterBaseSector(clusterBase);
        partition_.SetSectorsPerCluster(sectorsPerCluster);
    }
    // The count is shared by all instances and is not reset here, so a test must compare it with a
    // value it took or set beforehand.
    ~ScriptedQuickSearch() override { ++deleted; }

    void SetTreeBuilder(IDirectoryTreeBuilder* builder) override { builder_ = builder; }
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& out) override {
        // Points into this object, so the record is valid only as long as the search itself.
        out.push_back(&partition_);
        return 1;
    }
    int Search(IStorageDevice*, IProgress*) override {
        // A nonzero result stands for a failed search: it returns before the builder is touched.
        // With result 0, SetTreeBuilder must have been called first, since builder_ starts as
        // null. The device and progress arguments are not used and may be null.
        if (result_ != 0) return result_;
        builder_->AddRootNode(makeRoot_());
        int error = 0;
        // The loop keeps the returned vector alive while its nodes are moved out one by one. What
        // AddNode answers is ignored, so a refused node does not end the script.
        for (FileNodePtr& n : makeNodes_()) builder_->AddNode(std::move(n), TreeKind::kNtfs, &error);
        return 0;
    }

    static inline std::atomic<int> deleted{0};

private:
    std::function<FileNodePtr()> makeRoot_;
    std::function<std::vector<FileNodePtr>()> makeNodes_;
    int result_;
    IDirectoryTreeBuilder* builder_ = nullptr;
    CSearchedPartitionInfo partition_;
};

}  // namespace scan_test
