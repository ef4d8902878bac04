// The quick-scan controller over scripted searches: the calls the result sink
// sees for one and for two volumes, the geometry of found files after a scan
// of several volumes, and the codes of the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/controller/CDeletedRecoveryController.h"
#include "engine/search/FileSystemSearches.h"
#include "storage/CDiskDevice.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/scan/ScanFakes.h"
#include "tests/storage/FakeDisk.h"

using namespace scan_test;

namespace {

// Gives the descriptor of a file-system type a search maker for the life of the object.
struct ScopedQuickSearch {
    ScopedQuickSearch(FileSystemTypeCode type, QuickSearchCreator make)
        : slot(type, &FileSystemMakers::quickSearch, std::move(make)) {}
    ScopedFileSystemMaker<QuickSearchCreator> slot;
};


class QuickScanController : public ::testing::Test {
protected:
    ScopedTestKinds kinds_{kPropertyKindNtfs, kPropertyKindExFat};
    CMemoryStorageDevice device_{std::vector<std::uint8_t>(1 << 20)};
    RecordingSink sink_;
    RecordingProgress progress_;
    NameFilter filter_;
};

}  // namespace

TEST_F(QuickScanController, OneVolumeShowsDeletedFilesTheirPathAndLostFiles) {
    ScopedQuickSearch ntfs(FsType::kNtfs, [] {
        return std::make_unique<ScriptedQuickSearch>(
            [] { return Root("NTFS", 5, FsType::kNtfs); },
            [] {
                return NodeList(
                    Node("A", 10, 5, false, true),       // deleted, parent is the root
                    Node("docs", 20, 5, true, false),    // present folder: kept, not shown
                    Node("B", 21, 20, false, true),      // deleted under it: the folder is cloned in
                    Node("C", 22, 20, false, false),     // present file: never shown
                    Node("D", 30, 999, false, true));    // parent never arrives
            },
            0, 8);
    });
    RecoveryControllerPtr controller = CreateRecoveryController(kScanQuick, true);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetScanType(), kScanQuick);
    ASSERT_EQ(controller->SetRecoveryFilter(&filter_), 1);
    controller->SetFileSystemType(FsType::kNtfs, "NTFS");

    EXPECT_EQ(controller->DoScan(&device_, &progress_, &sink_, "Vol", 0), 0);

    EXPECT_EQ(sink_.calls, (std::vector<std::string>{
                               "caption Vol", "count A", "tree NTFS 0", "nodes 0 [A]", "count B", "nodes 0 [docs,B]",
                               "count D", "nodes 1 [LostFiles,D]"}));
    EXPECT_EQ(progress_.kinds, (std::vector<int>{kProgressRunning, kProgressFinished}));
    ASSERT_EQ(sink_.roots.size(), 1u);
    // The clone of "docs" holds B; LostFiles holds D; C is gone.
    std::vector<std::string> top;
    for (CFileNode* c = sink_.roots[0]->GetFirstChild(); c; c = c->GetNextSibling()) {
        std::string line = Name(c) + ":";
        for (CFileNode* g = c->GetFirstChild(); g; g = g->GetNextSibling()) line += Name(g);
        top.push_back(line);
    }
    EXPECT_EQ(top, (std::vector<std::string>{"LostFiles:D", "docs:B", "A:"}));
}

TEST_F(QuickScanController, TwoVolumesKeepTheirTreesAndEachFileItsOwnGeometry) {
    ScopedQuickSearch ntfs(FsType::kNtfs, [] {
        return std::make_unique<ScriptedQuickSearch>([] { return Root("VOL1", 5, FsType::kNtfs, 100, 8); },
                                       [] { return NodeList(Node("a1", 40, 5, false, true)); }, 100, 8);
    });
    ScopedQuickSearch exfat(FsType::kExFat, [] {
        return std::make_unique<ScriptedQuickSearch>([] { return Root("VOL2", 5, FsType::kExFat, 5000, 4, kPropertyKindExFat); },
                                       [] { return NodeList(Node("b1", 40, 5, false, true)); }, 5000, 4);
    });
    RecoveryControllerPtr controller = CreateRecoveryController(kScanQuick, true);
    ASSERT_EQ(controller->SetRecoveryFilter(&filter_), 1);
    controller->SetFileSystemType(FsType::kNtfs, nullptr);
    ASSERT_EQ(controller->DoScan(&device_, &progress_, &sink_, "V1", 0), 0);
    controller->SetFileSystemType(FsType::kExFat, nullptr);
    ASSERT_EQ(controller->DoScan(&device_, &progress_, &sink_, "V2", 0), 0);

    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"caption V1", "count a1", "tree VOL1 0", "nodes 0 [a1]",
                                                     "nodes 1 []", "caption V2", "count b1", "tree VOL2 0",
                                                     "nodes 0 [b1]", "nodes 1 []"}));
    ASSERT_EQ(sink_.roots.size(), 2u);
    struct Case {
        CFileNode* node;
        std::int64_t base;
        std::int32_t sectorsPerCluster;
    };
    // Both files carry identifier 40 under a root of identifier 5: only the
    // root they hang under tells them apart.
    for (const Case& c : {Case{sink_.roots[0]->GetFirstChild(), 100, 8}, Case{sink_.roots[1]->GetFirstChild(), 5000, 4}}) {
        ASSERT_NE(c.node, nullptr);
        std::int64_t base = -1;
        std::int32_t spc = -1;
        EXPECT_EQ(controller->GetFilePartitionInfo(c.node, &base, &spc), 1) << Name(c.node);
        EXPECT_EQ(base, c.base) << Name(c.node);
        EXPECT_EQ(spc, c.sectorsPerCluster) << Name(c.node);
    }
    // The first volume's nodes are still alive after the second scan.
    EXPECT_EQ(Name(sink_.roots[0]->GetFirstChild()), "a1");
    EXPECT_EQ(controller->GetFilePartitionInfo(nullptr, nullptr, nullptr), 0);
}

TEST_F(QuickScanController, WritersAskForGeometryWhileTheNextTargetIsScanned) {
    ScopedQuickSearch ntfs(FsType::kNtfs, [] {
        return std::make_unique<ScriptedQuickSearch>([] { return Root("VOL", 5, FsType::kNtfs, 100, 8); },
                                       [] {
                                           std::vector<FileNodePtr> nodes;
                                           for (int i = 0; i < 2000; ++i) nodes.push_back(Node("f", 10 + i, 5, false, true));
                                           return nodes;
                                       },
                                       100, 8);
    });
    RecoveryControllerPtr controller = CreateRecoveryController(kScanQuick, true);
    controller->SetRecoveryFilter(&filter_);
    controller->SetFileSystemType(FsType::kNtfs, nullptr);
    ASSERT_EQ(controller->DoScan(&device_, &progress_, &sink_, "V1", 0), 0);
    CFileNode* first = sink_.roots.at(0)->GetFirstChild();

    // A writer thread keeps asking about a file of the first target while the
    // scan thread runs the second one (the controller's target list grows).
    std::atomic<bool> scanning{true};
    std::atomic<int> wrong{0}, asked{0};
    std::thread writer([&] {
        while (scanning.load() || asked.load() == 0) {
            std::int64_t base = 0;
            std::int32_t spc = 0;
            if (controller->GetFilePartitionInfo(first, &base, &spc) != 1 || base != 100 || spc != 8) ++wrong;
            ++asked;
        }
    });
    RecordingSink secondSink;
    RecordingProgress secondProgress;
    EXPECT_EQ(controller->DoScan(&device_, &secondProgress, &secondSink, "V2", 0), 0);
    scanning.store(false);
    writer.join();
    EXPECT_GT(asked.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(QuickScanController, FailuresEndWithTheFinalReportAndTheirCode) {
    static constexpr int kNoBootSector = 0x750015;
    ScopedQuickSearch ntfs(FsType::kNtfs, [] {
        return std::make_unique<ScriptedQuickSearch>([] { return Root("NTFS", 5, FsType::kNtfs); }, [] { return std::vector<FileNodePtr>{}; },
                                       0, 8, kNoBootSector);
    });
    ScopedQuickSearch fat(FsType::kFat32, [] {
        return std::make_unique<ScriptedQuickSearch>([] { return Root("FAT32", 2, FsType::kFat32); },
                                       [] { return NodeList(Node("x", 9, 2, false, true)); }, 0, 8);
    });
    struct Case {
        FileSystemTypeCode type;
        bool stop;
        int code;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {FsType::kExt2, false, kErrorNoQuickSearch, {"caption T"}},
        {FsType::kExt3, false, kErrorNoQuickSearch, {"caption T"}},
        {FsType::kRaw, false, kErrorNoQuickSearch, {"caption T"}},
        {FsType::kUnknown, false, kErrorNoQuickSearch, {"caption T"}},
        // A failed search: its own code, and nothing is built.
        {FsType::kNtfs, false, kNoBootSector, {"caption T"}},
        // Stopped: the nodes found live were shown, the final build is skipped.
        {FsType::kFat32, true, 0, {"caption T", "count x", "tree FAT32 0", "nodes 0 [x]"}},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        RecordingProgress progress;
        RecoveryControllerPtr controller = CreateRecoveryController(kScanQuick, true);
        controller->SetRecoveryFilter(&filter_);
        controller->SetFileSystemType(c.type, "T");
        if (c.stop) controller->Stop();
        EXPECT_EQ(controller->DoScan(&device_, &progress, &sink, nullptr, 0), c.code) << ToStoredCode(c.type);
        EXPECT_EQ(sink.calls, c.calls) << ToStoredCode(c.type);
        EXPECT_EQ(progress.kinds, (std::vector<int>{kProgressRunning, kProgressFinished})) << ToStoredCode(c.type);
    }
}

TEST_F(QuickScanController, MissingArgumentsAndFilterAreRefused) {
    RecoveryControllerPtr controller = CreateRecoveryController(kScanQuick, true);
    EXPECT_EQ(controller->SetRecoveryFilter(nullptr), 0);
    controller->SetFileSystemType(FsType::kNtfs, "T");
    // Without a filter the builder cannot be set up.
    EXPECT_EQ(controller->DoScan(&device_, &progress_, &sink_, "T", 0), kErrorQuickBuilderInit);
    EXPECT_EQ(progress_.kinds, (std::vector<int>{kProgressRunning, kProgressFinished}));

    RecordingProgress untouched;
    EXPECT_EQ(controller->DoScan(nullptr, &untouched, &sink_, "T", 0), 0);
    EXPECT_EQ(controller->DoScan(&device_, nullptr, &sink_, "T", 0), 0);
    EXPECT_EQ(controller->DoScan(&device_, &untouched, nullptr, "T", 0), 0);
    EXPECT_TRUE(untouched.kinds.empty());

    for (int type : {2, -1, 7}) EXPECT_EQ(CreateRecoveryController(type, true), nullptr) << type;
}

TEST_F(QuickScanController, AStopIsNotHeldUpByReadsOfADyingDisk) {
    // The volume's search reads on into a dead area; the user's stop (the
    // scan's flag) or the controller's comes while a failing read is under
    // way: the disk is read no more, not even to the end of that request.
    struct ReadingSearch : ScriptedQuickSearch {
        using ScriptedQuickSearch::ScriptedQuickSearch;
        int Search(IStorageDevice* device, IProgress* progress) override {
            std::vector<std::uint8_t> buffer(8192 * 512);
            device->ReadSectors(buffer.data(), 1000, 8192);
            return ScriptedQuickSearch::Search(device, progress);
        }
    };
    ScopedQuickSearch ntfs(FsType::kNtfs, [] {
        return std::make_unique<ReadingSearch>([] { return Root("NTFS", 5, FsType::kNtfs); },
                                               [] { return NodeList(Node("A", 10, 5, false, true)); }, 0, 8);
    });
    enum class Stop { kNone, kUser, kController };
    for (const Stop stop : {Stop::kNone, Stop::kUser, Stop::kController}) {
        SCOPED_TRACE(static_cast<int>(stop));
        auto state = std::make_shared<storage_test::FakeDiskState>();
        state->sizeBytes = 200000 * 512;
        storage_test::FakeDiskProvider provider(state);
        CDiskDevice disk(0, &provider);
        for (std::int64_t s = 2000; s < 200000; ++s) state->badSectors.insert(s);
        RecoveryControllerPtr controller = CreateRecoveryController(kScanQuick, true);
        ASSERT_EQ(controller->SetRecoveryFilter(&filter_), 1);
        controller->SetFileSystemType(FsType::kNtfs, "NTFS");
        ScanContext context;
        controller->SetScanContext(context);
        std::size_t failedAtStop = 0;
        state->onFailedRead = [&] {
            if (stop == Stop::kNone || failedAtStop != 0 || state->FailedReads() < 2) return;
            failedAtStop = state->FailedReads();
            if (stop == Stop::kUser)
                context.stop->RequestStop();
            else
                controller->Stop();
        };
        RecordingSink sink;
        RecordingProgress progress;
        controller->DoScan(&disk, &progress, &sink, "Vol", 0);
        if (stop == Stop::kNone) {
            EXPECT_GT(state->FailedReads(), 3u) << "the case needs more than the one read to pass its damage";
            continue;
        }
        EXPECT_EQ(state->FailedReads(), failedAtStop) << "failing reads after the stop";
    }
}

TEST_F(QuickScanController, ADiskSilentFromTheScansFirstReadIsAskedAgainNotBlamedOnItsBootSector) {
    // The volume's search reads its boot sector first, one sector, and
    // refuses the volume when it does not hold what the disk holds there.
    struct BootSectorSearch : ScriptedQuickSearch {
        using ScriptedQuickSearch::ScriptedQuickSearch;
        int Search(IStorageDevice* device, IProgress* progress) override {
            std::vector<std::uint8_t> boot(512);
            if (!device->ReadSectors(boot.data(), 0, 1) || !storage_test::HoldsUnits(boot.data(), 0, 1)) {
                refusal_ = QuickRefusal::kNtfsNoBootSector;
                return 0x750015;
            }
            return ScriptedQuickSearch::Search(device, progress);
        }
        QuickRefusal Refusal() const override { return refusal_; }
        QuickRefusal refusal_ = QuickRefusal::kNone;
    };
    ScopedQuickSearch ntfs(FsType::kNtfs, [] {
        return std::make_unique<BootSectorSearch>(
            [] { return Root("NTFS", 5, FsType::kNtfs); },
            [] { return NodeList(Node("A", 10, 5, false, true), Node("B", 11, 5, false, true)); }, 0, 8);
    });
    // Every read fails from the scan's first on, the disk answering again
    // when opened after the second pause, or never.
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "silent for two pauses" : "silent for good");
        auto state = std::make_shared<storage_test::FakeDiskState>();
        state->sizeBytes = 20000 * 512;
        storage_test::FakeDiskProvider provider(state);
        CDiskDevice disk(0, &provider);
        state->deadError = EIO;
        if (back) state->answersAgainAtOpen = state->opens + 2;
        RecoveryControllerPtr controller = CreateRecoveryController(kScanQuick, true);
        ASSERT_EQ(controller->SetRecoveryFilter(&filter_), 1);
        controller->SetFileSystemType(FsType::kNtfs, "NTFS");
        RecordingSink sink;
        RecordingProgress progress;
        const int result = controller->DoScan(&disk, &progress, &sink, "Vol", 0);
        EXPECT_GT(state->deadReads, 0u) << "the disk was silent";
        const std::vector<QuickRefusalNote> refusals = controller->GetQuickRefusals();
        if (back) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(refusals.empty());
            ASSERT_EQ(sink.roots.size(), 1u);
            std::vector<std::string> found;
            for (CFileNode* c = sink.roots[0]->GetFirstChild(); c; c = c->GetNextSibling()) found.push_back(Name(c));
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, (std::vector<std::string>{"A", "B"})) << "every file found";
            EXPECT_TRUE(disk.GetKnownUnreadSectors().empty()) << "the outage left no mark";
        } else {
            // Given up: the refusal says the disk stopped answering, never
            // that the volume has no boot sector.
            ASSERT_EQ(refusals.size(), 1u);
            EXPECT_TRUE(refusals[0].diskStoppedAnswering);
        }
    }
}
