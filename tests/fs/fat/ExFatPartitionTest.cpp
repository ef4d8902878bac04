/*
 * Checks how an exFAT partition turns directory entry sets into cluster runs, file nodes and marks
 * in its cluster use map. Most tests build a small in-memory device with a handcrafted FAT, set
 * the geometry, open the FAT and then ask for runs, next clusters or nodes. Cluster numbers start
 * at 2, while runs count from the start of the cluster heap, so cluster 10 appears as run start 8.
 * Other tests cover geometry checks, the chunked FAT cache, saving and loading of file properties,
 * matching a FAT's start sector, and sectors that fail to read.
 */
#include "fs/fat/CExFatDBR.h"
#include "fs/fat/CExFatFileProperties.h"
#include "fs/fat/CExFatPartition.h"
#include "fs/fat/ExFatDirEntries.h"
#include "fs/fat/FatFileSystems.h"

#include "engine/CFileNode.h"
#include "engine/CMemoryRSData.h"
#include "engine/IFileProperties.h"
#include "ExFatBuilder.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/storage/ZeroFillingDevice.h"

#include <gtest/gtest.h>

#include <map>

using namespace fat_test;

namespace {

constexpr std::uint64_t kFatSector = 8;
// Valid cluster numbers are therefore 2 to 101; several cases below sit right at 101 and 102.
constexpr std::uint32_t kClusterCount = 100;

// A device whose FAT (one sector set per entry) starts at sector 8, and a
// partition of 4096-byte clusters over it with the FAT opened.
struct Volume {
    // Keys of the map are cluster numbers and values their FAT entries; clusters left out read as
    // 0. With openFat false the entries are still on the device, but the partition has no FAT to
    // follow.
    explicit Volume(const std::map<std::uint32_t, std::uint32_t>& fat, bool openFat = true)
        : device([&] {
              // 64 sectors hold the FAT but only the first few heap sectors, although the geometry
              // runs to sector 840. That is enough here, since these tests look at cluster numbers
              // and not at file data.
              std::vector<std::uint8_t> bytes(512 * 64, 0);
              for (auto [c, v] : fat) PutLE(bytes, kFatSector * 512 + c * 4, v, 4);
              return bytes;
          }()) {
        // The heap starts at sector 40, so cluster 2 lies there and each later cluster 8 sectors
        // further on.
        EXPECT_TRUE(partition.SetGeometry(512, 8, kClusterCount, 4, 40, 0, 40 + 8 * kClusterCount));
        if (openFat) partition.OpenFat(&device, kFatSector, 4);
        partition.PrepareClusterUseMap();
    }
    // Declared before the partition so that it is constructed first and destroyed last; the
    // partition is handed its address.
    CMemoryStorageDevice device;
    CExFatPartition partition;
};

// The default attributes 0x20 mark a plain file; passing 0x10 makes the set a folder, for which no
// runs are expected.
ExFatEntrySet Set(std::uint32_t first, std::uint64_t length, bool noFatChain, bool inUse = true,
                  std::uint16_t attributes = 0x20) {
    ExFatEntrySet s;
    s.firstCluster = first;
    s.dataLength = length;
    s.noFatChain = noFatChain;
    s.inUse = inUse;
    s.attributes = attributes;
    return s;
}


}  // namespace

TEST(ExFatPartition, RunLists) {
    const struct {
        const char* what;
        std::map<std::uint32_t, std::uint32_t> fat;
        bool fatOpen;
        ExFatEntrySet set;
        // Expected runs as start and length in clusters, the start being the cluster number less
        // 2. A length is rounded up to whole clusters: 5000 bytes from cluster 10 need two, giving
        // {8, 2}.
        std::vector<DataRun> runs;
        // Clusters expected to be marked as used. Deleted sets mark none, and neither does a chain
        // of several clusters that cannot be followed for want of a FAT. A chain whose next link
        // leaves the volume still marks the part it reached.
        std::vector<std::uint32_t> used;
    } cases[] = {
        {"empty file", {}, true, Set(10, 0, false), {}, {}},
        {"folder", {{10, 0xFFFFFFFF}}, true, Set(10, 4096, false, true, 0x10), {}, {}},
        {"contiguous", {}, true, Set(10, 5000, true), {{8, 2}}, {10, 11}},
        {"chain of three", {{10, 11}, {11, 12}, {12, 0xFFFFFFFF}}, true, Set(10, 3 * 4096, false), {{8, 3}}, {10, 11, 12}},
        {"chain without a FAT", {{10, 11}, {11, 12}}, false, Set(10, 3 * 4096, false), {{8, 1}}, {}},
        {"one cluster without a FAT is still marked", {}, false, Set(10, 4096, false), {{8, 1}}, {10}},
        {"fragmented chain", {{10, 11}, {11, 20}, {20, 0xFFFFFFFF}}, true, Set(10, 3 * 4096, false), {{8, 2}, {18, 1}}, {10, 11, 20}},
        {"chain into the last two clusters", {{99, 100}, {100, 101}, {101, 0xFFFFFFFF}}, true,
         Set(99, 3 * 4096, false), {{97, 3}}, {99, 100, 101}},
        {"chain leaving the volume", {{99, 102}}, true, Set(99, 3 * 4096, false), {{97, 1}}, {99}},
        {"chain ends when the bytes do", {{10, 11}, {11, 12}, {12, 13}}, true, Set(10, 4097, false), {{8, 2}}, {10, 11}},
        {"deleted set is not marked", {{10, 11}, {11, 0xFFFFFFFF}}, true, Set(10, 8192, false, false), {{8, 2}}, {}},
        {"first cluster 1", {}, true, Set(1, 4096, true), {}, {}},
        {"first cluster past the cluster values", {}, true, Set(0xFFFFFFF6, 4096, true), {}, {}},
    };
    for (const auto& c : cases) {
        // A fresh volume for each case, because BuildRunList marks clusters in the partition's map
        // and the marks of one case would show up in the next.
        Volume v(c.fat, c.fatOpen);
        auto list = v.partition.BuildRunList(c.set);
        // Even an empty file, a folder or an impossible first cluster gives a list object, just
        // one without runs.
        ASSERT_TRUE(list);
        EXPECT_EQ(list->GetKind(), 4);
        EXPECT_EQ(list->Runs(), c.runs) << c.what;
        std::vector<std::uint32_t> used;
        for (std::uint32_t cl = 2; cl < kClusterCount + 2; ++cl)
            if (v.partition.IsClusterUsed(cl)) used.push_back(cl);
        EXPECT_EQ(used, c.used) << c.what;
    }
}

TEST(ExFatPartition, LoopingChainWithAHugeLengthEnds) {
    Volume v({{10, 11}, {11, 10}});
    // The length is 2^64 - 6, so rounding it up by adding 4095 would wrap around to a small
    // number. Clusters 10 and 11 point at each other, so neither an end mark nor the byte count
    // stops the walk in reasonable time; the cluster count has to.
    auto list = v.partition.BuildRunList(Set(10, ~std::uint64_t{0} - 5, false));
    std::int64_t clusters = 0;
    for (const auto& r : list->Runs()) clusters += r.length;
    EXPECT_LE(clusters, kClusterCount + 2);
    // A contiguous run reaching past the volume only marks what the map holds.
    Volume w({});
    // 2^60 bytes are 2^48 clusters of 4096 bytes. The run is kept as one piece, while marking has
    // to stop at cluster 101, the last in the map.
    auto big = w.partition.BuildRunList(Set(50, std::uint64_t{1} << 60, true));
    ASSERT_EQ(big->GetRunCount(), 1u);
    EXPECT_TRUE(w.partition.IsClusterUsed(kClusterCount + 1));
    EXPECT_FALSE(w.partition.IsClusterUsed(49));
}

TEST(ExFatPartition, NextCluster) {
    // Entry 7 points at 101, the last valid cluster, and entry 8 at 102, one too far, which must
    // come back as kNoCluster. A zero entry is passed on as 0 and not turned into kNoCluster.
    Volume v({{5, 6}, {6, 0xFFFFFFFF}, {7, kClusterCount + 1}, {8, kClusterCount + 2}, {9, 0}});
    const struct {
        std::uint32_t cluster, next;
    } cases[] = {{5, 6}, {6, CExFatPartition::kNoCluster}, {7, kClusterCount + 1}, {8, CExFatPartition::kNoCluster},
                 {9, 0}, {0x7FFFFFFF, CExFatPartition::kNoCluster}};
    // For cluster 0x7FFFFFFF the entry's byte offset, four times the number, no longer fits 32
    // bits; a wrapped offset could land on a real entry.
    for (const auto& c : cases) EXPECT_EQ(v.partition.GetNextCluster(c.cluster, false), c.next) << c.cluster;
    Volume noFat({{5, 6}}, false);
    // Without a FAT the second argument decides the answer: true gives back the cluster itself,
    // false gives kNoCluster.
    EXPECT_EQ(noFat.partition.GetNextCluster(5, true), 5u);
    EXPECT_EQ(noFat.partition.GetNextCluster(5, false), CExFatPartition::kNoCluster);
}

TEST(ExFatPartition, GeometryIsCheckedBeforeUse) {
    CExFatPartition p;
    const struct {
        std::uint32_t sectorSize, sectorsPerCluster;
        // The limit is a cluster of 32 MiB: 4096 * 8192 bytes just pass and twice that is refused.
        // Sectors per cluster must be a nonzero power of two.
        bool ok;
    } cases[] = {{512, 8, true}, {4096, 8192, true}, {4096, 16384, false}, {512, 0, false},
                 {512, 3, false}, {520, 8, false},   {0, 8, false},        {8192, 1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(p.SetGeometry(c.sectorSize, c.sectorsPerCluster, 10, 4, 100, 0, 1000), c.ok)
            << c.sectorSize << "/" << c.sectorsPerCluster;
    // The heap sector 100 is absolute: the volume start of 50 is not added to it again.
    ASSERT_TRUE(p.SetGeometry(512, 8, 10, 4, 100, 50, 1000));
    EXPECT_EQ(p.ClusterToSector(2), 100);
    // In 32 bits the product would wrap to -24 and the result to sector 76, well inside the
    // volume.
    EXPECT_EQ(p.ClusterToSector(0xFFFFFFFF), 100 + (0xFFFFFFFFll - 2) * 8);  // no wrap to a small sector
    // Clusters 0 and 1 lie before the heap, so the subtraction must be signed: 100 - 2 * 8 is 84.
    EXPECT_EQ(p.ClusterToSector(0), 100 - 16);

    auto boot = ExFatBoot();
    CExFatDBR dbr(boot);
    CExFatPartition q;
    ASSERT_TRUE(q.SetGeometryFromBootSector(dbr, 2048, 512));
    // The boot sector stores the heap offset relative to the volume, here 256, so the volume's
    // start sector is added.
    EXPECT_EQ(q.GetClusterHeapSector(), 2048u + 256);
    EXPECT_EQ(q.GetClusterSize(), 4096u);
    const CSearchedPartitionInfo& base = q;
    EXPECT_EQ(base.GetStartSector(), 0);  // the common fields follow only when synchronised
    q.SyncBaseFields();
    EXPECT_EQ(base.GetStartSector(), 2048);
    EXPECT_EQ(base.GetClusterBaseSector(), 2048 + 256);
    EXPECT_EQ(base.GetTotalSectors(), 131072);
    EXPECT_EQ(base.GetSectorsPerCluster(), 8);
    EXPECT_EQ(base.GetBytesPerSector(), 512);
    EXPECT_EQ(base.GetType(), FsType::kExFat);
    EXPECT_EQ(base.GetKind(), SearchKind::kExFat);
    // Byte 109 is the exFAT shift for sectors per cluster, and 200 is far out of range. The DBR
    // object is not rebuilt, so the refusal relies on it seeing the changed buffer. A refused boot
    // sector must leave the earlier geometry as it was.
    boot[109] = 200;
    EXPECT_FALSE(q.SetGeometryFromBootSector(dbr, 0, 512));
    EXPECT_EQ(q.GetClusterSize(), 4096u);
}

TEST(ExFatPartition, FatCacheChunks) {
    // 11 MiB of FAT: entries reach into eleven 1 MiB chunks.
    const std::uint32_t fatSectors = 11 * 2048;
    std::vector<std::uint8_t> bytes((fatSectors + 32) * 512, 0);
    auto entryAt = [&](std::uint32_t cluster) { return std::size_t{16} * 512 + std::size_t{cluster} * 4; };
    // A 1 MiB chunk holds 262144 entries of four bytes. The first entry of each chunk gets its own
    // value, so a lookup served from the wrong chunk shows at once.
    for (std::uint32_t chunk = 0; chunk < 11; ++chunk) PutLE(bytes, entryAt(chunk * 262144), 1000 + chunk, 4);
    CMemoryStorageDevice dev(bytes);
    CExFatFATCache cache;
    EXPECT_EQ(cache.GetEntry(0), CExFatFATCache::kNoEntry);
    cache.Open(&dev, 16, fatSectors, 0);
    ASSERT_TRUE(cache.IsLoaded());
    EXPECT_EQ(cache.GetEntry(0), 1000u);
    EXPECT_EQ(cache.GetEntry(262144), 1001u);
    // HoldsChunkAt takes a device sector: the FAT starts at 16 and a chunk spans 2048 sectors, so
    // this asks for the second chunk.
    EXPECT_TRUE(cache.HoldsChunkAt(16 + 2048));
    for (std::uint32_t chunk = 2; chunk < 9; ++chunk) EXPECT_EQ(cache.GetEntry(chunk * 262144), 1000u + chunk);
    EXPECT_EQ(cache.GetChunkCount(), 9u);
    EXPECT_EQ(cache.GetEntry(9 * 262144), 1009u);  // a tenth chunk evicts the lowest
    EXPECT_EQ(cache.GetChunkCount(), 9u);
    EXPECT_FALSE(cache.HoldsChunkAt(16));
    // An entry that really is 0 must stay distinct from kNoEntry.
    EXPECT_EQ(cache.GetEntry(10 * 262144 + 5), 0u);
    // 128 entries fit in a sector, so this is the first number behind the FAT's last entry.
    EXPECT_EQ(cache.GetEntry(fatSectors * 128), CExFatFATCache::kNoEntry);  // past the FAT
    EXPECT_EQ(cache.GetEntry(0), 1000u);  // read again after eviction
    cache.Clear();
    EXPECT_FALSE(cache.IsLoaded());
    EXPECT_EQ(cache.GetEntry(0), CExFatFATCache::kNoEntry);

    CExFatFATCache refused;
    refused.Open(&dev, 16, 0, 0);
    EXPECT_FALSE(refused.IsLoaded());
    // Starting at sector 16, a FAT as long as the whole device would run 16 sectors past its end.
    refused.Open(&dev, 16, static_cast<std::uint32_t>(dev.GetSectorCount()), 0);
    EXPECT_FALSE(refused.IsLoaded());
    refused.Open(nullptr, 16, 8, 0);
    EXPECT_FALSE(refused.IsLoaded());
}

TEST(ExFatPartition, MakeNode) {
    Volume v({{10, 11}, {11, 0xFFFFFFFF}});
    for (bool inUse : {true, false}) {
        ExFatEntrySet s = Set(10, 6000, false, inUse);
        // Non-ASCII letters check that the name reaches the properties unchanged as UTF-8.
        s.name = "Résumé.pdf";
        s.position = 12345;
        s.createTimestamp = ExFatStamp(2021, 3, 4, 5, 6, 8);
        s.lastModifiedTimestamp = ExFatStamp(2022, 11, 30, 23, 59, 58);
        // A zero timestamp must stay 0 as a file time and not become some date.
        s.lastAccessedTimestamp = 0;
        FileNodePtr node = v.partition.MakeNode(s);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->GetRecordSector(), 12345);
        auto* p = dynamic_cast<CExFatFileProperties*>(node->GetProperties());
        ASSERT_TRUE(p);
        EXPECT_STREQ(p->GetName(), "Résumé.pdf");
        EXPECT_EQ(p->GetFileSize(), 6000);
        EXPECT_EQ(p->GetFirstCluster(), 10u);
        EXPECT_EQ(p->GetState(), inUse ? 0 : 1);
        EXPECT_EQ(p->GetTime1(), ExFatTimestampToFileTime(s.createTimestamp));
        EXPECT_NE(p->GetTime2(), 0u);
        EXPECT_EQ(p->GetTime3(), 0u);
        EXPECT_EQ(p->GetWalkFlag(), 1);
        auto runs = p->CreateDataRunList();
        ASSERT_TRUE(runs);
        // 6000 bytes need two clusters, linked as 10 to 11 in the FAT. The deleted set gets the
        // same runs as the present one.
        EXPECT_EQ(runs->Runs(), (std::vector<DataRun>{{8, 2}}));
    }
}

TEST(ExFatPartition, PropertiesSaveAndLoad) {
    RegisterFatFileSystems();
    platform::RefPtr<CExFatFileProperties> p = CreateExFatFileProperties();
    p->SetName("日本語.txt");
    p->SetFileSize(1ll << 40);
    p->SetAttributes(0x21);
    p->SetCreationTime(111);
    p->SetLastWriteTime(222);
    p->SetLastAccessTime(333);
    p->SetState(1);
    p->SetMark(7);
    p->SetFirstCluster(4242);
    p->SetParentCluster(0xFFFFFFFF);
    auto runs = std::make_unique<CExFatDataRunList>();
    runs->AddRun({10, 2});
    // Begins where the run before it ends (10 + 2), so the two come back as {10, 5}; the run
    // starting at -1 stays separate.
    runs->AddRun({12, 3});
    runs->AddRun({-1, 4});
    runs->AddRun({20, 1});
    p->SetDataRuns(std::move(runs));
    CMemoryRSData stream;
    SaveFileProperties(*p, stream);
    stream.Rewind();
    FilePropertiesRef back = LoadFileProperties(stream);
    auto* q = dynamic_cast<CExFatFileProperties*>(back.get());
    ASSERT_TRUE(q);
    // Loading must consume exactly what saving wrote, or whatever follows in a longer stream would
    // be read from the wrong place.
    EXPECT_EQ(stream.Remaining(), 0u);
    EXPECT_STREQ(q->GetName(), "日本語.txt");
    EXPECT_EQ(q->GetFileSize(), 1ll << 40);
    EXPECT_EQ(q->GetAttributes(), 0x21);
    EXPECT_EQ(q->GetTime1(), 111u);
    EXPECT_EQ(q->GetTime2(), 222u);
    EXPECT_EQ(q->GetTime3(), 333u);
    EXPECT_TRUE(q->IsDeleted());
    // The mark of 7 set above is not carried through the stream, unlike the deleted state.
    EXPECT_EQ(q->GetMark(), 0);
    EXPECT_EQ(q->GetWalkFlag(), 1);
    EXPECT_EQ(q->GetFirstCluster(), 4242u);
    EXPECT_EQ(q->GetParentCluster(), 0xFFFFFFFFu);
    EXPECT_EQ(q->GetFileSystemKind(), 4);
    EXPECT_EQ(q->CreateDataRunList()->Runs(), (std::vector<DataRun>{{10, 5}, {-1, 4}, {20, 1}}));
}

TEST(ExFatPartition, MatchFatStart) {
    const struct {
        std::uint32_t evidence, fats;
        // The volume starts at 1000 and its FAT offset is 128, so the first FAT is at 1128 and the
        // second, 64 sectors long like the first, at 1192. A match needs boot sector evidence, and
        // the second place counts only with two FATs.
        std::uint64_t sector;
        bool matched;
        std::uint32_t flagAfter;
    } cases[] = {
        {0, 2, 1128, false, 0},
        {CExFatPartitionEx::kBootSector, 2, 1128, true, CExFatPartitionEx::kFirstFat},
        {CExFatPartitionEx::kBackupBootSector, 2, 1128 + 64, true, CExFatPartitionEx::kSecondFat},
        {CExFatPartitionEx::kBootSector, 1, 1128 + 64, false, 0},
        {CExFatPartitionEx::kBootSector, 2, 1129, false, 0},
    };
    for (const auto& c : cases) {
        CExFatPartitionEx p;
        ASSERT_TRUE(p.SetGeometry(512, 8, 100, 4, 2000, 1000, 10000));
        p.evidence = c.evidence;
        p.numberOfFats = c.fats;
        p.fatOffset = 128;
        p.fatLength = 64;
        EXPECT_EQ(p.MatchFatStart(c.sector), c.matched);
        // The low two bits hold the flags for the FATs found; the mask drops the boot sector bit
        // set before the call.
        EXPECT_EQ(p.evidence & 0x3u, c.flagAfter);
    }
}

TEST(ExFatPartition, FatAndBitmapSectorsThatDoNotReadAreNeverTakenForZeros) {
    for (const bool bad : {false, true}) {
        SCOPED_TRACE(bad ? "the FAT's and the bitmap's first sectors do not read" : "every sector reads");
        std::vector<std::uint8_t> bytes(512 * 64, 0);
        PutLE(bytes, kFatSector * 512 + 10 * 4, 11, 4);
        // 100 clusters need 100 bits, rounded up to 13 bytes.
        std::fill_n(bytes.begin() + 40 * 512, 13, 0xFF);  // the bitmap in cluster 2: every cluster in use
        storage_test::ZeroFillingDevice dev(bytes);
        if (bad) {
            dev.SetBad(kFatSector);
            dev.SetBad(40);
        }
        CExFatFATCache cache;
        cache.Open(&dev, kFatSector, 4, 0);
        // Zeros from a failed read would pass for a free cluster here, and in the bitmap for a
        // volume with nothing in use, so both must report failure instead.
        EXPECT_EQ(cache.GetEntry(10), bad ? CExFatFATCache::kNoEntry : 11u);
        CExFatPartition partition;
        ASSERT_TRUE(partition.SetGeometry(512, 8, kClusterCount, 4, 40, 0, 40 + 8 * kClusterCount));
        EXPECT_EQ(partition.LoadAllocationBitmap(&dev, 2, 13), !bad);
        EXPECT_EQ(partition.HasAllocationBitmap(), !bad);
    }
}
