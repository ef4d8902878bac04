// The checks of a quick scan's guessed files behind its listing: the scan
// ends and lists its files while every check is still held, each answer is
// set on its file on the user-interface thread and told to the result
// browser as it comes, and a stop ends the checks with nothing more set.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/scan/RecoveryGraph.h"
#include "engine/IDataRunList.h"
#include "engine/controller/IRecoveryController.h"
#include "platform/ui/UiThread.h"
#include "storage/CDiskDevice.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/StampedImage.h"

namespace {

// A deleted file of one run whose place the scan only guessed (or not).
class FoundFile final : public appcore::PlainProperties {
public:
    FoundFile(std::string name, std::int64_t size, std::int64_t cluster, bool guessed)
        : PlainProperties(std::move(name), size, 0), cluster_(cluster) {
        ClusterDoubt doubt;
        doubt.guessed = guessed;
        SetClusterDoubt(doubt);
    }
    std::uint16_t GetState() const override { return state_; }
    void SetState(std::uint16_t state) override { state_ = state; }
    std::unique_ptr<IDataRunList> CreateDataRunList() const override {
        auto runs = std::make_unique<CNoneResidentNTFSDataRunList>();
        runs->AddRunFromValues(cluster_, (GetFileSize() + 4095) / 4096);
        return runs;
    }

private:
    std::int64_t cluster_;
    std::uint16_t state_ = kStateDeleted;
};

// A quick controller whose target holds three deleted files: two guessed
// (8,192 bytes at cluster 10, 4,097 at cluster 20), one whose records place it.
class QuickController : public IRecoveryController {
public:
    explicit QuickController(int type = kScanQuick, std::function<void()> whileScanning = {})
        : type_(type), whileScanning_(std::move(whileScanning)) {}
    int GetScanType() override { return type_; }
    int SetRecoveryFilter(IRecoveryFilter*) override { return 1; }
    int DoScan(IStorageDevice*, IProgress*, IDirectoryTree* tree, const char*, int) override {
        CFileSystemNode* root = CreateFileSystemNode().release();
        root->SetFileSystemType(FsType::kFat32);
        root->SetPartitionInfo(16, 8);
        root->SetProperties(platform::MakeRef<appcore::PlainProperties>(std::string("FAT32"), 0, kAttrFolder));
        root_.reset(root);
        tree->AddFileTree(root, 0);
        std::vector<CFileNode*> files;
        for (const auto& [name, size, cluster, guessed] :
             {std::tuple{"whole.png", 8192, 10, true}, {"broken.jpg", 4097, 20, true}, {"placed.bin", 8192, 30, false}}) {
            CFileNode* node = CreateFileNode().release();
            node->SetProperties(platform::MakeRef<FoundFile>(name, size, cluster, guessed));
            files.push_back(root->AddChild(node));
        }
        tree->AddFileNodes(files, 1);
        if (whileScanning_) whileScanning_();
        return 0;
    }
    void Release() override { delete this; }
    void SetFileSystemType(FileSystemTypeCode, const char*) override {}
    int GetFilePartitionInfo(CFileNode*, std::int64_t*, std::int32_t*) override { return 0; }
    void Stop() override {}

private:
    ~QuickController() override = default;
    int type_;
    std::function<void()> whileScanning_;
    appcore::NodePtr root_;
};

// A content check held until the test lets each answer go: whole for an
// even size, broken at byte 100 for an odd one.
class HeldCheck {
public:
    ContentCheckResult Check(IContentSource& bytes, const StopToken* stop) {
        std::unique_lock lock(mutex_);
        ++started_;
        while (released_ == 0 && !(stop && stop->IsStopped())) changed_.wait_for(lock, std::chrono::milliseconds(5));
        if (released_ == 0) return {};
        --released_;
        lock.unlock();
        std::vector<std::uint8_t> first(16);
        if (!bytes.Read(0, first)) return {};
        if (bytes.Size() % 2 == 0) return {ContentVerdict::kWhole, "PNG", -1};
        return {ContentVerdict::kBroken, "JPEG", 100};
    }
    void Release() {
        std::lock_guard lock(mutex_);
        ++released_;
    }
    int Started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int released_ = 0;
};

// The result browser: what it was told of checked files, and where.
class CheckedBrowser : public IResultBrowser {
public:
    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode*, int) override {}
    void RemoveFileTree(CFileNode*) override {}
    void SetBusy(int) override {}
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode*) override {}
    int AddFileNodesFiltered(const std::vector<CFileNode*>& nodes, std::vector<CFileNode*>& accepted, int) override {
        accepted = nodes;
        return 1;
    }
    int AddFileTreeWithCallback(CFileNode*, NodeCallback, void*, int) override { return 1; }
    void AddFolderFilter(const char*) override {}
    void FileMarksChanged(CFileNode* node) override {
        const IFileProperties& p = *node->GetProperties();
        told.push_back({p.GetName(), platform::ui::IsUiThread(), p.GetClusterDoubt().contentRan});
    }

    struct Told {
        std::string name;
        bool onUiThread;
        bool markSet;
    };
    std::vector<Told> told;  // user-interface thread only
};

class Progress : public IScanProgressSink {
public:
    int OnProgress(const ProgressRecord*) override { return 1; }
    void WaitWhilePaused() override {}
    bool IsStopped() override { return false; }
    int GetState() override { return kProgressActive; }
    int OnScanFinished() override {
        finished.Set();
        return 0;
    }
    void DoPause() override {}
    void DoContinue() override {}
    platform::Event finished{true, false};
};

struct BackgroundChecks : ::testing::Test {
    BackgroundChecks() {
        ScanDriverOptions options;
        // The same files from either pass; a stop while it scans, when asked.
        options.createController = [this](int mode) -> RecoveryControllerPtr {
            return RecoveryControllerPtr(new QuickController(
                mode, stopWhileScanning ? std::function<void()>([this] { graph->RequestStop(); }) : nullptr));
        };
        options.filterFile = QV_SOURCE_DIR "/FileFilter.xml";
        options.shortScanPauseMs = 0;
        options.prepareScan = [] {};
        options.makeContext = [] { return ScanContext(); };
        options.reportUsage = [](int, std::int64_t) {};
        options.carvingServices = [this] {
            CarvingServices carving;
            carving.contentCheck = [this](IContentSource& bytes, const StopToken* stop) {
                return check.Check(bytes, stop);
            };
            return carving;
        };
        graph = std::make_unique<RecoveryGraph>(std::move(options));
        graph->SetProgressSink(&progress, nullptr);
        graph->SetResultTree(&browser);
        PartitionEntry entry;
        entry.label = "card";
        entry.fileSystemType = FsType::kFat32;
        entry.device = std::make_shared<CMemoryStorageDevice>(storage_test::StampedBytes(2048));
        graph->AddScanPartition(&entry, -1);
    }
    ~BackgroundChecks() override { graph.reset(); }

    // Handles the user-interface thread's events until `done` or a few seconds.
    bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    const IFileProperties& File(const char* name) {
        for (CFileSystemNode* root : graph->GetRootNodes())
            for (CFileNode* c = root->GetFirstChild(); c; c = c->GetNextSibling())
                if (std::string(c->GetProperties()->GetName()) == name) return *c->GetProperties();
        throw std::runtime_error(name);
    }

    bool stopWhileScanning = false;
    std::vector<std::shared_ptr<void>> kept;  // what the graph's devices use, kept past it
    HeldCheck check;
    CheckedBrowser browser;
    Progress progress;
    std::unique_ptr<RecoveryGraph> graph;
};

TEST_F(BackgroundChecks, TheListingEndsFirstAndEachMarkReachesTheWindowAsItComes) {
    ASSERT_EQ(graph->DoScan(kModeQuickScan), 0);
    // The scan ends while the first check is held: the listing waits for none.
    ASSERT_TRUE(progress.finished.Wait(10000));
    // The two files are checked side by side on the check pool: both may
    // have begun.
    ASSERT_TRUE(PumpUntil([&] { return check.Started() >= 1; }));
    EXPECT_TRUE(graph->ContentChecksRunning());
    EXPECT_FALSE(File("whole.png").GetClusterDoubt().contentRan);
    EXPECT_TRUE(browser.told.empty());

    check.Release();
    ASSERT_TRUE(PumpUntil([&] { return browser.told.size() == 1; }));
    EXPECT_TRUE(browser.told[0].onUiThread);
    EXPECT_TRUE(browser.told[0].markSet);
    const std::string first = browser.told[0].name;
    const std::string second = first == "whole.png" ? "broken.jpg" : "whole.png";
    EXPECT_FALSE(File(second.c_str()).GetClusterDoubt().contentRan) << "its check is still held";

    check.Release();
    ASSERT_TRUE(PumpUntil([&] { return browser.told.size() == 2; }));
    EXPECT_EQ(browser.told[1].name, second);
    EXPECT_TRUE(browser.told[1].onUiThread);
    EXPECT_EQ(File("whole.png").GetClusterDoubt().content.verdict, ContentVerdict::kWhole);
    EXPECT_EQ(File("whole.png").GetState() & kStateDamaged, 0);
    EXPECT_TRUE(File("broken.jpg").GetClusterDoubt().ContentBroken());
    EXPECT_NE(File("broken.jpg").GetState() & kStateDamaged, 0);
    // The file its records place is not read.
    EXPECT_FALSE(File("placed.bin").GetClusterDoubt().contentRan);
    EXPECT_TRUE(PumpUntil([&] { return !graph->ContentChecksRunning(); }));
    EXPECT_EQ(check.Started(), 2);
}

// A deep pass, and a scan the user stopped once it had listed its files,
// have their guessed files checked as a quick pass does: each mark reaches
// the browser, the file its records place is not read.
TEST_F(BackgroundChecks, EveryScanDeepOrStoppedHasItsGuessedFilesChecked) {
    struct Case {
        const char* name;
        int mode;
        bool stopped;
    };
    for (const Case& c : {Case{"deep pass", kModeDeepScan, false}, Case{"quick pass stopped", kModeQuickScan, true},
                          Case{"deep pass stopped", kModeDeepScan, true}}) {
        SCOPED_TRACE(c.name);
        stopWhileScanning = c.stopped;
        browser.told.clear();
        const int started = check.Started();
        progress.finished.Reset();
        ASSERT_EQ(graph->DoScan(c.mode), 0);
        ASSERT_TRUE(progress.finished.Wait(10000));
        EXPECT_EQ(graph->IsStopRequested(), c.stopped);
        check.Release();
        check.Release();
        ASSERT_TRUE(PumpUntil([&] { return browser.told.size() == 2; })) << "checks started: " << check.Started() - started;
        for (const auto& told : browser.told) {
            EXPECT_TRUE(told.onUiThread) << told.name;
            EXPECT_TRUE(told.markSet) << told.name;
        }
        EXPECT_EQ(File("whole.png").GetClusterDoubt().content.verdict, ContentVerdict::kWhole);
        EXPECT_TRUE(File("broken.jpg").GetClusterDoubt().ContentBroken());
        EXPECT_FALSE(File("placed.bin").GetClusterDoubt().contentRan);
        EXPECT_TRUE(PumpUntil([&] { return !graph->ContentChecksRunning(); }));
        EXPECT_EQ(check.Started() - started, 2);
    }
}

// A read that the disk does not answer for a long while (a dying drive
// retries it): held until the test lets it go, or for a long while without.
class HangingRead {
public:
    void Hold() {
        std::unique_lock lock(mutex_);
        if (released_) return;
        entered_ = holding_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
        holding_ = false;
        released_ = true;
    }
    bool WaitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return entered_; });
    }
    bool Holding() {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false, holding_ = false, released_ = false;
};

// A check inside a read of a disk that takes its time over it while the user
// goes home or starts another scan: the window's thread is back at once,
// without waiting for the read; the check ends on a thread of its own
// before the nodes it reads go, and no answer of it reaches a file.
TEST_F(BackgroundChecks, TheWindowsThreadNeverWaitsForACheckInsideARead) {
    struct Case {
        const char* name;
        std::function<void(RecoveryGraph&)> act;
    };
    const Case cases[] = {
        {"home", [](RecoveryGraph& g) { g.StartReleaseThread(false); }},
        {"another scan", [](RecoveryGraph& g) { EXPECT_EQ(g.DoScan(kModeQuickScan), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first sector of whole.png (cluster 10 of a volume at sector 16,
        // 8 sectors a cluster) is the one read that hangs.
        auto hang = std::make_shared<HangingRead>();
        auto state = std::make_shared<storage_test::FakeDiskState>();
        state->sizeBytes = 2048 * 512;
        state->badSectors.insert(16 + 10 * 8);
        state->onFailedRead = [hang] { hang->Hold(); };
        auto provider = std::make_shared<storage_test::FakeDiskProvider>(state);
        kept.push_back(provider);
        kept.push_back(hang);
        graph->AddScanPartition(nullptr, 0);
        PartitionEntry entry;
        entry.label = "card";
        entry.fileSystemType = FsType::kFat32;
        entry.device = std::make_shared<CDiskDevice>(0, provider.get());
        graph->AddScanPartition(&entry, -1);
        // The checks read as soon as they start.
        check.Release();
        check.Release();
        browser.told.clear();
        progress.finished.Reset();
        ASSERT_EQ(graph->DoScan(kModeQuickScan), 0);
        ASSERT_TRUE(progress.finished.Wait(10000));
        ASSERT_TRUE(hang->WaitEntered());
        progress.finished.Reset();
        c.act(*graph);
        EXPECT_TRUE(hang->Holding()) << "the window's thread waited for the read";
        hang->Release();
        if (std::string(c.name) == "another scan") {
            ASSERT_TRUE(progress.finished.Wait(10000));
            // Its own checks: the disk answers now but for the bad sector.
            check.Release();
            check.Release();
            EXPECT_TRUE(PumpUntil([&] { return !graph->ContentChecksRunning(); }));
        } else {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
            EXPECT_TRUE(browser.told.empty()) << "an answer after the release";
        }
    }
}

// The recovery's stop and the program's close.
class BackgroundChecksStop : public BackgroundChecks, public ::testing::WithParamInterface<bool> {};

TEST_P(BackgroundChecksStop, EndsTheChecksAndNoMarkIsSetAfterIt) {
    ASSERT_EQ(graph->DoScan(kModeQuickScan), 0);
    ASSERT_TRUE(progress.finished.Wait(10000));
    ASSERT_TRUE(PumpUntil([&] { return check.Started() >= 1; }));
    // An answer already on its way to the window is dropped too.
    check.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto asked = std::chrono::steady_clock::now();
    if (GetParam())
        graph->SetClosing(true);
    else
        graph->StopContentChecks();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    EXPECT_FALSE(graph->ContentChecksRunning());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_TRUE(browser.told.empty());
    EXPECT_FALSE(File("whole.png").GetClusterDoubt().contentRan);
    EXPECT_FALSE(File("broken.jpg").GetClusterDoubt().contentRan);
    // The flag is the process's: the tests after this one run in it.
    if (GetParam()) graph->SetClosing(false);
}

INSTANTIATE_TEST_SUITE_P(RecoveryOrClose, BackgroundChecksStop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "TheProgramClosing" : "ARecoveryStarting";
                         });

}  // namespace
