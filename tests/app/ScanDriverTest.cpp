// The scan driver with a fake controller factory feeding synthetic trees:
// counting, stop-adding, pause for preview, the end report, failed starts,
// and the release of a controller only after its scan thread has ended.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "app/scan/RecoveryGraph.h"
#include "engine/controller/IRecoveryController.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/dynamic/CSimpleVolumeDevice.h"
#include "storage/dynamic/CSpannedVolumeDevice.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/dynamic/DynamicVolumeParts.h"

using appcore::MakeFolder;
using appcore::MakeNode;

namespace {

// Typed as 64 bits so that products such as 3 * kGiB = 3221225472, which no 32-bit int can hold,
// are computed without overflow.
constexpr std::int64_t kGiB = 1073741824;

// A browser that inserts everything and counts what it inserted.
class FakeBrowser : public IResultBrowser {
public:
    // A null caption is kept as an empty string, because a std::string must not be built from a
    // null pointer.
    void SetRootCaption(const char* caption) override {
        std::lock_guard lock(mutex_);
        captions.emplace_back(caption ? caption : "");
    }
    // Counts the nodes of the batch alone and not their children, so a folder with three files
    // adds 1.
    void AddFileNodes(const std::vector<CFileNode*>& nodes, int) override { Insert(nodes.size()); }
    void AddFileTree(CFileNode*, int) override { Insert(1); }
    void RemoveFileTree(CFileNode*) override {}
    void SetBusy(int) override {}
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode*) override {}
    int AddFileNodesFiltered(const std::vector<CFileNode*>& nodes, std::vector<CFileNode*>& accepted, int) override {
        accepted = nodes;
        Insert(nodes.size());
        return 1;
    }
    // With deep 0 the root alone is counted and the callback is not asked. Otherwise the tree is
    // walked breadth first, so a root with one folder of three files is inserted in the order
    // root, folder, files and adds 5.
    int AddFileTreeWithCallback(CFileNode* root, NodeCallback callback, void* user, int deep) override {
        if (deep == 0) {
            Insert(1);
            return 1;
        }
        std::deque<CFileNode*> queue{root};
        while (!queue.empty()) {
            CFileNode* node = queue.front();
            queue.pop_front();
            Insert(1);
            // The hook runs before the callback is asked, so a stop that it requests can already
            // take effect at this same node. Inserted() has given the lock back by then, which
            // lets the hook call into the browser again.
            if (afterInsert) afterInsert(Inserted());
            // The node is already counted when the callback declines, so the total includes the
            // node at which the walk stopped.
            if (!callback(node, user)) break;
            for (CFileNode* c = node->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) queue.push_back(c);
        }
        return 1;
    }
    void AddFolderFilter(const char* folder) override {
        std::lock_guard lock(mutex_);
        folders.emplace_back(folder);
    }

    size_t Inserted() const {
        std::lock_guard lock(mutex_);
        return inserted_;
    }
    // Returns a copy made under the lock, so a caller can compare it while a scan may still add
    // captions.
    std::vector<std::string> Captions() const {
        std::lock_guard lock(mutex_);
        return captions;
    }

    // Read without the lock during an insertion, so a test has to set it before it starts the
    // scan.
    std::function<void(size_t inserted)> afterInsert;
    std::vector<std::string> captions;
    std::vector<std::string> folders;

private:
    // Takes the lock itself. Callers must not hold mutex_, since a std::mutex cannot be locked
    // twice by one thread.
    void Insert(size_t n) {
        std::lock_guard lock(mutex_);
        inserted_ += n;
    }
    mutable std::mutex mutex_;
    size_t inserted_ = 0;
};

// The progress strip: a run event that pause resets, and an end notice.
class FakeProgress : public IScanProgressSink {
public:
    int OnProgress(const ProgressRecord*) override { return GoOnAfterPause() ? 1 : 0; }
    // blocked is set only when the run event is found reset, so a test that waits for it knows the
    // scan has really come to a pause. If DoContinue gets in before the wait, the event is set
    // again and the wait returns at once.
    void WaitWhilePaused() override {
        if (!run_.IsSet()) {
            blocked.Set();
            run_.Wait();
        }
    }
    // The strip itself never asks for a stop; the tests stop a scan through the driver.
    bool IsStopped() override { return false; }
    int GetState() override { return state_.load(); }
    // The count is raised before the event is set, so whoever wakes on finished already sees it.
    // The 7 is an arbitrary mark that lets a test recognise this answer when the driver passes it
    // on.
    int OnScanFinished() override {
        ++finishedCount;
        finished.Set();
        return 7;
    }
    void DoPause() override {
        state_ = kProgressPaused;
        run_.Reset();
    }
    // The state changes before the event is set, so a scan woken here finds the strip active
    // again.
    void DoContinue() override {
        state_ = kProgressActive;
        run_.Set();
    }
    // Changes the reported state only. The run event stays as it was, so an idle strip does not
    // hold a scan.
    void SetState(int state) { state_ = state; }

    platform::Event finished{true, false};
    platform::Event blocked{true, false};
    std::atomic<int> finishedCount{0};

private:
    platform::Event run_{true, true};
    std::atomic<int> state_{kProgressActive};
};

// What a fake controller did, kept beyond its release.
struct ControllerLog {
    std::mutex mutex;
    std::vector<std::string> events;  // "type:<label>", "scan:<label>", "scan-end", "release"
    // Kept apart from events so that the expected event lists do not depend on when a stop request
    // arrives.
    std::atomic<bool> stopped{false};
    void Add(std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Per target: one root with a folder holding files of the given sizes, shown
// through the sink as a deep scan would (CountFile per node, then the tree).
class FakeController : public IRecoveryController {
public:
    FakeController(int mode, std::shared_ptr<ControllerLog> log, std::vector<std::int64_t> sizes)
        : mode_(mode), log_(std::move(log)), sizes_(std::move(sizes)) {}

    int GetScanType() override { return mode_; }
    // Refuses when there is no filter or when the test has cleared acceptFilter, which is how a
    // start that fails after the controller was made is produced.
    int SetRecoveryFilter(IRecoveryFilter* filter) override { return filter != nullptr && acceptFilter ? 1 : 0; }
    int DoScan(IStorageDevice*, IProgress* progress, IDirectoryTree* tree, const char* name, int) override {
        log_->Add(std::string("scan:") + name);
        // Runs after the scan is logged and before any node exists, so a test can hold the scan
        // here with nothing counted yet.
        if (beforeScan) beforeScan();
        tree->SetRootCaption(name);
        CFileSystemNode* root = CreateFileSystemNode().release();
        root->SetFileSystemType(FsType::kNtfs);
        root->SetProperties(platform::MakeRef<appcore::PlainProperties>(std::string("NTFS"), 0, kAttrFolder));
        CFileNode* folder = root->AddChild(MakeFolder("dir"));
        tree->CountFile(folder);
        for (std::int64_t size : sizes_) {
            // Checked before each file, so a pause set during beforeScan takes hold with no file
            // counted. A refusal ends the loop early, but the tree built so far is still shown.
            if (progress != nullptr && !progress->GoOnAfterPause()) break;
            CFileNode* file = folder->AddChild(MakeNode("f" + std::to_string(size) + ".jpg", size));
            tree->CountFile(file);
        }
        // The controller takes ownership of the root before the tree is handed out. The nodes
        // therefore live until Release, and whoever lists them only borrows them.
        roots_.emplace_back(root);
        // A deep scan offers the whole tree for insertion. A quick scan offers a batch with the
        // folder and then the bare root, so its files are seen through CountFile alone.
        if (mode_ == kScanDeep) {
            tree->AddFileTree(root, 1);
        } else {
            tree->AddFileNodes({folder}, 1);
            tree->AddFileTree(root, 0);
        }
        // Logged as the last step, after the nodes have been handed over, so a "release" that
        // follows it in the log came after the scan's work.
        log_->Add("scan-end");
        return 0;
    }
    // The log entry has to come before the delete, because log_ is a member of the object that
    // goes.
    void Release() override {
        log_->Add("release");
        delete this;
    }
    void SetFileSystemType(FileSystemTypeCode, const char* name) override { log_->Add(std::string("type:") + name); }
    int GetFilePartitionInfo(CFileNode*, std::int64_t*, std::int32_t*) override { return 0; }
    // Only records the request and does not end DoScan, so a test can model a scan that is slow to
    // obey.
    void Stop() override { log_->stopped = true; }

    bool acceptFilter = true;
    std::function<void()> beforeScan;

private:
    // Private, so a controller can only live on the heap and only Release can end it.
    ~FakeController() override = default;
    int mode_;
    std::shared_ptr<ControllerLog> log_;
    std::vector<std::int64_t> sizes_;
    std::vector<appcore::NodePtr> roots_;
};

// The last value reported under each code; a later report with the same code replaces the earlier
// one.
struct Usage {
    std::mutex mutex;
    std::map<int, std::int64_t> values;
};

// A driver whose controllers are FakeControllers; `configure` adjusts each.
struct Harness {
    // The callbacks capture this harness, so it must stay where it was built while the driver
    // exists. The default scan wait of 10 s is far longer than a fake scan needs, and a pause of 0
    // ms keeps short scans from being held at their end.
    explicit Harness(std::vector<std::int64_t> sizes, std::function<void(FakeController&)> configure = {},
                     int scanWaitMs = 10000, int shortScanPauseMs = 0) {
        ScanDriverOptions options;
        options.createController = [this, sizes, configure](int mode) -> RecoveryControllerPtr {
            // A mode other than these two gets no controller, which gives the tests a start that
            // fails before anything is created.
            if (mode != kScanQuick && mode != kScanDeep) return nullptr;
            platform::ReleasedPtr<FakeController> c(new FakeController(mode, log, sizes));
            // The test adjusts the controller before the driver gets it, so acceptFilter and
            // beforeScan are in place for the first call. A lambda that changes them later would
            // race with the scan thread.
            if (configure) configure(*c);
            ++created;
            return c;
        };
        options.filterFile = QV_SOURCE_DIR "/FileFilter.xml";
        options.shortScanPauseMs = shortScanPauseMs;
        options.scanWaitMs = scanWaitMs;
        options.prepareScan = [this] { ++prepared; };
        options.reportUsage = [this](int code, std::int64_t value) {
            std::lock_guard lock(usage.mutex);
            usage.values[code] = value;
        };
        graph = std::make_unique<RecoveryGraph>(std::move(options));
        graph->SetProgressSink(&progress, nullptr);
        graph->SetResultTree(&browser);
    }
    // The entry has neither device nor extents, because FakeController ignores the device it is
    // given. An empty mount path appears as "*" in the caption, as in "Data (*:NTFS)".
    void AddTarget(const std::string& label, FileSystemTypeCode type, const std::string& mountPath = {}) {
        PartitionEntry entry;
        entry.label = label;
        entry.fileSystemType = type;
        entry.mountPath = mountPath;
        graph->AddScanPartition(&entry, -1);
    }
    // The limit of 30 s turns a driver that never reports its end into a failed test instead of a
    // hang.
    bool WaitFinished() { return progress.finished.Wait(30000); }

    std::shared_ptr<ControllerLog> log = std::make_shared<ControllerLog>();
    std::atomic<int> created{0};
    std::atomic<int> prepared{0};
    Usage usage;
    FakeBrowser browser;
    FakeProgress progress;
    // Declared last and so destroyed first: the driver goes while the log, browser and strip that
    // it points to still exist.
    std::unique_ptr<RecoveryGraph> graph;
};

}  // namespace

// Both targets yield the same three files, so each expected total is twice that of one target.
TEST(ScanDriver, DeepScanCountsFilesOfEveryTargetAndReportsTheEnd) {
    // 3 GiB is counted but its size is not added up; 2 GiB exactly is.
    Harness h({10, 3 * kGiB, 2 * kGiB});
    h.AddTarget("Data", FsType::kNtfs);
    h.AddTarget("Stick", FsType::kUnknown, "/media/stick");
    h.graph->SetFileCategories(kAllCategoriesMask);
    ASSERT_EQ(h.graph->DoScan(kModeDeepScan), 0);
    ASSERT_TRUE(h.WaitFinished());
    // The end notice is given from within the driver's run, so the thread may still be busy when
    // finished is set. The results are read only after it has ended.
    h.graph->WaitScanThread();

    // The order shows that targets are scanned one after another, as they were added, and that
    // each controller is told the file system type before its scan begins.
    EXPECT_EQ(h.log->Events(), (std::vector<std::string>{"type:Data (*:NTFS)", "scan:Data (*:NTFS)", "scan-end",
                                                         "type:Stick (/media/stick:UNKONWN)",
                                                         "scan:Stick (/media/stick:UNKONWN)", "scan-end"}));
    EXPECT_EQ(h.browser.Captions(), (std::vector<std::string>{"Data (*:NTFS)", "Stick (/media/stick:UNKONWN)"}));
    EXPECT_EQ(h.prepared.load(), 1);
    // Three files for each of two targets; the folders also pass through CountFile but are not
    // counted as files.
    EXPECT_EQ(h.graph->GetCountedFiles(), 6);
    // The 3 GiB files are left out of this sum: 2 * (10 + 2147483648) = 4294967316 bytes. The
    // found bytes below come from the trees and include them.
    EXPECT_EQ(h.graph->GetCountedBytes(), 2 * (10 + 2 * kGiB));
    EXPECT_EQ(h.graph->GetRootNodes().size(), 2u);
    EXPECT_EQ(h.graph->GetFoundFiles(), 6) << "recounted from the result roots";
    EXPECT_EQ(h.graph->GetFoundBytes(), 2 * (10 + 5 * kGiB));
    EXPECT_EQ(h.browser.Inserted(), 2u * 5u) << "root, folder and three files per target";
    {
        std::lock_guard lock(h.usage.mutex);
        // The report is in whole KiB and the division drops the rest: 10737418260 / 1024 gives
        // 10485760, with 20 bytes left over.
        EXPECT_EQ(h.usage.values[kUsageFoundKiB], 2 * (10 + 5 * kGiB) / 1024);
        EXPECT_EQ(h.usage.values[kUsageFoundFiles], 6);
        EXPECT_EQ(h.usage.values[kUsageCountedFiles], 6);
    }
    EXPECT_EQ(h.progress.finishedCount.load(), 1);
    EXPECT_FALSE(h.graph->IsScanRunning());
    EXPECT_EQ(h.graph->GetFinishedController(), h.graph->GetController());
    EXPECT_NE(h.graph->GetController(), nullptr);

    // Clearing the choices keeps the results and the controller.
    h.graph->AddScanPartition(nullptr, -1);
    EXPECT_FALSE(h.graph->GetScanTarget().has_value());
    EXPECT_EQ(h.graph->GetRootNodes().size(), 2u);
    EXPECT_NE(h.graph->GetController(), nullptr);
    EXPECT_EQ(h.graph->DeviceLossHandled(), 1);

    // Going home: the controller goes, with it the trees, after the scan.
    h.graph->StartReleaseThread(true);
    EXPECT_EQ(h.graph->GetController(), nullptr);
    EXPECT_EQ(h.graph->GetFinishedController(), nullptr);
    EXPECT_TRUE(h.graph->GetRootNodes().empty());
    EXPECT_EQ(h.log->Events().back(), "release");
}

// The two files pass through CountFile but never reach the driver in a batch, so the found count
// stays 0 although the scan saw them.
TEST(ScanDriver, QuickScanOfFoldersKeepsTheCountsGatheredOnTheWay) {
    Harness h({100, 200});
    h.AddTarget("Sys", FsType::kFat32);
    h.graph->AddScanFolder("/home/user/Desktop");
    ASSERT_EQ(h.graph->DoScan(kModeQuickScan), 0);
    ASSERT_TRUE(h.WaitFinished());
    h.graph->WaitScanThread();
    // The list is read without the browser's lock, which is allowed because the scan thread has
    // ended.
    EXPECT_EQ(h.browser.folders, (std::vector<std::string>{"/home/user/Desktop"}));
    // The quick scan's batch held only the folder; the recount is skipped for a folder scan.
    EXPECT_EQ(h.graph->GetFoundFiles(), 0);
    std::vector<std::string> folders;
    h.graph->GetScanFolders(folders);
    EXPECT_EQ(folders.size(), 1u);
}

// The walk inserts root, folder, f1 and f2, which makes 4. The hook then sets the stop, the
// callback declines at f2, and f3 to f5 stay out. All five were counted before the insertion
// began, so that total remains 5.
TEST(ScanDriver, StopAddingEndsTheInsertionAfterTheCurrentNode) {
    Harness h({1, 2, 3, 4, 5});
    h.AddTarget("Data", FsType::kNtfs);
    RecoveryGraph* graph = h.graph.get();
    h.browser.afterInsert = [graph](size_t inserted) {
        if (inserted == 4) graph->SetStopAdding(true);  // root, folder and two files
    };
    ASSERT_EQ(h.graph->DoScan(kModeDeepScan), 0);
    ASSERT_TRUE(h.WaitFinished());
    h.graph->WaitScanThread();
    EXPECT_EQ(h.browser.Inserted(), 4u);
    EXPECT_EQ(h.graph->GetCountedFiles(), 5) << "counting does not depend on the insertion";
}

TEST(ScanDriver, PauseForPreviewHoldsTheScanAtItsNextCheck) {
    // Declared before the harness so that they outlive it; the scan thread uses them by reference.
    platform::Event started{true, false}, proceed{true, false};
    Harness h({1, 2}, [&](FakeController& c) {
        c.beforeScan = [&] {
            started.Set();
            proceed.Wait();
        };
    });
    h.AddTarget("Data", FsType::kNtfs);
    // Nothing to pause while the strip is idle.
    h.progress.SetState(kProgressIdle);
    // An idle strip is no error: the call answers 0 but leaves the driver unpaused.
    EXPECT_EQ(h.graph->PauseScan(true), 0);
    EXPECT_EQ(h.graph->IsPausedForPreview(), 0);
    h.progress.SetState(kProgressActive);

    ASSERT_EQ(h.graph->DoScan(kModeDeepScan), 0);
    ASSERT_TRUE(started.Wait(30000));
    EXPECT_TRUE(h.graph->IsScanRunning());
    // The scan is still held in beforeScan, so the pause is in place before its first check. With
    // only two small files, a free-running scan could end before the pause arrived.
    EXPECT_EQ(h.graph->PauseScan(true), 0);
    EXPECT_EQ(h.graph->IsPausedForPreview(), 1);
    proceed.Set();
    ASSERT_TRUE(h.progress.blocked.Wait(30000)) << "the scan reached its check and waits";
    EXPECT_FALSE(h.progress.finished.IsSet());
    EXPECT_EQ(h.graph->PauseScan(false), 0);
    EXPECT_EQ(h.graph->IsPausedForPreview(), 0);
    ASSERT_TRUE(h.WaitFinished());
    h.graph->WaitScanThread();
    // Both files are counted after the resume, so the pause lost nothing.
    EXPECT_EQ(h.graph->GetCountedFiles(), 2);

    RecoveryGraph noStrip(ScanDriverOptions{});
    // With no strip attached there is nothing to pause, which is told apart from the idle strip's
    // 0.
    EXPECT_EQ(noStrip.PauseScan(true), -1);
}

// DoScan answers 0 in both cases, so a caller learns of the failure only through the end notice.
// Without that notice the strip would wait for a scan that never ran.
TEST(ScanDriver, AScanThatCannotStartIsReportedAsEnded) {
    struct Case {
        const char* what;
        int mode;
        bool acceptFilter;
    } cases[] = {{"no controller for the mode", 2, true}, {"filter refused", kModeDeepScan, false}};
    for (const Case& c : cases) {
        // In the first case the factory returns null before it gets to this lambda, so the setting
        // matters only for the second.
        Harness h({1}, [&](FakeController& fc) { fc.acceptFilter = c.acceptFilter; });
        h.AddTarget("Data", FsType::kNtfs);
        ASSERT_EQ(h.graph->DoScan(c.mode), 0) << c.what;
        ASSERT_TRUE(h.WaitFinished()) << c.what;
        h.graph->WaitScanThread();
        EXPECT_FALSE(h.graph->IsScanRunning()) << c.what;
        EXPECT_EQ(h.graph->GetController(), nullptr) << c.what;
        const auto events = h.log->Events();
        // A controller whose filter was refused exists and has to be released, but it logs no type
        // and no scan, so the filter is settled before either. Without a controller the log stays
        // empty.
        EXPECT_EQ(events, c.acceptFilter ? std::vector<std::string>{} : std::vector<std::string>{"release"}) << c.what;
    }
}

TEST(ScanDriver, AControllerIsReleasedOnlyAfterItsScanThreadHasEnded) {
    platform::Event started{true, false}, finishScan{true, false};
    // A scan that ignores Stop until told to finish; the driver waits 50 ms.
    Harness h({1}, [&](FakeController& c) {
        c.beforeScan = [&] {
            started.Set();
            finishScan.Wait();
        };
    }, 50);
    h.AddTarget("Data", FsType::kNtfs);
    ASSERT_EQ(h.graph->DoScan(kModeDeepScan), 0);
    ASSERT_TRUE(started.Wait(30000));

    // The wait is given up after 50 ms and the call returns with the scan still inside beforeScan.
    // Deleting the controller now would pull the object from under its own thread.
    h.graph->StartReleaseThread(true);  // the wait for the scan times out
    EXPECT_TRUE(h.log->stopped.load()) << "the scan was asked to stop";
    EXPECT_EQ(h.log->Events(), (std::vector<std::string>{"type:Data (*:NTFS)", "scan:Data (*:NTFS)"}))
        << "not released while its scan runs";
    EXPECT_EQ(h.graph->DoScan(kModeDeepScan), -1) << "no second scan beside a running one";
    // The first scan is still held and cannot have reported, so this notice can only come from the
    // refused start.
    EXPECT_TRUE(h.progress.finished.IsSet()) << "the refused start is reported as ended";

    finishScan.Set();
    ASSERT_TRUE(h.progress.finished.Wait(30000));
    // finished may still be set from the refused start, so it is this wait that ensures the held
    // scan is over before the log is read.
    h.graph->WaitScanThread();
    const auto events = h.log->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "release");
    // Exactly one scan ran to its end, so the refused DoScan started nothing.
    EXPECT_EQ(std::count(events.begin(), events.end(), "scan-end"), 1);
    EXPECT_LT(std::find(events.begin(), events.end(), "scan-end"), std::find(events.begin(), events.end(), "release"));
    EXPECT_EQ(h.graph->GetFinishedController(), nullptr) << "a released controller is not handed to the writer";
}

TEST(ScanDriver, AShortScanPausesBeforeItsEndUnlessTheUserStoppedIt) {
    struct Case {
        const char* name;
        int stateAtTheEnd;
        bool endedAtOnce;
    };
    const Case cases[] = {
        {"stopped by the user", kProgressIdle, true},
        {"ran to its end", kProgressActive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pause of 3000 ms is twice the 1500 ms waited below. A scan that ends at once is seen
        // within that wait, and one that pauses is still unfinished when it runs out.
        Harness h({1}, {}, 10000, 3000);
        h.AddTarget("Data", FsType::kNtfs);
        // Set before the start, since the fake scan ends too quickly to change the state in
        // between.
        h.progress.SetState(c.stateAtTheEnd);
        ASSERT_EQ(h.graph->DoScan(kModeQuickScan), 0);
        EXPECT_EQ(h.progress.finished.Wait(1500), c.endedAtOnce);
        ASSERT_TRUE(h.WaitFinished());
        h.graph->WaitScanThread();
    }
}

TEST(ScanDriver, TheScanDeviceKeepsTheDisksItReadsThrough) {
    // A partition device borrows its disk; the row's extents own it. A
    // holder of the scan device outlives both the choice and the disk list.
    Harness h({});
    // A weak pointer watches the disk without keeping it alive, so the checks below see who really
    // holds it.
    std::weak_ptr<CDiskDevice> disk;
    {
        PartitionEntry entry;
        auto owned = std::make_shared<CDiskDevice>(30);
        entry.extents.push_back(PartitionExtent{63, 1000, owned});
        // The device gets a plain pointer to the disk. Once this block ends, only the driver and
        // what it hands out can keep that disk alive.
        entry.device = std::make_shared<CBasicPartitionDevice>(owned.get(), 63, 1000);
        h.graph->AddScanPartition(&entry, 0);
        disk = owned;
    }
    std::shared_ptr<IStorageDevice> device = h.graph->GetScanDevice();
    ASSERT_NE(device, nullptr);
    h.graph->AddScanPartition(nullptr, -1);
    // The row is gone and the choice is cleared, so the device held here is the last thing that
    // keeps the disk. Without that tie its next read would go through a dangling pointer.
    EXPECT_FALSE(disk.expired());
    EXPECT_EQ(device->GetSectorCount(), 1000);
    device.reset();
    // The disk goes with its last holder, so the driver has kept no hidden reference to it.
    EXPECT_TRUE(disk.expired());
}

TEST(ScanDriver, TheNoteCountsEachDiskOnceWhateverViewsOfItWereScanned) {
    // The targets read one failing disk through several views: two dynamic
    // volumes on it, a volume spanning it and a second disk, and a
    // partition of it. What the note sums is each disk's record once.
    auto failing = std::make_shared<storage_test::FakeDiskState>();
    failing->sizeBytes = 8192 * 512;
    failing->badSectors = {100, 101, 102, 5000};
    auto other = std::make_shared<storage_test::FakeDiskState>();
    other->sizeBytes = 8192 * 512;
    other->badSectors = {7000};
    storage_test::FakeDiskProvider failingProvider(failing), otherProvider(other);
    auto disk = std::make_shared<CDiskDevice>(0, &failingProvider);
    auto second = std::make_shared<CDiskDevice>(0, &otherProvider);
    std::vector<std::uint8_t> buffer(8192 * 512);
    // Reading both disks in full fills their damage maps before any scan. The fake controller
    // reads nothing, so the records stay the same for each case below.
    ASSERT_EQ(disk->ReadSectors(buffer.data(), 0, 8192), 1);
    ASSERT_EQ(second->ReadSectors(buffer.data(), 0, 8192), 1);
    const ReadDamage onDisk = disk->GetDamageMap()->GetReadDamage(), onSecond = second->GetDamageMap()->GetReadDamage();
    // Guards against an empty comparison: if no damage had been recorded, the checks below could
    // pass with 0 on both sides.
    ASSERT_GT(onDisk.unreadableSectors, 0);
    ASSERT_GT(onSecond.unreadableSectors, 0);

    using storage_test::Description;
    using storage_test::Member;
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<IStorageDevice>> targets;
        ReadDamage said;
    };
    // Builds a volume of 4000 sectors from the given start on the failing disk. simple(0) takes in
    // bad sectors 100 to 102 and simple(4096) takes in 5000, yet each case expects the whole
    // disk's record, because damage is kept per disk and not per volume.
    const auto simple = [&](std::int64_t first) {
        return std::shared_ptr<IStorageDevice>(
            new CSimpleVolumeDevice(kVolumeSimple, Description(4000), {Member(disk, first, 0, 4000)}));
    };
    const auto spanned = std::shared_ptr<IStorageDevice>(new CSpannedVolumeDevice(
        kVolumeSpanned, Description(8000), {Member(disk, 0, 0, 4000), Member(second, 4000, 4000, 4000, 1)}));
    // Adds the records of two different disks field by field, which is right only because neither
    // disk is counted twice.
    const auto twice = [](const ReadDamage& a, const ReadDamage& b) {
        return ReadDamage{a.unreadableSectors + b.unreadableSectors, a.unreadableAreas + b.unreadableAreas,
                          a.skippedSectors + b.skippedSectors};
    };
    const Case cases[] = {
        {"two dynamic volumes on one disk", {simple(0), simple(4096)}, onDisk},
        {"a partition and a dynamic volume of the same disk",
         {std::make_shared<CBasicPartitionDevice>(disk.get(), 63, 4000), simple(0)}, onDisk},
        {"a volume over two disks and a volume on one of them", {spanned, simple(4096)}, twice(onDisk, onSecond)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({1});
        for (const auto& target : c.targets) {
            PartitionEntry entry;
            entry.label = "Failing";
            entry.fileSystemType = FsType::kNtfs;
            entry.device = target;
            h.graph->AddScanPartition(&entry, -1);
        }
        ASSERT_EQ(h.graph->DoScan(kModeDeepScan), 0);
        ASSERT_TRUE(h.WaitFinished());
        h.graph->WaitScanThread();
        const ReadDamage said = h.graph->GetScanReadDamage();
        EXPECT_EQ(said.unreadableSectors, c.said.unreadableSectors);
        EXPECT_EQ(said.unreadableAreas, c.said.unreadableAreas);
        EXPECT_EQ(said.skippedSectors, c.said.skippedSectors);
    }
}

TEST(ScanDriver, LoadedResultsStartNoThreadAndAreRecountedAndDeletedByTheDriver) {
    Harness h({});
    // This mode only prepares the driver for trees that come from elsewhere: it answers 0, but
    // makes no controller and starts no thread.
    ASSERT_EQ(h.graph->DoScan(kModeLoadedResults), 0);
    EXPECT_FALSE(h.graph->IsScanRunning());
    EXPECT_EQ(h.created.load(), 0);

    auto* root = CreateFileSystemNode().release();
    root->SetFileSystemType(FsType::kFat32);
    CFileNode* folder = root->AddChild(MakeFolder("dir"));
    folder->AddChild(MakeNode(std::string("a.txt"), 1000));
    folder->AddChild(MakeNode(std::string("b.txt"), 24));
    auto* odd = CreateFileSystemNode().release();
    // A root with this stored type is refused. Ownership passes only when a root is accepted, so
    // the test deletes this one itself.
    odd->SetStoredFileSystemType(10);
    EXPECT_EQ(h.graph->AddRootNode(nullptr), -1);
    EXPECT_EQ(h.graph->AddRootNode(odd), -1);
    EXPECT_EQ(h.graph->AddRootNode(root), 0);
    // Adding a root again answers 0 but does not list it twice; a second entry would double the
    // totals and delete the tree twice.
    EXPECT_EQ(h.graph->AddRootNode(root), 0);
    EXPECT_EQ(h.graph->GetRootNodes().size(), 1u) << "each root once";
    delete odd;

    EXPECT_EQ(h.graph->DoRecalculateCheckedFileInfo(), 7) << "the strip's answer";
    EXPECT_EQ(h.graph->GetFoundFiles(), 2);
    // The two files add up to 1000 + 24 = 1024 bytes.
    EXPECT_EQ(h.graph->GetFoundBytes(), 1024);
    // The driver owns loaded trees: the release deletes them (checked by the
    // sanitizer builds, which see a leak or a double delete).
    h.graph->StartReleaseThread(true);
    EXPECT_TRUE(h.graph->GetRootNodes().empty());
}
