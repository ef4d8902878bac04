// qvscan deep DISK [--partition N] [--recover DIR]: the deep scan of a disk
// or partition through the engine's deep controller and whatever deep
// searches the linked libraries register. Prints a line per rebuilt
// partition, then every node of the finished trees (carved files under their
// type folders), then the counts and the speed of the pass. On a terminal,
// standard error shows the progress meanwhile; Ctrl-C ends the sector scan
// early and lists what was found until then.
#include "carving/RegisterCarving.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/scan/IDirectoryTree.h"
#include "engine/scan/IProgress.h"
#include "engine/scan/IRecoveryFilter.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "storage/volumes/FileSystemTable.h"
#include "tools/qvscan/Commands.h"
#include "tools/qvscan/DeepProgress.h"
#include "tools/qvscan/InterruptStop.h"
#include "tools/qvscan/Listing.h"
#include "tools/qvscan/QuickCommand.h"
#include "tools/qvscan/ScanTarget.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <unistd.h>

namespace qvscan {

namespace {

// Keeps the finished trees the builder hands over and counts the files it
// accepts on the way for the progress line.
class FinishedTrees : public IDirectoryTree {
public:
    explicit FinishedTrees(DeepProgress& progress) : progress_(progress) {}
    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode* root, int flag) override {
        if (flag == 1 && root) roots.push_back(root);
    }
    void RemoveFileTree(CFileNode* root) override { std::erase(roots, root); }
    void SetBusy(int) override {}
    void CountFile(CFileNode* node) override {
        const IFileProperties* p = node ? node->GetProperties() : nullptr;
        if (p && !p->IsFolder()) progress_.CountFile();
    }
    void RefreshNode(CFileNode*) override {}

    std::vector<CFileNode*> roots;

private:
    DeepProgress& progress_;
};

class EveryFile : public IRecoveryFilter {
public:
    int Match(CFileNode* node) override { return node ? 1 : 0; }
};

const char* NameOf(const CFileNode* node) {
    const IFileProperties* p = node->GetProperties();
    return p && p->GetName() ? p->GetName() : "";
}

// Every node below the root, depth first, with its path from the root.
void AppendTree(CFileNode* root, Listing& out) {
    std::vector<std::pair<CFileNode*, std::string>> stack;
    for (CFileNode* c = root->GetFirstChild(); c; c = c->GetNextSibling()) stack.emplace_back(c, NameOf(c));
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        auto [node, path] = stack.back();
        stack.pop_back();
        out.emplace_back(node, path);
        std::vector<std::pair<CFileNode*, std::string>> children;
        for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            children.emplace_back(c, path + "/" + NameOf(c));
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

struct ControllerRelease {
    void operator()(IRecoveryController* c) const { c->Release(); }
};

// The descriptor's name of a type code, "UNKNOWN" for a code none answers.
const char* FileSystemName(std::int32_t type) {
    const char* name = FileSystemTable::NameOf(type);
    return name ? name : "UNKNOWN";
}

}  // namespace

int RunDeep(Args args) {
    const auto scanArgs = ParseScanArgs("deep", args);
    if (!scanArgs) return 2;
    RegisterQuickSearches();
    RegisterCarving();
    RegisterSignatureSearch();
    bool usageError = false;
    const auto target = OpenScanTarget("deep", *scanArgs, &usageError);
    if (usageError) return 2;
    if (!target || !target->device) return 1;

    std::unique_ptr<CCompleteRecoveryController, ControllerRelease> controller(new CCompleteRecoveryController());
    controller->SetPartitionObserver([](const CSearchedPartitionInfo& p) {
        std::printf("# partition %" PRId64 " %" PRId64 " %s score %g\n", p.GetStartSector(), p.GetTotalSectors(),
                    FileSystemName(p.GetType()), p.score);
    });
    EveryFile filter;
    controller->SetRecoveryFilter(&filter);
    IStorageDevice& device = *target->device;
    DeepProgress progress(device.GetSectorCount(), device.GetSectorSize(), isatty(STDERR_FILENO) ? stderr : nullptr,
                          [&controller] { return controller->CarvedSoFar(); });
    FinishedTrees trees(progress);
    const auto started = std::chrono::steady_clock::now();
    int result = 0;
    {
        InterruptStop interrupt;
        result = controller->DoScan(&device, &progress, &trees, "deep", 0);
        if (InterruptStop::Interrupted())
            std::fprintf(stderr, "qvscan deep: stopped after %" PRId64 " of %" PRId64 " sectors; the files found so far follow\n",
                         progress.SectorsRead(), device.GetSectorCount());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (result != 0) {
        std::fprintf(stderr, "qvscan deep: scan ended with code 0x%X%s\n", static_cast<unsigned>(result),
                     result == kErrorNoDeepSearch ? " (no deep search is registered)" : "");
    }

    Listing listing;
    for (CFileNode* root : trees.roots) AppendTree(root, listing);
    const std::int64_t files = PrintListing(listing);
    const double bytes = static_cast<double>(progress.SectorsRead()) * device.GetSectorSize();
    std::printf("# %" PRId64 " files, %zu nodes in %.3f s (%.1f MB/s)\n", files, listing.size(), seconds,
                seconds > 0 ? bytes / seconds / 1e6 : 0.0);
    if (!scanArgs->recoverDir.empty() &&
        RecoverListing("deep", listing, &device, scanArgs->recoverDir) != 0)
        return 1;
    return result == 0 ? 0 : 1;
}

}  // namespace qvscan
