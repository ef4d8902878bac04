// The $LogFile reader: record stitching across pages, the record a log
// entry targets, and the repair of zero-size deleted files from undo data
// and record images.
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsLogFile.h"
#include "fs/ntfs/NtfsLogPage.h"
#include "fs/ntfs/NtfsLogRecordWalk.h"
#include "fs/ntfs/NtfsPropertyBuilder.h"
#include "tests/fs/ntfs/NtfsLogTestData.h"

#include <gtest/gtest.h>

#include <map>

using namespace ntfstest;

namespace {

struct Seen {
    ByteVec bytes;
    std::uint64_t total = 0;
    int times = 0;
};

std::map<std::int64_t, Seen> Walk(const ByteVec& log) {
    std::map<std::int64_t, Seen> seen;
    WalkNTFSLogRecords(log, [&](ntfs::Bytes bytes, std::uint64_t total) {
        const auto lsn = static_cast<std::int64_t>(GetLogRecordHeader(bytes)->lsn);
        auto& s = seen[lsn];
        s.bytes.assign(bytes.begin(), bytes.end());
        s.total = total;
        ++s.times;
    });
    return seen;
}

TEST(NtfsLogRecordWalk, HandsOutEveryRecordOnceAndNeverOneOverThreePages) {
    struct Case {
        const char* what;
        std::size_t pages;
        std::vector<std::size_t> order;
        std::vector<LogRecord> records;
        std::vector<std::int64_t> absent;  // LSNs that must not be handed out
    };
    std::vector<Case> cases = {
        {"empty last page: page 4 from its start", 8, {4},
         {PatternRecord(1, 96), PatternRecord(2, 200), PatternRecord(3, 48)}, {}},
        // 64 + 4000 leaves 32 bytes on page 9: record 11's header is cut too.
        {"record cut by a page end, header cut as well", 12, {8, 9, 10},
         {PatternRecord(10, 4032), PatternRecord(1, 4000), PatternRecord(11, 300), PatternRecord(12, 120)}, {}},
        {"record begun on the last page goes on at page 4", 8, {7, 4},
         {PatternRecord(1, 4000), PatternRecord(2, 500), PatternRecord(3, 88)}, {}},
        {"record over three pages is dropped, its neighbours kept", 12, {4, 5, 6},
         {PatternRecord(1, 1000), PatternRecord(2, 9000), PatternRecord(3, 160)}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto seen = Walk(LayOutLog(c.pages, c.order, c.records, true));
        for (const auto& r : c.records) {
            const bool dropped = std::find(c.absent.begin(), c.absent.end(), r.lsn) != c.absent.end();
            const auto it = seen.find(r.lsn);
            if (dropped) {
                EXPECT_EQ(it, seen.end()) << "lsn " << r.lsn;
                continue;
            }
            ASSERT_NE(it, seen.end()) << "lsn " << r.lsn;
            EXPECT_EQ(it->second.times, 1) << "lsn " << r.lsn;
            EXPECT_EQ(it->second.total, r.bytes.size());
            EXPECT_EQ(it->second.bytes, r.bytes) << "lsn " << r.lsn;
        }
        EXPECT_EQ(seen.size(), c.records.size() - c.absent.size());
    }
}

TEST(NtfsLogRecordWalk, RecordClaimingMoreThanItsPageStopsThatPageOnly) {
    ByteVec log = LayOutLog(8, {4, 5}, {PatternRecord(1, 100), PatternRecord(2, 100), PatternRecord(3, 4000)}, true);
    // Record 2 now claims 60000 bytes on a page that does not go on.
    Put64(log, 4 * kPage + 8, 2);
    Put64(log, 4 * kPage + 32, 2);
    Put32(log, 4 * kPage + 64 + 100 + 24, 60000 - 48);
    const auto seen = Walk(log);
    EXPECT_EQ(seen.count(1), 1u);
    EXPECT_EQ(seen.count(2), 0u);
}

TEST(NtfsLogPage, FixupNeedsAllEightStridesAndTheUsualHeader) {
    ByteVec fixed = LayOutLog(8, {4}, {PatternRecord(1, 3000)}, true);
    ByteVec disk = LayOutLog(8, {4}, {PatternRecord(1, 3000)}, false);
    ByteVec page(disk.begin() + 4 * kPage, disk.begin() + 5 * kPage);
    const ByteVec want(fixed.begin() + 4 * kPage, fixed.begin() + 5 * kPage);
    ByteVec badStride = page, badCount = page;
    badStride[7 * 512 + 510] ^= 1;
    Put16(badCount, 6, 3);
    EXPECT_FALSE(ApplyLogPageFixup(badStride));
    EXPECT_FALSE(ApplyLogPageFixup(badCount));
    ASSERT_TRUE(ApplyLogPageFixup(page));
    // The array keeps its saved words; everything after the header is back.
    EXPECT_TRUE(std::equal(page.begin() + 64, page.end(), want.begin() + 64));
}

TEST(NtfsLogTarget, RecordFollowsTheRealClusterAndRecordSizes) {
    struct Case {
        std::int64_t vcn;
        std::uint16_t blockOffset;
        std::uint32_t clusterBytes, recordSize;
        std::int64_t record;
    };
    const Case cases[] = {
        {3, 4, 4096, 1024, 14},    // 4 KiB clusters: four records each
        {7, 0, 1024, 1024, 7},     // one record per cluster
        {6, 0, 512, 1024, 3},      // 512-byte clusters: two per record
        {7, 0, 512, 1024, -1},     //   ... the second half of a record
        {2, 6, 8192, 1024, 19},    // 8 KiB clusters: eight records each
        {5, 0, 65536, 4096, 80},   // 64 KiB clusters, 4 KiB records
        {5, 2, 65536, 4096, -1},   // not at a record start
        {3, 8, 4096, 1024, -1},    // block offset beyond the cluster
        {-1, 0, 4096, 1024, -1},
        {INT64_MAX / 2, 0, 4096, 1024, -1},  // the place would not fit
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetNTFSLogTargetRecord(c.vcn, c.blockOffset, c.clusterBytes, c.recordSize), c.record)
            << c.vcn << "/" << c.blockOffset << " in " << c.clusterBytes << "-byte clusters";
}

// A deleted file left with size 0: record 13 ($DATA non-resident, no runs).
constexpr std::int64_t kLostRecord = 13;
const ByteVec kLostPairs = {0x11, 0x05, 0x14, 0x00};  // 5 clusters at LCN 20

ByteVec LostRecord(std::uint16_t dataFlags, std::size_t* dataOffset) {
    RecordBuilder b(0, kLostRecord);
    b.StandardInformation(10, 20, 30, 0x20).FileName({u"lost.bin", 5, 3, 0, 0});
    *dataOffset = b.Offset();
    NonResident empty;
    empty.pairs = ByteVec(16, 0);  // room for the runs the undo data brings back
    empty.highestVcn = -1;
    empty.flags = dataFlags;
    return b.Data(empty).Disk();
}

struct MergeResult {
    bool merged = false;
    std::int64_t size = 0;
    std::vector<DataRun> runs;
};

MergeResult MergeFrom(const std::vector<LogRecord>& records, std::uint16_t dataFlags) {
    std::size_t dataOffset = 0;
    const ByteVec lost = LostRecord(dataFlags, &dataOffset);
    LogVolume volume(LayOutLog(8, {4, 5, 6}, records, false));
    volume.PutRecord(kLostRecord, lost);
    CNTFSLogFile log;
    EXPECT_TRUE(log.Init(volume.device.get(), &volume.mftRuns, 8));
    EXPECT_TRUE(log.IsEnabled());
    log.Prepare();
    CNTFSFileRecord record(lost, 0, nullptr, nullptr);
    std::int64_t parent = -1;
    const auto ref = BuildNTFSFileProperties(0, record, 4096, &parent);
    CNTFSFileProperties* properties = ref.get();
    MergeResult out;
    if (!properties) return out;
    EXPECT_EQ(properties->GetFileSize(), 0);
    out.merged = log.MergeDeletedFile(lost, properties, parent, nullptr);
    out.size = properties->GetFileSize();
    if (auto list = properties->CreateDataRunList()) out.runs = list->Runs();
    return out;
}

std::uint16_t DataOffset() {
    std::size_t off = 0;
    LostRecord(0, &off);
    return static_cast<std::uint16_t>(off);
}

ByteVec PaddedPairs(std::size_t length) {
    ByteVec undo = kLostPairs;
    undo.resize(length, 0);
    return undo;
}

TEST(NtfsLogMerge, UndoDataBeyondTheThresholdBringsBackTheRuns) {
    struct Case {
        std::uint16_t dataFlags;  // 1: compressed
        std::size_t undoLength;
        bool applied;
    };
    const Case cases[] = {{0, 10, false}, {0, 11, true}, {1, 24, false}, {1, 25, true}};
    // Record 13 with 1 KiB records in 4 KiB clusters: VCN 3, block offset 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.dataFlags << " undo " << c.undoLength);
        const auto r = MergeFrom({PatternRecord(1, 200),
                                  UndoRecord(2, DataOffset(), 64, 3, 2, PaddedPairs(c.undoLength))},
                                 c.dataFlags);
        EXPECT_TRUE(r.merged);
        if (c.applied) {
            ASSERT_EQ(r.runs.size(), 1u);
            EXPECT_EQ(r.runs[0], (DataRun{20, 5}));
            EXPECT_EQ(r.size, 5 * 4096);
        } else {
            EXPECT_TRUE(r.runs.empty());
            EXPECT_EQ(r.size, 0);
        }
    }
}

TEST(NtfsLogMerge, RestoredSizesGiveTheExactLengthAndOtherRecordsAreLeftAlone) {
    ByteVec sizes(24, 0);
    Put64(sizes, 0, 5 * 4096);
    Put64(sizes, 8, 17000);
    Put64(sizes, 16, 17000);
    const auto exact = MergeFrom({UndoRecord(1, DataOffset(), 64, 3, 2, PaddedPairs(16)),
                                  UndoRecord(2, DataOffset(), 40, 3, 2, sizes)},
                                 0);
    EXPECT_EQ(exact.size, 17000);
    ASSERT_EQ(exact.runs.size(), 1u);

    // The same undo data aimed at record 12 (block offset 0) or at another
    // attribute offset changes nothing of record 13.
    const auto elsewhere = MergeFrom({UndoRecord(1, DataOffset(), 64, 3, 0, PaddedPairs(16)),
                                      UndoRecord(2, DataOffset() + 8, 64, 3, 2, PaddedPairs(16))},
                                     0);
    EXPECT_TRUE(elsewhere.runs.empty());
    EXPECT_EQ(elsewhere.size, 0);
}

TEST(NtfsLogMerge, UndoDataReachingPastTheRecordIsNotWritten) {
    // 1000 bytes at offset dataOffset + 64 would end past the 1024-byte image.
    const auto r = MergeFrom({UndoRecord(1, DataOffset(), 64, 3, 2, PaddedPairs(1000))}, 0);
    EXPECT_TRUE(r.runs.empty());
    // An undo length larger than the log record holds is refused as well.
    LogRecord lying = UndoRecord(2, DataOffset(), 64, 3, 2, PaddedPairs(16));
    Put16(lying.bytes, 58, 3000);
    EXPECT_TRUE(MergeFrom({lying}, 0).runs.empty());
}

TEST(NtfsLogMerge, RecordImageInTheLogGivesSizeAndRuns) {
    // The live record of lost.bin as the log remembers it: 9 clusters at LCN 40.
    NonResident live;
    live.pairs = {0x11, 0x09, 0x28, 0x00};
    live.highestVcn = 8;
    live.allocated = 9 * 4096;
    live.dataSize = live.initialized = 33000;
    ByteVec image = RecordBuilder(1, kLostRecord)
                        .StandardInformation(10, 20, 30, 0x20)
                        .FileName({u"lost.bin", 5, 3, 0, 33000})
                        .Data(live)
                        .Image();
    image[4] = 0x30;  // "FILE0": update-sequence offset 48
    const auto found = MergeFrom({PatternRecord(1, 300), ImageRecord(2, image, 1024)}, 0);
    EXPECT_TRUE(found.merged);
    EXPECT_EQ(found.size, 33000);
    ASSERT_EQ(found.runs.size(), 1u);
    EXPECT_EQ(found.runs[0], (DataRun{40, 9}));

    // Client data of 112 bytes is too short to be an image at all.
    const auto ignored = MergeFrom({ImageRecord(2, image, 72)}, 0);
    EXPECT_EQ(ignored.size, 0);
    EXPECT_TRUE(ignored.runs.empty());
}

TEST(NtfsLogFile, WithoutALogRecordTheReaderStaysDisabled) {
    LogVolume volume(LayOutLog(8, {4}, {PatternRecord(1, 100)}, false));
    ByteVec other = RecordBuilder(1, 2).StandardInformation(0, 0, 0, 6).FileName({u"$Volume", 5, 3}).Disk();
    volume.PutRecord(2, other);
    CNTFSLogFile log;
    EXPECT_TRUE(log.Init(volume.device.get(), &volume.mftRuns, 8));
    EXPECT_FALSE(log.IsEnabled());
    log.Prepare();
    EXPECT_TRUE(log.IsPrepared());
    EXPECT_EQ(log.GetLogEntryCount(), 0u);
    EXPECT_FALSE(log.Init(nullptr, &volume.mftRuns, 8));
}

}  // namespace
