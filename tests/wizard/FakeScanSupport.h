// A scan driver whose controller factory the test decides: fake quick and
// deep controllers that report progress through the strip, can be held at a
// gate, find a given number of files and log what they did. Used by the
// results page and main dialog tests.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/scan/RecoveryGraph.h"
#include "engine/CFileNode.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/scan/IProgress.h"
#include "platform/os/Event.h"
#include "tests/app/AppCoreSupport.h"

namespace wiztest {

struct ScanLog {
    std::mutex mutex;
    std::vector<int> scans;  // the mode of every DoScan, in order
    std::atomic<int> stops{0};
    // Controllers released while they still owned found nodes.
    std::atomic<int> nodeReleases{0};
    // While reset, a scan waits here after its first report (and the stop
    // request lets it go on).
    platform::Event gate{true, true};
    std::atomic<int> blocked{0};
    // While reset, a scan waits here after its last report, past every
    // pause point: it ends when this is set, whatever the strip says.
    platform::Event endGate{true, true};
    std::atomic<int> atEnd{0};

    void Add(int mode) {
        std::lock_guard lock(mutex);
        scans.push_back(mode);
    }
    int Count(int mode) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (int m : scans) n += m == mode ? 1 : 0;
        return n;
    }
};

// Finds `files` files in one folder of one NTFS-typed root.
class FakeController : public IRecoveryController {
public:
    FakeController(int mode, int files, std::shared_ptr<ScanLog> log) : mode_(mode), files_(files), log_(std::move(log)) {}

    int GetScanType() override { return mode_; }
    int SetRecoveryFilter(IRecoveryFilter* filter) override { return filter != nullptr ? 1 : 0; }
    int DoScan(IStorageDevice*, IProgress* progress, IDirectoryTree* tree, const char* name, int) override {
        log_->Add(mode_);
        ReportProgress(progress, kProgressRunning, 100, 10);
        if (!log_->gate.IsSet()) {
            ++log_->blocked;
            while (!log_->gate.Wait(20))
                if (progress != nullptr && progress->GetState() == kProgressIdle) break;
        }
        if (progress != nullptr && !progress->GoOnAfterPause()) return 0;
        tree->SetRootCaption(name);
        CFileSystemNode* root = CreateFileSystemNode().release();
        root->SetFileSystemType(FsType::kNtfs);
        root->SetProperties(platform::MakeRef<appcore::PlainProperties>(std::string("NTFS"), 0, kAttrFolder));
        CFileNode* folder = root->AddChild(appcore::MakeFolder(mode_ == kScanDeep ? "deep" : "quick"));
        for (int i = 0; i < files_; ++i) folder->AddChild(appcore::MakeNode("found" + std::to_string(i) + ".jpg", 1000 + i));
        roots_.emplace_back(root);
        if (mode_ == kScanDeep) {
            tree->AddFileTree(root, 1);
        } else {
            tree->AddFileNodes({folder}, 1);
            tree->AddFileTree(root, 0);
        }
        ReportProgress(progress, kProgressRunning, 100, 100);
        if (!log_->endGate.IsSet()) {
            ++log_->atEnd;
            log_->endGate.Wait(30000);
        }
        return 0;
    }
    void Release() override {
        if (!roots_.empty()) ++log_->nodeReleases;
        delete this;
    }
    void SetFileSystemType(FileSystemTypeCode, const char*) override {}
    int GetFilePartitionInfo(CFileNode*, std::int64_t*, std::int32_t*) override { return 0; }
    void Stop() override { ++log_->stops; }

private:
    ~FakeController() override = default;
    int mode_;
    int files_;
    std::shared_ptr<ScanLog> log_;
    std::vector<appcore::NodePtr> roots_;
};

struct FakeScan {
    int quickFiles = 0;
    int deepFiles = 5;
    bool deepExists = true;
    // How long the scan thread's last step (the recount at its end) takes.
    int endStepMs = 0;
};

// A driver over the fake controllers with one target and no end pause.
inline std::unique_ptr<RecoveryGraph> MakeFakeGraph(const FakeScan& scan, std::shared_ptr<ScanLog> log) {
    ScanDriverOptions options;
    options.createController = [scan, log](int mode) -> RecoveryControllerPtr {
        if (mode == kScanQuick) return RecoveryControllerPtr(new FakeController(mode, scan.quickFiles, log));
        if (mode == kScanDeep && scan.deepExists) return RecoveryControllerPtr(new FakeController(mode, scan.deepFiles, log));
        return nullptr;
    };
    options.filterFile = QV_SOURCE_DIR "/FileFilter.xml";
    options.shortScanPauseMs = 0;
    options.prepareScan = [] {};
    options.deepSearchServes = [](FileSystemTypeCode) { return true; };  // the fake deep controller serves any target
    // The usage figures are reported in the end step, after the recount.
    options.reportUsage = [ms = scan.endStepMs](int, std::int64_t) {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    auto graph = std::make_unique<RecoveryGraph>(std::move(options));
    PartitionEntry entry;
    entry.label = "Data";
    entry.fileSystemType = FsType::kNtfs;
    graph->AddScanPartition(&entry, -1);
    graph->SetCaption("Data");
    return graph;
}

}  // namespace wiztest
