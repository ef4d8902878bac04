// Test doubles and helpers for the FAT and exFAT quick searches: a builder
// that keeps what a search hands it, a progress sink that can stop a scan,
// a result sink that keeps the final trees of a whole quick scan run through
// the engine's controller, and readers of a found file's content.
#pragma once

#include "FatTestSupport.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/builder/NullTreeBuilder.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/scan/IDirectoryTree.h"
#include "engine/scan/IProgress.h"
#include "engine/scan/IRecoveryFilter.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/RecoverResult.h"
#include "fs/fat/FatFileSystems.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fat_test {

inline std::string NameOf(const CFileNode* node) {
    const IFileProperties* p = node ? node->GetProperties() : nullptr;
    return p && p->GetName() ? p->GetName() : "";
}

// One node as a search handed it over.
struct Handed {
    std::string name;
    std::int64_t size = 0;
    std::uint16_t state = 0;
    bool folder = false;
    std::int64_t id = 0;
    std::int64_t parentId = 0;
    CFileNode* node = nullptr;  // owned by the builder
};

// Keeps every root and node handed to it, in order.
class RecordingBuilder : public NullTreeBuilder {
public:
    AddNodeResult AddRootNode(FileNodePtr root) override {
        if (!root || !root->IsFileSystemNode()) return AddNodeResult::Refused(std::move(root));
        roots.push_back(static_cast<CFileSystemNode*>(root.get()));
        owned.push_back(std::move(root));
        return AddNodeResult::Taken();
    }
    AddNodeResult AddNode(FileNodePtr node, TreeKind kind, int* error) override {
        if (error) *error = 0;
        if (refuseAll) return AddNodeResult::Refused(std::move(node));
        kinds.push_back(kind);
        const IFileProperties* p = node->GetProperties();
        nodes.push_back({NameOf(node.get()), p ? p->GetFileSize() : 0, p ? p->GetState() : std::uint16_t{0},
                         node->IsFolderNode(), node->GetID(), node->GetParentID(), node.get()});
        owned.push_back(std::move(node));
        return AddNodeResult::Taken();
    }
    bool AddCandidatePartition(CSearchedPartitionInfo*) override { return true; }

    // The handed nodes by name (the last one of a name wins).
    std::map<std::string, Handed> ByName() const {
        std::map<std::string, Handed> out;
        for (const Handed& h : nodes) out[h.name] = h;
        return out;
    }

    bool refuseAll = false;
    std::vector<CFileSystemNode*> roots;
    std::vector<Handed> nodes;
    std::vector<TreeKind> kinds;
    std::vector<FileNodePtr> owned;
};

// Answers stop from call `stopAfter` + 1 of IsStopped on (never when negative).
class ScriptedProgress : public IProgress {
public:
    explicit ScriptedProgress(int stopAfter = -1) : m_stopAfter(stopAfter) {}
    int OnProgress(const ProgressRecord* r) override {
        if (!r || r->total == 0) return -1;
        reports.push_back(*r);
        return 1;
    }
    void WaitWhilePaused() override {}
    bool IsStopped() override {
        ++calls;
        return m_stopAfter >= 0 && calls > m_stopAfter;
    }
    int GetState() override { return kProgressActive; }

    std::vector<ProgressRecord> reports;
    int calls = 0;

private:
    int m_stopAfter;
};

class AcceptAll : public IRecoveryFilter {
public:
    int Match(CFileNode* node) override { return node ? 1 : 0; }
};

// Keeps the trees a scan announces, until they are taken back.
class TreeSink : public IDirectoryTree {
public:
    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode* root, int) override {
        for (CFileNode* r : roots)
            if (r == root) return;
        roots.push_back(root);
    }
    void RemoveFileTree(CFileNode* root) override { std::erase(roots, root); }
    void SetBusy(int) override {}
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode*) override {}

    std::vector<CFileNode*> roots;
};

// A finished quick scan: the controller (which owns the trees) and its sink.
struct QuickScan {
    RecoveryControllerPtr controller;
    TreeSink sink;
    AcceptAll filter;
    int result = -1;

    // Every node below the roots by its path ("/a/b.txt"), the root left out.
    std::map<std::string, const CFileNode*> Paths() const {
        std::map<std::string, const CFileNode*> out;
        std::vector<std::pair<const CFileNode*, std::string>> queue;
        for (const CFileNode* r : sink.roots) queue.push_back({r, ""});
        for (std::size_t i = 0; i < queue.size(); ++i)
            for (const CFileNode* c = queue[i].first->GetFirstChild(); c; c = c->GetNextSibling()) {
                const std::string path = queue[i].second + "/" + NameOf(c);
                out[path] = c;
                queue.push_back({c, path});
            }
        return out;
    }
};

// Runs a quick scan of the device through the engine's quick controller, as
// the scan driver does.
inline std::unique_ptr<QuickScan> RunQuickScan(IStorageDevice& device, FileSystemTypeCode fileSystemType,
                                               IProgress& progress) {
    RegisterFatFileSystems();
    auto scan = std::make_unique<QuickScan>();
    scan->controller = CreateRecoveryController(kScanQuick, true);
    if (!scan->controller || !scan->controller->SetRecoveryFilter(&scan->filter)) return scan;
    scan->controller->SetFileSystemType(fileSystemType, "test");
    scan->result = scan->controller->DoScan(&device, &progress, &scan->sink, "test volume", 0);
    return scan;
}

// The content of a found file read through its runs: clusters counted from
// `clusterBase`, the last one cut at the file's size. Nothing when it has no
// runs or a read fails.
inline std::optional<std::vector<std::uint8_t>> ReadByRuns(IStorageDevice& device, const CFileNode* node,
                                                           std::int64_t clusterBase, std::uint32_t sectorsPerCluster) {
    const IFileProperties* p = node ? node->GetProperties() : nullptr;
    if (!p) return std::nullopt;
    auto runs = p->CreateDataRunList();
    if (!runs) return std::nullopt;
    const std::uint32_t ss = device.GetSectorSize();
    const std::uint64_t size = static_cast<std::uint64_t>(p->GetFileSize());
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> cluster(std::size_t{ss} * sectorsPerCluster);
    for (const DataRun& r : runs->Runs())
        for (std::int64_t k = 0; k < r.length && out.size() < size; ++k) {
            if (!device.ReadSectors(cluster.data(), clusterBase + (r.start + k) * sectorsPerCluster, sectorsPerCluster))
                return std::nullopt;
            out.insert(out.end(), cluster.begin(), cluster.begin() + std::min<std::uint64_t>(cluster.size(), size - out.size()));
        }
    if (out.size() != size) return std::nullopt;
    return out;
}

// Recovers a found file of a finished quick scan with the recovered-file
// writer, as a recovery does (given the scan's controller), and gives back
// the bytes written; nothing when the writer failed.
inline std::optional<std::vector<std::uint8_t>> RecoverWithWriter(QuickScan& scan, IStorageDevice& device,
                                                                  CFileNode* node, const fs::path& dir) {
    const fs::path out = dir / ("recovered-" + std::to_string(reinterpret_cast<std::uintptr_t>(node)));
    writer::ScanClusterLocator locator(scan.controller.get());
    CRecoveredFileWriter writer(nullptr, &device, &locator);
    const int result = writer.RecoverFile(node, out.string());
    if (result != kRecoverDone) return std::nullopt;
    return qvtest::ReadFileBytes(out);
}

// Bytes of a test file: varied, so that a shifted or wrong cluster shows.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

}  // namespace fat_test
