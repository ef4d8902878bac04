// The deep-scan controller over scripted searches: every search sees every
// block in order through the cache, progress, pause and both kinds of stop
// through the one stop flag, candidates through the choice to partition
// trees, carved files of one and of two targets, the scan context's limits
// and read-ahead start, the partition lookup of a paused scan, and the
// failure codes.
#include <gtest/gtest.h>

#include <algorithm>

#include <thread>

#include "engine/IDataRunList.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/search/ScanContext.h"
#include "engine/search/FileSystemSearches.h"
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/DiskSilenceQuestion.h"
#include "tests/engine/scan/DeepScanFakes.h"
#include "tests/engine/scan/ScanFakes.h"
#include "tests/storage/FakeDisk.h"

using namespace deep_test;
using namespace scan_test;

namespace {

constexpr std::int64_t kBlock = 8192;  // 4 MiB of 512-byte sectors

using ControllerPtr = platform::ReleasedPtr<CCompleteRecoveryController>;

// Counts the carved-file tree calls and the records each one saw; its maker
// goes into the scan's context.
struct CarvedTreeSpy {
    CarvingServices Services() {
        CarvingServices services;
        services.makeCarvedFileTree = [this](const ScanContext&, IStorageDevice*, IIterator<CRawFileInfo*>* records,
                                             IDirectoryTreeBuilder*, CSearchedPartitionInfo* partition,
                                             IIsClusterUsed*) {
            std::vector<std::int64_t> starts;
            for (records->First(); !records->IsDone(); records->Next()) starts.push_back(records->Current()->startSector);
            calls.push_back({partition, starts});
            return 1;
        };
        return services;
    }
    std::vector<std::pair<CSearchedPartitionInfo*, std::vector<std::int64_t>>> calls;
};

// Remembers the first sector of every read the cache makes of it.
class ReadRecordingDevice : public StampedDevice {
public:
    using StampedDevice::StampedDevice;
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        {
            std::lock_guard guard(lock_);
            firsts_.push_back(first);
        }
        return StampedDevice::ReadSectors(buffer, first, count);
    }
    std::vector<std::int64_t> Firsts() {
        std::lock_guard guard(lock_);
        return firsts_;
    }

private:
    std::mutex lock_;
    std::vector<std::int64_t> firsts_;
};

// An NTFS candidate over `sectors` that the evaluation chooses.
void AddNtfsCandidate(FakeDeepSearch& self, std::int64_t sectors) {
    auto* c = new KindCandidate(SearchKind::kNtfs);
    c->SetType(FsType::kNtfs);
    c->SetTotalSectors(sectors);
    c->SetSectorsPerCluster(8);
    c->evidenceScore = 10;
    self.candidates.emplace_back(c);
}

// A signature search that carves one file at sectors 1, 2 and 3 of every block.
std::unique_ptr<FakeDeepSearch> CarvingSearch(const std::shared_ptr<SearchLog>& log) {
    auto search = std::make_unique<FakeDeepSearch>("R", SearchKind::kSignature, log);
    search->onAnalyze = [](FakeDeepSearch& self, std::int64_t first) {
        for (std::int64_t i = 1; i <= 3; ++i) {
            auto record = std::make_unique<CRawFileInfo>();
            record->startSector = first + i;
            self.Store()->Add(std::move(record));
        }
    };
    return search;
}

class DeepScanController : public ::testing::Test {
protected:
    // A controller whose every scan gets fresh searches from `make`.
    ControllerPtr Controller(std::function<CCompleteRecoveryController::DeepSearches()> make) {
        ControllerPtr c(new CCompleteRecoveryController(std::move(make)));
        EXPECT_EQ(c->SetRecoveryFilter(&filter_), 1);
        return c;
    }
    std::vector<std::string> Calls() {
        std::lock_guard guard(log_->lock);
        return log_->calls;
    }

    ScopedTestKinds kinds_{kPropertyKindNtfs, kPropertyKindRaw};
    std::shared_ptr<SearchLog> log_ = std::make_shared<SearchLog>();
    RecordingSink sink_;
    NameFilter filter_;
    ControlledProgress progress_;
};

std::vector<std::string> Blocks(const std::string& name, std::int64_t sectors, std::int64_t upTo = -1) {
    std::vector<std::string> out;
    for (std::int64_t first = 0; first < sectors && (upTo < 0 || first < upTo); first += kBlock)
        out.push_back(name + " " + std::to_string(first) + "+" + std::to_string(std::min(kBlock, sectors - first)));
    return out;
}

}  // namespace

TEST_F(DeepScanController, EverySearchSeesEveryBlockInOrderThroughTheCache) {
    const std::int64_t sizes[] = {kBlock * 5 / 2, kBlock * 3, kBlock * 12, kBlock * 51 / 2, kBlock * 4 + 1};
    for (std::int64_t sectors : sizes) {
        SCOPED_TRACE(sectors);
        log_ = std::make_shared<SearchLog>();
        progress_.reports.clear();
        StampedDevice device(sectors);
        auto controller = Controller([this] {
            CCompleteRecoveryController::DeepSearches s;
            s.push_back(std::make_unique<FakeDeepSearch>("A", SearchKind::kNtfs, log_));
            s.push_back(std::make_unique<FakeDeepSearch>("B", SearchKind::kFat, log_));
            return s;
        });
        ASSERT_EQ(controller->DoScan(&device, &progress_, &sink_, "Disk", 0), 0);

        std::vector<std::string> expected{"A begin", "B begin"};
        const auto a = Blocks("A", sectors), b = Blocks("B", sectors);
        for (std::size_t i = 0; i < a.size(); ++i) {
            expected.push_back(a[i]);  // both searches see a block before the next is loaded
            expected.push_back(b[i]);
        }
        for (const char* tail : {"A end", "B end", "A deleted", "B deleted"}) expected.push_back(tail);
        EXPECT_EQ(Calls(), expected);
        EXPECT_TRUE(log_->badBlocks.empty()) << log_->badBlocks.front();
        EXPECT_EQ(device.readsPastEnd.load(), 0);

        // Kinds: running, scan start over N + 1, one report per block, finished.
        // Each block's report says how many of the device's sectors have been
        // read, so the bar is the work done and full when the reading ends.
        const auto reports = progress_.Reports();
        const std::int64_t n = static_cast<std::int64_t>(a.size());
        ASSERT_EQ(reports.size(), static_cast<std::size_t>(n + 3));
        EXPECT_EQ(reports[0].kind, kProgressRunning);
        EXPECT_EQ(reports[1].kind, kProgressScanStarts);
        EXPECT_EQ(reports[1].total, n + 1);
        for (std::int64_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(reports[2 + i].kind, kProgressRunning);
            EXPECT_EQ(reports[2 + i].total, sectors);
            EXPECT_EQ(reports[2 + i].done, std::min(sectors, (i + 1) * kBlock));
        }
        EXPECT_EQ(reports.back().kind, kProgressFinished);
    }
}

// The blocks of the device the cache read, in order from the first: how
// far the reading got.
std::int64_t BlocksRead(ReadRecordingDevice& device) {
    const std::vector<std::int64_t> firsts = device.Firsts();
    return firsts.empty() ? 0 : *std::max_element(firsts.begin(), firsts.end()) / kBlock + 1;
}

TEST_F(DeepScanController, UserStopEndsTheReadingButSearchesWhatWasReadAndBuildsWhatWasFound) {
    // The device is longer than the read-ahead may run ahead: the stop ends
    // the reading before its end, and every block read is searched.
    ReadRecordingDevice device(kBlock * 30);
    auto controller = Controller([this] {
        CCompleteRecoveryController::DeepSearches s;
        auto search = std::make_unique<FakeDeepSearch>("N", SearchKind::kNtfs, log_);
        search->onAnalyze = [this](FakeDeepSearch&, std::int64_t first) {
            if (first == 2 * kBlock) progress_.StopNow();  // the user stops during the third block
        };
        search->onBegin = [](FakeDeepSearch& self) {
            ASSERT_TRUE(self.Builder()->AddRootNode(Root("NTFS", 5, FsType::kNtfs)));
            AddNtfsCandidate(self, kBlock * 30);
        };
        s.push_back(std::move(search));
        return s;
    });
    ASSERT_EQ(controller->DoScan(&device, &progress_, &sink_, "Disk", 0), 0);
    const std::int64_t read = BlocksRead(device);
    EXPECT_GE(read, 3);
    EXPECT_LT(read, 30) << "the reading went on after the stop";
    std::vector<std::string> expected{"N begin"};
    for (const auto& b : Blocks("N", kBlock * 30, kBlock * read)) expected.push_back(b);
    for (const char* tail : {"N end", "N build 1", "N lost 1", "N deleted"}) expected.push_back(tail);
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(progress_.Reports().back().kind, kProgressFinished);
}

TEST_F(DeepScanController, StopCallEndsLongAnalysesAndBuildsNothing) {
    StampedDevice device(kBlock * 6);
    CCompleteRecoveryController* self = nullptr;
    bool analysisSawStop = false;
    auto controller = Controller([&] {
        CCompleteRecoveryController::DeepSearches s;
        auto search = std::make_unique<FakeDeepSearch>("N", SearchKind::kNtfs, log_);
        search->onAnalyze = [&](FakeDeepSearch& search, std::int64_t first) {
            if (first != kBlock) return;
            self->Stop();
            // A long analysis polls the sink it was given between its steps.
            analysisSawStop = search.Progress() && search.Progress()->IsStopped();
        };
        s.push_back(std::move(search));
        return s;
    });
    self = controller.get();
    ASSERT_EQ(controller->DoScan(&device, &progress_, &sink_, "Disk", 0), 0);
    EXPECT_TRUE(analysisSawStop);
    std::vector<std::string> expected{"N begin"};
    for (const auto& b : Blocks("N", kBlock * 6, kBlock * 2)) expected.push_back(b);
    expected.push_back("N deleted");  // no EndSearch, no trees
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(progress_.Reports().back().kind, kProgressFinished);
}

TEST_F(DeepScanController, PauseHoldsTheScanAndLetsThePartitionLookupIn) {
    StampedDevice device(kBlock * 4);
    std::atomic<int> blocksSeen{0};
    auto controller = Controller([&] {
        CCompleteRecoveryController::DeepSearches s;
        auto search = std::make_unique<FakeDeepSearch>("F", SearchKind::kFat, log_);
        search->onBegin = [](FakeDeepSearch& self) {
            auto* c = new KindCandidate(SearchKind::kFat);
            c->SetType(FsType::kFat16);  // answers for FAT32 nodes too
            c->SetStartSector(100);
            c->SetTotalSectors(1000);
            c->SetClusterBaseSector(96);
            c->SetSectorsPerCluster(4);
            self.candidates.emplace_back(c);
        };
        search->onAnalyze = [&](FakeDeepSearch&, std::int64_t first) {
            ++blocksSeen;
            if (first == 0) progress_.Pause(true);  // the user pauses during the first block
        };
        s.push_back(std::move(search));
        return s;
    });
    // A FAT32 file outside the candidate's range: the type fallback answers.
    FileNodeTreePtr root(Root("FAT32", 1, FsType::kFat32, 0, 8, kPropertyKindNtfs).release());
    CFileNode* file = root->AddChild(Node("f", 2, 1, false, true).release());
    std::int64_t base = -1;
    std::int32_t spc = -1;
    EXPECT_EQ(controller->GetFilePartitionInfo(file, &base, &spc), 0) << "no scan running";

    std::thread scan([&] { controller->DoScan(&device, &progress_, &sink_, "Disk", 0); });
    progress_.WaitForWaiter();
    EXPECT_EQ(blocksSeen.load(), 1);
    EXPECT_EQ(controller->GetFilePartitionInfo(file, &base, &spc), 1);
    EXPECT_EQ(base, 96);
    EXPECT_EQ(spc, 4);
    progress_.Pause(false);
    scan.join();
    EXPECT_EQ(blocksSeen.load(), 4);
    EXPECT_EQ(controller->GetFilePartitionInfo(file, &base, &spc), 0) << "the scan has ended";
}

TEST_F(DeepScanController, StopThroughTheScansOneFlagEndsTheReadingAndKeepsWhatWasFound) {
    ReadRecordingDevice device(kBlock * 30);
    ScanContext context;
    bool searchSawStop = false;
    auto controller = Controller([&] {
        CCompleteRecoveryController::DeepSearches s;
        auto search = std::make_unique<FakeDeepSearch>("N", SearchKind::kNtfs, log_);
        search->onBegin = [](FakeDeepSearch& self) { AddNtfsCandidate(self, kBlock * 30); };
        search->onAnalyze = [&](FakeDeepSearch& self, std::int64_t first) {
            if (first != kBlock) return;
            // As the wizard's Stop button and qvscan's Ctrl-C do, from outside.
            std::thread([&] { context.stop->RequestStop(); }).join();
            searchSawStop = self.Context() && self.Context()->IsStopped() && self.Progress()->IsStopped();
        };
        s.push_back(std::move(search));
        return s;
    });
    controller->SetScanContext(context);
    ASSERT_EQ(controller->DoScan(&device, &progress_, &sink_, "Disk", 0), 0);
    EXPECT_TRUE(searchSawStop) << "the searches and the sink read the same flag";
    const std::int64_t read = BlocksRead(device);
    EXPECT_GE(read, 2);
    EXPECT_LT(read, 30) << "the reading went on after the stop";
    std::vector<std::string> expected{"N begin"};
    for (const auto& b : Blocks("N", kBlock * 30, kBlock * read)) expected.push_back(b);
    for (const char* tail : {"N end", "N build 1", "N lost 1", "N deleted"}) expected.push_back(tail);
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(progress_.Reports().back().kind, kProgressFinished);
}

TEST_F(DeepScanController, AStopBeforeTheContextCameHoldsForTheScan) {
    // The driver publishes its controller before it gives it the scan's
    // context: a release's Stop in between still keeps the results unbuilt.
    StampedDevice device(kBlock * 2);
    auto controller = Controller([this] {
        CCompleteRecoveryController::DeepSearches s;
        s.push_back(std::make_unique<FakeDeepSearch>("N", SearchKind::kNtfs, log_));
        return s;
    });
    controller->Stop();
    ScanContext context;
    controller->SetScanContext(context);
    EXPECT_TRUE(context.stop->IsAbandoned());
    ASSERT_EQ(controller->DoScan(&device, &progress_, &sink_, "Disk", 0), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"N begin", "N deleted"}));
}

TEST_F(DeepScanController, ReadAheadStartsWhereTheContextSays) {
    for (const std::int64_t startBlock : {0, 3}) {
        SCOPED_TRACE(startBlock);
        ReadRecordingDevice device(kBlock * 6);
        ScanContext context;
        context.limits.readAheadStartSector = startBlock * kBlock + 5;
        auto controller = Controller([this] {
            CCompleteRecoveryController::DeepSearches s;
            s.push_back(std::make_unique<FakeDeepSearch>("N", SearchKind::kNtfs, log_));
            return s;
        });
        controller->SetScanContext(context);
        ASSERT_EQ(controller->DoScan(&device, &progress_, &sink_, "Disk", 0), 0);
        const std::vector<std::int64_t> firsts = device.Firsts();
        ASSERT_FALSE(firsts.empty());
        EXPECT_EQ(firsts.front(), startBlock * kBlock) << "the device's first read is the start's block";
    }
}

TEST_F(DeepScanController, ScansWithDifferentLimitsKeepTheirOwn) {
    // Two scans in one process, the second begun while the first runs: each
    // store keeps its own context's count of carved files.
    ScanContext few, many;
    few.limits.maxCarvedFiles = 2;
    many.limits.maxCarvedFiles = 100;
    auto fewController = Controller([this] {
        CCompleteRecoveryController::DeepSearches s;
        s.push_back(CarvingSearch(log_));
        return s;
    });
    ControlledProgress otherProgress;
    RecordingSink otherSink;
    auto manyController = Controller([this] {
        CCompleteRecoveryController::DeepSearches s;
        s.push_back(CarvingSearch(log_));
        return s;
    });
    fewController->SetScanContext(few);
    manyController->SetScanContext(many);
    StampedDevice first(kBlock * 2), second(kBlock * 2);
    std::thread other([&] { EXPECT_EQ(manyController->DoScan(&second, &otherProgress, &otherSink, "Many", 0), 0); });
    ASSERT_EQ(fewController->DoScan(&first, &progress_, &sink_, "Few", 0), 0);
    other.join();
    const auto fewLimits = fewController->GetCarvedFileLimits();
    ASSERT_EQ(fewLimits.size(), 1u);
    EXPECT_EQ(fewLimits[0].kept, 2);
    EXPECT_EQ(fewLimits[0].leftOut, 4);
    EXPECT_TRUE(manyController->GetCarvedFileLimits().empty()) << "the other scan's limit did not reach it";
}

TEST_F(DeepScanController, TwoTargetsEachGetTheirOwnCarvedFiles) {
    CarvedTreeSpy spy;
    ScanContext context;
    context.carving = spy.Services();
    auto controller = Controller([this] {
        CCompleteRecoveryController::DeepSearches s;
        auto search = std::make_unique<FakeDeepSearch>("R", SearchKind::kSignature, log_);
        search->onAnalyze = [](FakeDeepSearch& self, std::int64_t first) {
            auto record = std::make_unique<CRawFileInfo>();
            record->startSector = first + 7;
            self.Store()->Add(std::move(record));
        };
        s.push_back(std::move(search));
        return s;
    });
    controller->SetScanContext(context);
    StampedDevice first(kBlock * 2), second(kBlock);
    ASSERT_EQ(controller->DoScan(&first, &progress_, &sink_, "One", 0), 0);
    ASSERT_EQ(controller->DoScan(&second, &progress_, &sink_, "Two", 0), 0);
    ASSERT_EQ(spy.calls.size(), 2u);
    EXPECT_EQ(spy.calls[0].first, nullptr);
    EXPECT_EQ(spy.calls[0].second, (std::vector<std::int64_t>{7, kBlock + 7}));
    EXPECT_EQ(spy.calls[1].second, (std::vector<std::int64_t>{7}));

    // With the raw search off, no carved-file tree is made.
    context.switches.rawSearch = false;
    controller->SetScanContext(context);
    ASSERT_EQ(controller->DoScan(&second, &progress_, &sink_, "Three", 0), 0);
    EXPECT_EQ(spy.calls.size(), 2u);
}

TEST_F(DeepScanController, FailuresReturnTheirCodes) {
    StampedDevice device(kBlock);
    auto none = Controller([] { return CCompleteRecoveryController::DeepSearches{}; });
    auto one = Controller([this] {
        CCompleteRecoveryController::DeepSearches s;
        s.push_back(std::make_unique<FakeDeepSearch>("N", SearchKind::kNtfs, log_));
        return s;
    });
    ControllerPtr unfiltered(new CCompleteRecoveryController([] { return CCompleteRecoveryController::DeepSearches{}; }));
    EXPECT_EQ(unfiltered->SetRecoveryFilter(nullptr), 0);
    struct Case {
        CCompleteRecoveryController* controller;
        IStorageDevice* device;
        IProgress* progress;
        IDirectoryTree* tree;
        int code;
    };
    const Case cases[] = {
        {one.get(), nullptr, &progress_, &sink_, kErrorDeepMissingArgument},
        {one.get(), &device, nullptr, &sink_, kErrorDeepMissingArgument},
        {one.get(), &device, &progress_, nullptr, kErrorDeepMissingArgument},
        {none.get(), &device, &progress_, &sink_, kErrorNoDeepSearch},
        {unfiltered.get(), &device, &progress_, &sink_, kErrorDeepBuilderInit},
    };
    for (const Case& c : cases) EXPECT_EQ(c.controller->DoScan(c.device, c.progress, c.tree, "D", 0), c.code);
    EXPECT_EQ(one->GetScanType(), kScanDeep);
}

TEST_F(DeepScanController, RegisteredSearchesComeInScanOrderAndRawOnlyWhenOn) {
    std::vector<std::string> made;
    auto maker = [&](const char* name, SearchKind kind) {
        return [&made, name, kind, this]() -> std::unique_ptr<ICompleteFileSystemSearchController> {
            made.push_back(name);
            return std::make_unique<FakeDeepSearch>(name, kind, log_);
        };
    };
    using Deep = ScopedFileSystemMaker<DeepSearchCreator>;
    EXPECT_FALSE(HasDeepSearches(true));
    // Filled out of order: the table decides the order of the searches.
    auto exfat = std::make_unique<Deep>(FsType::kExFat, &FileSystemMakers::deepSearch, maker("exfat", SearchKind::kExFat));
    Deep raw(FsType::kRaw, &FileSystemMakers::deepSearch, maker("raw", SearchKind::kSignature));
    auto ntfs = std::make_unique<Deep>(FsType::kNtfs, &FileSystemMakers::deepSearch, maker("ntfs", SearchKind::kNtfs));
    EXPECT_FALSE(FileSystemTable::Fill(FsType::kUnallocated, [](FileSystemMakers&) {}))
        << "no descriptor answers for an unallocated gap";
    EXPECT_EQ(CreateDeepSearches(true).size(), 3u);
    EXPECT_EQ(made, (std::vector<std::string>{"ntfs", "raw", "exfat"}));
    made.clear();
    EXPECT_EQ(CreateDeepSearches(false).size(), 2u);
    EXPECT_EQ(made, (std::vector<std::string>{"ntfs", "exfat"}));
    // Whether a volume of a type gets anything from a deep pass.
    EXPECT_TRUE(DeepSearchServes(FsType::kNtfs));
    EXPECT_FALSE(DeepSearchServes(FsType::kFat32)) << "a known file system without a deep search";
    EXPECT_TRUE(DeepSearchServes(FsType::kRaw));
    EXPECT_TRUE(DeepSearchServes(FsType::kUnknown)) << "a disk or an unknown partition";
    ntfs.reset();
    exfat.reset();
    EXPECT_FALSE(DeepSearchServes(FsType::kNtfs));
    EXPECT_FALSE(HasDeepSearches(false)) << "only the raw search is left, and it is off";
    EXPECT_TRUE(HasDeepSearches(true));
}

TEST(DeepScanPartitionLookup, NodeInPartition) {
    ScopedTestKinds kinds{kPropertyKindNtfs};
    struct Case {
        const char* what;
        std::int64_t recordSector;
        std::vector<std::pair<std::int64_t, std::int64_t>> runs;  // clusters
        std::int64_t size;
        std::int32_t spc;
        bool inside;
    };
    // The candidate: NTFS, sectors [1000, 1000 + 4000).
    const Case cases[] = {
        {"one cluster", 1500, {{10, 1}}, 100, 8, true},
        {"size fits 8 sectors per cluster", 1500, {{10, 4}}, 4 * 4096, 8, true},
        {"size fits 4, partition has 8", 1500, {{10, 4}}, 4 * 2048, 8, false},
        {"odd sectors per cluster", 1500, {{10, 1}}, 100, 1, false},
        {"record before the partition", 1000, {{10, 1}}, 100, 8, false},
        {"record past its end", 5000, {{10, 1}}, 100, 8, false},
        {"run past its end", 1500, {{499, 2}}, 8192, 8, false},
        {"run at its last cluster", 1500, {{499, 1}}, 100, 8, true},
        {"run start that overflows", 1500, {{INT64_MAX / 4, 1}}, 100, 8, false},
    };
    for (const Case& c : cases) {
        CSearchedPartitionInfo p;
        p.SetType(FsType::kNtfs);
        p.SetStartSector(1000);
        p.SetTotalSectors(4000);
        p.SetSectorsPerCluster(c.spc);
        FileNodeTreePtr root(Root("NTFS", 1, FsType::kNtfs).release());
        CFileNode* node = root->AddChild(Node("f", 2, 1, false, true).release());
        node->SetRecordSector(c.recordSector);
        auto* props = static_cast<TestFileProperties*>(node->GetProperties());
        props->size = c.size;
        CNoneResidentNTFSDataRunList runs;
        for (const auto& [start, length] : c.runs) runs.AddRunFromValues(start, length);
        props->runs = PackedDataRuns::Pack(&runs);
        EXPECT_EQ(CCompleteRecoveryController::IsNodeInPartition(p, *node), c.inside) << c.what;
    }
}

TEST_F(DeepScanController, StopInTheQuestionOfASilentDiskListsWhatWasFoundAndWhereTheReadingEnded) {
    // The disk falls silent for good at its fourth block; once its pauses
    // are used up, the one in charge is asked whether to ask it again, and
    // the user answers Stop (the window sets the scan's one stop flag
    // before the reader has its answer). The blocks read before are searched and what
    // was found is built; the bar ends where the reading ended; a stop
    // decides nothing of the disk, which is not given up.
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = static_cast<std::uint64_t>(kBlock) * 10 * 512;
    storage_test::FakeDiskProvider provider(state);
    CDiskDevice disk(0, &provider);
    state->reads.clear();  // those of its opening
    // Each block is read in the reader's pieces.
    const std::size_t piecesPerBlock = kBlock * 512 / DiskReader::kPiece;
    state->silentFromRead = 3 * piecesPerBlock;
    ScanContext context;
    int asked = 0;
    disk_silence::QuestionScope question([&] {
        ++asked;
        context.stop->RequestStop();
        return false;
    });
    auto controller = Controller([this] {
        CCompleteRecoveryController::DeepSearches s;
        auto search = std::make_unique<FakeDeepSearch>("N", SearchKind::kNtfs, log_);
        search->onBegin = [](FakeDeepSearch& self) {
            ASSERT_TRUE(self.Builder()->AddRootNode(Root("NTFS", 5, FsType::kNtfs)));
            AddNtfsCandidate(self, kBlock * 10);
        };
        s.push_back(std::move(search));
        return s;
    });
    controller->SetScanContext(context);
    ASSERT_EQ(controller->DoScan(&disk, &progress_, &sink_, "Disk", 0), 0);
    EXPECT_EQ(asked, 1);
    ASSERT_GT(state->reads.size(), 3 * piecesPerBlock);
    EXPECT_EQ(state->reads[3 * piecesPerBlock].offset, static_cast<std::uint64_t>(3 * kBlock) * 512) << "silent from the fourth block";
    std::vector<std::string> expected{"N begin"};
    for (const auto& b : Blocks("N", kBlock * 10, 3 * kBlock)) expected.push_back(b);
    const std::vector<std::string> calls = Calls();
    // The blocks read are searched; the cut one may be too, holding zeros.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), calls.begin()));
    for (const char* tail : {"N end", "N build 1"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), tail), calls.end()) << tail << " is missing";
    // Where the reading ended: the last report before the end says the
    // three blocks that read, never the whole disk.
    const auto reports = progress_.Reports();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back().kind, kProgressFinished);
    const ProgressRecord& last = reports[reports.size() - 2];
    EXPECT_EQ(last.kind, kProgressRunning);
    EXPECT_EQ(last.total, kBlock * 10);
    EXPECT_EQ(last.done, 3 * kBlock);
    const ReadDamage damage = disk.GetDamageMap()->GetReadDamage();
    EXPECT_FALSE(damage.stoppedAnswering) << "a stop decides nothing of the disk";
    EXPECT_EQ(damage.unreadableSectors, 0) << "nothing met on a silent disk is unreadable";
}

TEST_F(DeepScanController, WhatTheSystemHoldsInMemoryIsHandedOverInOneReadABlock) {
    // The whole disk is in the system's memory (an image just written, a disk
    // read before): each block the walk loads is one read of memory, not one
    // for each piece a read of the drive is made in. Each block is checked
    // whole by the search, look-ahead included.
    constexpr std::int64_t kBlocks = 10;
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = static_cast<std::uint64_t>(kBlock) * kBlocks * 512;
    state->heldInMemory = true;
    storage_test::FakeDiskProvider provider(state);
    CDiskDevice disk(0, &provider);
    const std::size_t memoryBefore = state->memoryReads, driveBefore = state->reads.size();
    auto controller = Controller([this] {
        CCompleteRecoveryController::DeepSearches s;
        s.push_back(std::make_unique<FakeDeepSearch>("A", SearchKind::kNtfs, log_));
        return s;
    });
    ASSERT_EQ(controller->DoScan(&disk, &progress_, &sink_, "Disk", 0), 0);
    const std::vector<std::string> calls = Calls();
    for (const std::string& block : Blocks("A", kBlock * kBlocks))
        EXPECT_NE(std::find(calls.begin(), calls.end(), block), calls.end()) << block << " was not searched";
    EXPECT_TRUE(log_->badBlocks.empty());
    EXPECT_EQ(state->reads.size(), driveBefore) << "a read of memory went to the drive";
    EXPECT_EQ(state->memoryReads - memoryBefore, static_cast<std::size_t>(kBlocks));
}
