// The record and index-buffer steps of the NTFS deep search: a folder record
// and one of its index buffers place a partition whichever is seen first;
// records and buffers cut by a block's end are read whole through the block's
// look-ahead, whatever the block size, and those cut by the device's end are
// not read.
#include "engine/content/FileTypeIdLookup.h"
#include "engine/search/DeepBlockFeed.h"
#include "fs/ntfs/NtfsDeepSearch.h"
#include "fs/ntfs/NtfsRecordEvidence.h"
#include "storage/CMemoryStorageDevice.h"

#include "tests/fs/ntfs/NtfsDeepTestRecords.h"

#include <gtest/gtest.h>

using namespace ntfstest;

namespace {

constexpr std::int64_t kDiskSectors = 400;
constexpr std::int64_t kBase = 40;        // the partition the folder and its buffer place
constexpr std::int64_t kBufferLcn = 10;   // the folder's index buffer, 8 sectors per cluster
constexpr std::int64_t kBufferSector = kBase + kBufferLcn * 8;
constexpr std::uint32_t kFolder = 40;

// Folder 40 ("dir" in the root) whose index allocation is one cluster at LCN 10.
ByteVec FolderRecord() {
    ByteVec root(32, 0);
    Put32(root, 0, 0x30);
    Put32(root, 4, 1);
    Put32(root, 8, 4096);
    root[12] = 1;
    Put32(root, 16, 16);  // entries after the node header
    Put32(root, 20, 32);
    Put32(root, 24, 32);
    root[28] = 1;
    root.resize(48, 0);
    Put16(root, 40, 16);
    Put16(root, 44, 2);  // only the last entry
    RecordBuilder b(3, kFolder);
    b.StandardInformation(0, 0, 0, 0);
    b.FileName({u"dir", 5 | (std::uint64_t{5} << 48), 1, 0x10000000});
    b.Resident(0x90, root, 0, u"$I30");
    NonResident allocation{{0x11, 1, static_cast<std::uint8_t>(kBufferLcn), 0}, 0, 0, 4096, 4096, 4096, 0, u"$I30"};
    b.Data(allocation, 0xA0);
    return b.Disk();
}

// File 41 ("a.jpg" in folder 40) with two clusters of data at LCN 20.
ByteVec OrdinaryRecord() {
    RecordBuilder b(1, kFolder + 1);
    b.StandardInformation(0, 0, 0, 0x20);
    b.FileName({u"a.jpg", kFolder | (std::uint64_t{1} << 48)});
    b.Data({{0x11, 2, 20, 0}, 0, 1, 8192, 5000, 5000});
    return b.Disk();
}

ByteVec Buffer(std::uint64_t parent) { return IndexRecord({{parent | (std::uint64_t{1} << 48), 4096, 100}}, 0x3344, 0); }

void Put(ByteVec& disk, std::int64_t sector, const ByteVec& bytes) {
    std::copy(bytes.begin(), bytes.end(), disk.begin() + sector * 512);
}

// The disk walked by the deep search in blocks of `block` sectors.
struct Walked {
    ScanContext context;
    std::unique_ptr<CMemoryStorageDevice> device;
    CNTFSSearchController search;
};

void Walk(Walked& w, ByteVec disk, std::int64_t block) {
    w.device = std::make_unique<CMemoryStorageDevice>(std::move(disk), 512);
    w.search.Attach({w.device.get(), nullptr, nullptr});
    w.search.BeginSearch(w.context);
    AnalyzeInBlocks(*w.device, block, {&w.search});
}

const CSearchedNTFSPartitionInfo* CandidateAt(const NtfsDeepEvidence& e, std::int64_t base, std::int32_t spc) {
    for (const auto& [key, c] : e.candidates.Entries())
        if (c->GetClusterBaseSector() == base && c->GetSectorsPerCluster() == spc) return c.get();
    return nullptr;
}

TEST(NtfsRecordEvidence, FolderAndBufferPlaceThePartitionInEitherOrderAndAnyBlockSize) {
    // Every name names a type here (the carving's table is not linked).
    const FileTypeIdLookup everyName{[](const char16_t*, int) { return 1; }, [](const char*, int) { return 1; }};
    // Block sizes that cut the buffer after 6, 3 or 5 sectors and the records
    // after their first half.
    for (const std::int64_t folderSector : {std::int64_t{60}, std::int64_t{200}}) {
        for (const std::int64_t block : {1000, 7, 9, 41, 67, 101}) {
            SCOPED_TRACE("folder at " + std::to_string(folderSector) + ", blocks of " + std::to_string(block));
            ByteVec disk(kDiskSectors * 512, 0);
            Put(disk, kBufferSector, Buffer(kFolder));
            Put(disk, folderSector, FolderRecord());
            Put(disk, folderSector + 2, OrdinaryRecord());
            Walked w;
            w.context.carving.typeIdFromName = everyName;
            Walk(w, disk, block);
            const CSearchedNTFSPartitionInfo* c = CandidateAt(*w.search.Evidence(), kBase, 8);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->evidenceFlags, kNtfsIndexBuffer);
            EXPECT_EQ(w.search.Evidence()->candidates.Size(), 1u);
            EXPECT_EQ(w.search.Records()->IndexBuffers().size(), 1u);
            // The folder starts a run, the record right after it extends it:
            // each analysed once, at its first sector.
            const std::vector<NtfsRecordRun> runs{{folderSector, 2}};
            EXPECT_EQ(w.search.Records()->RecordRuns(), runs);
            // The ordinary record's name and first cluster; the folder has no data.
            ASSERT_EQ(w.search.Records()->DirEntries().Records().size(), 1u);
            EXPECT_EQ(w.search.Records()->DirEntries().Records()[0].GetFirstCluster(), 20);
            EXPECT_EQ(w.search.Records()->DirEntries().Records()[0].GetEntrySector(), folderSector + 2);
        }
    }
}

TEST(NtfsRecordEvidence, RootFolderBufferAndUnknownFolderGiveNoCandidate) {
    struct Case {
        const char* name;
        std::uint64_t parent;
        std::size_t buffersKept;
    } cases[] = {{"root folder's buffer", 5, 0}, {"buffer of a folder not seen", 77, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ByteVec disk(kDiskSectors * 512, 0);
        Put(disk, kBufferSector, Buffer(k.parent));
        Put(disk, 200, FolderRecord());
        Walked w;
        Walk(w, disk, 1000);
        EXPECT_EQ(w.search.Evidence()->candidates.Size(), 0u);
        EXPECT_EQ(w.search.Records()->IndexBuffers().size(), k.buffersKept);
    }
}

TEST(NtfsRecordEvidence, ARecordOrBufferCutByTheDeviceEndIsNotRead) {
    const ByteVec record = OrdinaryRecord();
    const ByteVec buffer = Buffer(kFolder);
    NtfsDeepEvidence deep({kDiskSectors, 512});
    NtfsRecordEvidence e(deep, {kDiskSectors, 512});
    EXPECT_EQ(e.AnalyzeFileRecordSector(kDiskSectors - 1, ntfs::Bytes(record).first(512)), NtfsRecordStep::kNotRecord);
    EXPECT_TRUE(e.RecordRuns().empty());
    e.AnalyzeIndexSectors(kDiskSectors - 3, ntfs::Bytes(buffer).first(3 * 512));
    EXPECT_TRUE(e.IndexBuffers().empty());
    // Whole, the same bytes are read.
    EXPECT_EQ(e.AnalyzeFileRecordSector(100, ntfs::Bytes(record)), NtfsRecordStep::kValid);
    e.AnalyzeIndexSectors(200, ntfs::Bytes(buffer));
    EXPECT_EQ(e.IndexBuffers().size(), 1u);
}

}  // namespace
