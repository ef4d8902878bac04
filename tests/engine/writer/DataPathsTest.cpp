// Content of recovered files: plain runs with holes, data inside the record,
// failures of the target, unreadable sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/content/RecordContentReaders.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "storage/CDiskDevice.h"
#include "storage/DiskSilenceQuestion.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/ScopedDiskTimes.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/TempDir.h"

using namespace writer_test;

namespace {

constexpr std::int64_t kBase = 64;

TEST(WriterDataPaths, PlainRunsHolesAndCuts) {
    CMemoryStorageDevice device(storage_test::StampedBytes(2048));
    struct Case {
        const char* what;
        std::int32_t spc;
        std::vector<DataRun> runs;
        std::int64_t size;
        std::vector<std::vector<std::uint8_t>> parts;  // expected, before the cut to size and the zeros
        std::int64_t valid = -1;                        // bytes of valid data, -1 for all
    } cases[] = {
        {"runs with a hole, cut to the size", 1, {{10, 4}, {-1, 4}, {20, 4}}, 5000,
         {Units(kBase + 10, 4), std::vector<std::uint8_t>(2048), Units(kBase + 20, 4)}},
        {"100 bytes in one 4096-byte cluster", 8, {{3, 1}}, 100, {Units(kBase + 24, 8)}},
        {"runs ending before the size leave the file shorter", 2, {{5, 1}}, 4000, {Units(kBase + 10, 2)}},
        {"runs beyond the size are not written", 1, {{1, 1}, {2, 1}, {3, 1}}, 512, {Units(kBase + 1, 1)}},
        {"huge run length from a damaged list", 1, {{7, INT64_MAX / 2}}, 700, {Units(kBase + 7, 2)}},
        {"file ending in a hole", 1, {{9, 1}, {-1, 3}}, 2048, {Units(kBase + 9, 1), std::vector<std::uint8_t>(1536)}},
        {"valid data ending inside a sector", 8, {{3, 2}}, 8192, {Units(kBase + 24, 16)}, 4096 + 100},
        {"valid data ending on a sector", 1, {{10, 4}}, 2048, {Units(kBase + 10, 4)}, 1024},
        {"valid data ending in the first of two runs", 1, {{10, 2}, {20, 2}}, 2048,
         {Units(kBase + 10, 2), Units(kBase + 20, 2)}, 700},
        {"no valid data", 2, {{5, 2}}, 2048, {Units(kBase + 10, 4)}, 0},
        {"valid data past the runs", 1, {{10, 2}}, 1024, {Units(kBase + 10, 2)}, 5000},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> want;
        for (const auto& p : c.parts) want.insert(want.end(), p.begin(), p.end());
        if (want.size() > static_cast<std::size_t>(c.size)) want.resize(static_cast<std::size_t>(c.size));
        if (c.valid >= 0 && want.size() > static_cast<std::size_t>(c.valid))
            std::fill(want.begin() + c.valid, want.end(), 0);
        auto f = FakeFile::Make("f", c.size);
        f->runs = c.runs;
        f->valid = c.valid;
        RecordingCallback cb;
        const Recovered r = RecoverOne(device, f, c.spc, &cb);
        EXPECT_EQ(r.result, kRecoverDone) << c.what;
        EXPECT_EQ(r.bytes, want) << c.what;
        EXPECT_EQ(cb.bytesDone, static_cast<std::int64_t>(want.size())) << c.what;
        EXPECT_EQ(cb.filesDone, 1) << c.what;
    }
}

TEST(WriterDataPaths, UnreadableSectorsBecomeZerosAndTheRestIsKept) {
    CMemoryStorageDevice device(storage_test::StampedBytes(512));
    device.SetUnreadable(kBase + 12, 1);
    auto f = FakeFile::Make("f", 3 * 512);
    f->runs = {{10, 1}, {12, 1}, {14, 1}};
    const Recovered r = RecoverOne(device, f, 1);
    std::vector<std::uint8_t> want = Units(kBase + 10, 1);
    want.resize(1024, 0);
    const auto last = Units(kBase + 14, 1);
    want.insert(want.end(), last.begin(), last.end());
    EXPECT_EQ(r.result, kRecoverDone);
    EXPECT_EQ(r.bytes, want);

    // Inside one run read as one block: only the sector that does not read
    // is lost, not the block around it.
    auto one = FakeFile::Make("one", 8 * 512);
    one->runs = {{8, 8}};
    const Recovered inRun = RecoverOne(device, one, 1);
    want = Units(kBase + 8, 8);
    std::fill_n(want.begin() + 4 * 512, 512, 0);
    EXPECT_EQ(inRun.result, kRecoverDone);
    EXPECT_EQ(inRun.bytes, want);
}

// A disk as a failing drive serves it: plain reads answer the sectors that
// do not read with zeros and success; strict reads fail.
class ZeroFillingDisk : public CMemoryStorageDevice {
public:
    using CMemoryStorageDevice::CMemoryStorageDevice;
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (CMemoryStorageDevice::ReadSectors(buffer, first, count)) return 1;
        std::memset(buffer, 0, static_cast<std::size_t>(count) * 512);
        return 1;
    }
    int ReadSectorsStrict(void* buffer, std::int64_t first, std::int64_t count) override {
        ++strictReads;
        return CMemoryStorageDevice::ReadSectors(buffer, first, count);
    }
    int strictReads = 0;
};

TEST(WriterDataPaths, EachFileSaysWhatItLacksAndOnlyWholeFilesCountAsWhole) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> unreadable;  // device sectors
        std::vector<DataRun> runs;
        std::int64_t size;
        std::uint16_t state;
        std::int64_t unreadableSectors, missingBytes;
        std::size_t writtenBytes;
        std::int64_t valid = -1;  // bytes of valid data, -1 for all
    };
    // The device holds 600 sectors; clusters are single sectors from sector 64.
    const Case cases[] = {
        {"whole", {}, {{10, 20}}, 20 * 512, 0, 0, 0, 20 * 512},
        {"one sector of a block", {64 + 15}, {{10, 20}}, 20 * 512, 0, 1, 0, 20 * 512},
        {"ten scattered in one block", {75, 77, 80, 81, 90, 200, 300, 301, 302, 400},
         {{10, 400}}, 400 * 512, 0, 10, 0, 400 * 512},
        {"a sector past the file's end costs nothing", {64 + 12}, {{10, 4}}, 2 * 512, 0, 0, 0, 2 * 512},
        {"runs leaving the device end the file there", {}, {{500, 100}}, 100 * 512, 0, 0, 64 * 512, 36 * 512},
        {"a run past the end before one inside leaves a hole", {}, {{700, 2}, {1, 2}}, 4 * 512, 0, 0, 2 * 512, 4 * 512},
        {"runs that do not cover the size", {}, {{10, 2}}, 5 * 512, 0, 0, 3 * 512, 2 * 512},
        {"records that say it is incomplete", {}, {{10, 2}}, 2 * 512, kStateDamaged | kStateDeleted, 0, 0, 2 * 512},
        {"a sector past the valid data costs nothing", {64 + 12}, {{10, 4}}, 4 * 512, 0, 0, 0, 4 * 512, 2 * 512 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZeroFillingDisk device(storage_test::StampedBytes(600));
        for (const std::int64_t s : c.unreadable) device.SetUnreadable(s, 1);
        auto f = FakeFile::Make("f", c.size);
        f->runs = c.runs;
        f->state = c.state;
        f->valid = c.valid;
        RecordingCallback cb;
        TreeMaker t("NTFS", kBase, 1);
        CFileNode* node = nullptr;
        t.Add(t.root(), f, kChecked, &node);
        qvtest::TempDir dir;
        const std::string path = (dir.path() / "out").string();
        CRecoveredFileWriter w(&cb, &device);
        ASSERT_EQ(w.RecoverFile(node, path), kRecoverDone);
        const CRecoveredFileWriter::FileDamage& d = w.LastFileDamage();
        EXPECT_EQ(d.unreadableSectors, c.unreadableSectors);
        EXPECT_EQ(d.missingBytes, c.missingBytes);
        const bool whole = c.unreadableSectors == 0 && c.missingBytes == 0 && !(c.state & kStateDamaged);
        EXPECT_EQ(d.Whole(), whole);
        ASSERT_EQ(cb.damaged.size(), whole ? 0u : 1u);
        if (!whole) {
            EXPECT_EQ(cb.damaged[0].path, path);
            EXPECT_EQ(cb.damaged[0].unreadableSectors, c.unreadableSectors);
            EXPECT_EQ(cb.damaged[0].missingBytes, c.missingBytes);
            EXPECT_EQ(cb.damaged[0].incomplete, (c.state & kStateDamaged) != 0);
        }
        // Every sector that reads is written as it is up to the valid data;
        // the others, and what follows the valid data, are zeros.
        const std::vector<std::uint8_t> bytes = ReadAll(path);
        ASSERT_EQ(bytes.size(), c.writtenBytes);
        std::int64_t offset = 0;
        for (const DataRun& run : c.runs) {
            for (std::int64_t i = 0; i < run.length && offset < static_cast<std::int64_t>(bytes.size()); ++i, offset += 512) {
                const std::int64_t sector = kBase + run.start + i;
                const bool lost = sector >= 600 || std::count(c.unreadable.begin(), c.unreadable.end(), sector);
                auto want = lost ? std::vector<std::uint8_t>(512, 0) : Units(static_cast<std::uint64_t>(sector), 1);
                if (c.valid >= 0)
                    std::fill(want.begin() + std::clamp<std::int64_t>(c.valid - offset, 0, 512), want.end(), 0);
                const auto n = std::min<std::int64_t>(512, static_cast<std::int64_t>(bytes.size()) - offset);
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + n, bytes.begin() + offset)) << "sector " << sector;
            }
        }
    }
}

TEST(WriterDataPaths, ClustersInDoubtAreNeverWholeAndNotBlamedOnTheRecords) {
    struct Case {
        const char* what;
        ClusterDoubt doubt;
        bool recordsToo;  // the file's own records marked it as well
    };
    const Case cases[] = {
        {"clusters other files hold", {3, 0, false, true}, false},
        {"clusters another file claims too", {0, 2, false, true}, false},
        {"not checked against the allocation map", {0, 0, true, true}, false},
        {"records that say it is incomplete as well", {0, 2, false, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZeroFillingDisk device(storage_test::StampedBytes(600));
        auto f = FakeFile::Make("f", 2 * 512);
        f->runs = {{10, 2}};
        f->state = kStateDeleted | kStateDamaged;  // as the check leaves it
        f->SetClusterDoubt(c.doubt);
        TreeMaker t("NTFS", kBase, 1);
        CFileNode* node = nullptr;
        t.Add(t.root(), f, kChecked, &node);
        qvtest::TempDir dir;
        CRecoveredFileWriter w(nullptr, &device);
        ASSERT_EQ(w.RecoverFile(node, (dir.path() / "out").string()), kRecoverDone);
        const CRecoveredFileWriter::FileDamage& d = w.LastFileDamage();
        EXPECT_FALSE(d.Whole());
        EXPECT_EQ(d.recordsDamaged, c.recordsToo);
        EXPECT_EQ(d.heldClusters, c.doubt.held);
        EXPECT_EQ(d.sharedClusters, c.doubt.shared);
        EXPECT_EQ(d.uncheckedClusters, c.doubt.unchecked);
    }
}

// A file whose records only suggest its place is weighed by the bytes the
// writer wrote: they check → whole; they fail → damaged, saying where;
// no check for them → neither whole nor damaged. A check the scan already
// ran is not run again; a file whose place its records state is not checked.
TEST(WriterDataPaths, AGuessedPlaceIsWeighedByTheBytesWritten) {
    struct Case {
        const char* what;
        bool guessed;
        bool haveCheck;                 // the writer has a check at all
        ContentVerdict verdict;         // what the check answers
        bool ranAtScan = false;         // the scan checked it already, with `verdict`
        bool whole = false, broken = false, notChecked = false;
        int calls = 1;                  // checks the writer runs
    };
    const Case cases[] = {
        {"guessed, its bytes check", true, true, ContentVerdict::kWhole, false, true, false, false},
        {"guessed, its bytes fail", true, true, ContentVerdict::kBroken, false, false, true, false},
        {"guessed, no check for its format", true, true, ContentVerdict::kNotChecked, false, false, false, true},
        {"guessed, no check at all", true, false, ContentVerdict::kWhole, false, false, false, true, 0},
        {"guessed, the scan's check said whole", true, true, ContentVerdict::kWhole, true, true, false, false, 0},
        {"guessed, the scan's check said broken", true, true, ContentVerdict::kBroken, true, false, true, false, 0},
        {"its records state its place", false, true, ContentVerdict::kBroken, false, true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> disk = storage_test::StampedBytes(600);
        ZeroFillingDisk device(disk);
        auto f = FakeFile::Make("f", 3 * 512 - 100);
        f->runs = {{10, 2}, {30, 1}};
        f->state = kStateDeleted;
        ClusterDoubt doubt;
        doubt.guessed = c.guessed;
        doubt.contentRan = c.ranAtScan;
        if (c.ranAtScan) doubt.content = {c.verdict, "JPEG", c.verdict == ContentVerdict::kBroken ? 700 : -1};
        f->SetClusterDoubt(doubt);
        TreeMaker t("NTFS", kBase, 1);
        CFileNode* node = nullptr;
        t.Add(t.root(), f, kChecked, &node);
        qvtest::TempDir dir;
        CRecoveredFileWriter w(nullptr, &device);
        int calls = 0;
        std::vector<std::uint8_t> seen;
        w.SetContentCheck(!c.haveCheck ? ContentCheckFn() : [&](IContentSource& bytes, const StopToken*) {
            ++calls;
            seen.assign(static_cast<std::size_t>(bytes.Size()), 0);
            EXPECT_TRUE(bytes.Read(0, seen));
            return ContentCheckResult{c.verdict, "JPEG", c.verdict == ContentVerdict::kBroken ? 700 : -1};
        });
        const std::string path = (dir.path() / "out").string();
        ASSERT_EQ(w.RecoverFile(node, path), kRecoverDone);
        const CRecoveredFileWriter::FileDamage& d = w.LastFileDamage();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(d.Whole(), c.whole);
        EXPECT_EQ(d.contentBroken, c.broken);
        EXPECT_EQ(d.OnlyNotChecked(), c.notChecked);
        if (c.broken) {
            EXPECT_EQ(ContentBrokenText(d.content), "its content does not check as a whole JPEG from byte 700");
        }
        if (calls > 0) {
            EXPECT_EQ(seen, qvtest::ReadFileBytes(path)) << "the check reads the bytes written";
        }
    }
}

// The check of a guessed file reads the bytes the writer wrote from the
// copy the writer kept as it wrote them, not back from the target: it sees
// them even when the target loses them before the check runs, exactly as
// written (holes and sectors that did not read as zeros, valid data cut to
// zeros), and a read past the bytes in the file fails as a read of the file
// would. A file that finds no room for its copy is read back from the target.
TEST(WriterDataPaths, TheCheckReadsTheBytesWrittenFromTheWritersCopy) {
    struct Case {
        const char* what;
        std::vector<DataRun> runs;
        std::int64_t size;
        std::int64_t valid = -1;
        std::int64_t room = CRecoveredFileWriter::kLeastHeldBytes;  // the bytes all copies may take
    };
    const Case cases[] = {
        {"runs with a hole and an unreadable sector", {{10, 2}, {-1, 1}, {40, 2}}, 5 * 512 - 100},
        {"valid data ending inside a sector", {{10, 4}}, 4 * 512, 700},
        {"runs ending before the size leave the file shorter", {{10, 2}}, 3 * 512 + 9},
        {"a file ending in a hole", {{10, 1}, {-1, 2}}, 3 * 512},
        {"no room for its copy: read back from the target", {{10, 2}, {30, 1}}, 3 * 512 - 100, -1, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZeroFillingDisk device(storage_test::StampedBytes(600));
        device.SetUnreadable(kBase + 41, 1);
        auto f = FakeFile::Make("f", c.size);
        f->runs = c.runs;
        f->valid = c.valid;
        f->state = kStateDeleted;
        ClusterDoubt doubt;
        doubt.guessed = true;
        f->SetClusterDoubt(doubt);
        TreeMaker t("NTFS", kBase, 1);
        CFileNode* node = nullptr;
        t.Add(t.root(), f, kChecked, &node);
        qvtest::TempDir dir;
        const std::string path = (dir.path() / "out").string();
        CRecoveredFileWriter w(nullptr, &device);
        w.SetHeldBytes(c.room);
        std::vector<std::uint8_t> inTheFile, seen;
        bool readAll = false, readWritten = false;
        w.SetContentCheck([&](IContentSource& bytes, const StopToken*) {
            // The target loses the file before its check reads it.
            inTheFile = qvtest::ReadFileBytes(path);
            std::filesystem::resize_file(path, 0);
            std::vector<std::uint8_t> all(static_cast<std::size_t>(bytes.Size()));
            readAll = bytes.Read(0, all);
            seen.assign(std::min(all.size(), inTheFile.size()), 0);
            readWritten = bytes.Read(0, seen);
            return ContentCheckResult{ContentVerdict::kWhole, "JPEG", -1};
        });
        ASSERT_EQ(w.RecoverFile(node, path), kRecoverDone);
        const bool held = c.room >= c.size;
        ASSERT_FALSE(inTheFile.empty());
        EXPECT_EQ(readWritten, held) << "the check reads the writer's copy, never the target";
        if (held) {
            EXPECT_EQ(seen, inTheFile) << "the copy holds the bytes written";
            EXPECT_EQ(readAll, static_cast<std::int64_t>(inTheFile.size()) == c.size)
                << "a read past the bytes in the file fails";
        }
        // A check that met a failed read said nothing.
        EXPECT_EQ(w.LastFileDamage().content.verdict,
                  held && readAll ? ContentVerdict::kWhole : ContentVerdict::kNotChecked);
    }
}

TEST(WriterDataPaths, ACancelGivesUpTheReadOfADyingDiskAtOnce) {
    // The file runs into a dead area; the user cancels while a failing read
    // is under way (a slow drive spends seconds on each): the disk is read
    // no more, not even to the end of the writer's request.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "not cancelled");
        auto state = std::make_shared<storage_test::FakeDiskState>();
        state->sizeBytes = 200000 * 512;
        storage_test::FakeDiskProvider provider(state);
        CDiskDevice disk(0, &provider);
        for (std::int64_t s = 2000; s < 200000; ++s) state->badSectors.insert(s);
        RecordingCallback cb;
        std::size_t failedAtCancel = 0;
        state->onFailedRead = [&] {
            if (!cancel || cb.cancelled || state->FailedReads() < 2) return;
            failedAtCancel = state->FailedReads();
            cb.cancelled = true;
        };
        auto f = FakeFile::Make("f", 20000 * 512);
        f->runs = {{1000, 20000}};
        TreeMaker t("NTFS", 0, 1);
        CFileNode* node = nullptr;
        t.Add(t.root(), f, kChecked, &node);
        qvtest::TempDir dir;
        CRecoveredFileWriter w(&cb, &disk);
        const int result = w.RecoverFile(node, (dir.path() / "out").string());
        if (!cancel) {
            EXPECT_EQ(result, kRecoverDone);
            EXPECT_GT(state->FailedReads(), 3u) << "the case needs more than the one read to pass its damage";
            continue;
        }
        EXPECT_EQ(result, kRecoverCancelled);
        EXPECT_EQ(state->FailedReads(), failedAtCancel) << "failing reads after the cancel";
    }
}

TEST(WriterDataPaths, WhatReadBeforeTheDiskHungInTheFileIsKept) {
    // The drive hangs at a sector in the middle of a file and never answers
    // again: the system holds whole the read that meets the sector, until
    // the user, asked about it, gives it up. What read before it is kept,
    // the file marked damaged by the sectors not read.
    constexpr std::int64_t kFirst = 1000, kSectors = 2048, kHangsAt = 1200;
    const storage_test::ScopedAskAgainPauses pauses({});
    const storage_test::ScopedSlowRead slowAfter(std::chrono::milliseconds(1));
    auto state = std::make_shared<storage_test::FakeDiskState>();
    const auto hold = std::make_shared<storage_test::ReadHold>();
    // A read only slow (a busy machine) is waited for on; the held one is given up.
    const disk_silence::QuestionScope giveUp([&] { return !hold->AnyHeld(); });
    state->sizeBytes = 200000 * 512;
    storage_test::FakeDiskProvider provider(state);
    {
        CDiskDevice disk(0, &provider);
        state->hold = hold;
        state->holdsFrom = (kFirst + kHangsAt) * 512;
        hold->Hold();
        RecordingCallback cb;
        auto f = FakeFile::Make("f", kSectors * 512);
        f->runs = {{kFirst, kSectors}};
        TreeMaker t("NTFS", 0, 1);
        CFileNode* node = nullptr;
        t.Add(t.root(), f, kChecked, &node);
        qvtest::TempDir dir;
        CRecoveredFileWriter w(&cb, &disk);
        ASSERT_EQ(w.RecoverFile(node, (dir.path() / "out").string()), kRecoverDone);
        const auto written = ReadAll(dir.path() / "out");
        ASSERT_EQ(written.size(), static_cast<std::size_t>(kSectors * 512));
        // The pieces before the one that hung.
        constexpr std::int64_t kPiece = DiskReader::kPiece / 512;
        const std::int64_t kept = kHangsAt / kPiece * kPiece;
        EXPECT_TRUE(storage_test::HoldsUnits(written.data(), kFirst, kept));
        EXPECT_TRUE(disk.GetDamageMap()->StoppedAnswering());
        EXPECT_EQ(w.LastFileDamage().notReadSectors, kSectors - kept);
        EXPECT_EQ(w.LastFileDamage().unreadableSectors, 0);
    }
    hold->Release();
}

TEST(WriterDataPaths, FilesWithoutContentOrGeometry) {
    CMemoryStorageDevice device(storage_test::StampedBytes(64));
    auto empty = FakeFile::Make("empty", 0);
    empty->hasRuns = false;
    const Recovered emptyOut = RecoverOne(device, empty, 1);
    EXPECT_EQ(emptyOut.result, kRecoverDone);
    EXPECT_TRUE(emptyOut.exists) << "an empty file recovered is kept";
    // Files that fail before their first byte leave nothing behind.
    auto noRuns = FakeFile::Make("norun", 10);
    noRuns->hasRuns = false;
    const Recovered noRunsOut = RecoverOne(device, noRuns, 1);
    EXPECT_EQ(noRunsOut.result, kRecoverFailed);
    EXPECT_FALSE(noRunsOut.exists);
    auto bigCluster = FakeFile::Make("c", 10, kAttrCompressed);
    bigCluster->runs = {{1, 1}};
    const Recovered bigOut = RecoverOne(device, bigCluster, 1);
    EXPECT_EQ(bigOut.result, kRecoverFailed) << "compressed, no content reader for it";
    EXPECT_FALSE(bigOut.exists);

    // A node outside any file system has no geometry.
    CFileNode* lone = CFileNode::Create().release();
    lone->SetProperties(FakeFile::Make("lone", 10));
    qvtest::TempDir dir;
    CRecoveredFileWriter w(nullptr, &device);
    EXPECT_EQ(w.RecoverFile(lone, (dir.path() / "x").string()), kRecoverFailed);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
    delete lone;
}

TEST(WriterDataPaths, ResidentDataComesFromTheRecordReaderOfTheKind) {
    CMemoryStorageDevice device(storage_test::StampedBytes(64));
    const std::string content = "data held inside the record";
    auto recordReader = MakeResidentReader(content);
    auto f = FakeFile::Make("r", static_cast<std::int64_t>(content.size()));
    f->resident = true;
    const Recovered r = RecoverOne(device, f, 1);
    EXPECT_EQ(r.result, kRecoverDone);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), content);

    recordReader.reset();
    auto g = FakeFile::Make("r", 10);
    g->resident = true;
    EXPECT_EQ(RecoverOne(device, g, 1).result, kRecoverFailed) << "no reader for the kind";
}

TEST(WriterDataPaths, AFullTargetFailsThePlainFile) {
    if (!FullTargetAvailable()) GTEST_SKIP() << "/dev/full is not available";
    CMemoryStorageDevice device(storage_test::StampedBytes(256));
    ExpectFullTargetFailsTheFile(device, 0, {{1, 8}}, "plain runs");
}

}  // namespace

namespace {

// The controller of the last scan knows where a rebuilt partition lies; its
// answer wins over the node's own root.
struct GeometryController : IRecoveryController {
    int GetScanType() override { return kScanQuick; }
    int SetRecoveryFilter(IRecoveryFilter*) override { return 1; }
    int DoScan(IStorageDevice*, IProgress*, IDirectoryTree*, const char*, int) override { return 0; }
    void Release() override {}
    void SetFileSystemType(FileSystemTypeCode, const char*) override {}
    int GetFilePartitionInfo(CFileNode*, std::int64_t* base, std::int32_t* spc) override {
        if (!answers) return 0;
        *base = 200;
        *spc = 1;
        return 1;
    }
    void Stop() override {}
    bool answers = true;
};

TEST(WriterDataPaths, ClustersLieWhereTheScanControllerSays) {
    CMemoryStorageDevice device(storage_test::StampedBytes(512));
    GeometryController controller;
    writer::ScanClusterLocator locator(&controller);
    for (bool answers : {true, false}) {
        controller.answers = answers;
        auto f = FakeFile::Make("f", 512);
        f->runs = {{3, 1}};
        EXPECT_EQ(RecoverOne(device, f, 1, nullptr, kBase, &locator).bytes, Units(answers ? 200 + 3 : kBase + 3, 1))
            << answers;
    }
}

}  // namespace
