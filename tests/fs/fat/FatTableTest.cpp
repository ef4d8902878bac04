#include "fs/fat/CDoubleFATTable.h"
#include "fs/fat/CFATDBR.h"
#include "fs/fat/CFATTables.h"

#include "FatImages.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/storage/ZeroFillingDevice.h"

#include <gtest/gtest.h>

#include <map>

using namespace fat_test;

namespace {

// A device that has every sector and leaves read buffers as they are: enough
// to see whether a copy of a given length is loaded at all.
class AnyLengthDevice : public IStorageDevice {
public:
    explicit AnyLengthDevice(std::uint32_t sectorSize) : m_sectorSize(sectorSize) {}
    int ReadSectors(void*, std::int64_t, std::int64_t) override { return 1; }
    std::int64_t GetSectorCount() override { return 1ll << 40; }
    std::uint32_t GetSectorSize() override { return m_sectorSize; }
    int Open() override { return 1; }
    int Close() override { return 1; }

private:
    std::uint32_t m_sectorSize;
};

// A FAT copy of `sectors` 512-byte sectors with the given entries set
// (width 2 or 4) after a media start, as it would lie at sector 0.
std::vector<std::uint8_t> FatBytes(unsigned width, std::uint32_t sectors, const std::map<std::uint32_t, std::uint32_t>& entries) {
    std::vector<std::uint8_t> b(std::size_t{sectors} * 512, 0);
    if (width == 4) {
        PutLE(b, 0, 0x0FFFFFF8, 4);
        PutLE(b, 4, 0x0FFFFFFF, 4);
    } else {
        PutLE(b, 0, 0xFFF8, 2);
        PutLE(b, 2, 0xFFFF, 2);
    }
    for (auto [i, v] : entries) PutLE(b, std::size_t{i} * width, v, width);
    return b;
}

std::unique_ptr<IRealFATTable> Make(int type, IStorageDevice* dev, std::uint64_t start, std::uint32_t sectors) {
    switch (type) {
    case 0: return std::make_unique<CFAT12Table>(dev, start, sectors);
    case 1: return std::make_unique<CFAT16Table>(dev, start, sectors);
    default: return std::make_unique<CFAT32Table>(dev, start, sectors);
    }
}

}  // namespace

TEST(FatTable, SizeLimitsAreCheckedBeforeLoading) {
    const struct {
        int type;
        std::uint32_t sectorSize, sectors;
        bool loaded;
    } cases[] = {
        {2, 512, 255, false}, {2, 512, 256, true},   {2, 512, 128000, true}, {2, 512, 128001, false},
        {2, 4096, 31, false}, {2, 4096, 32, true},   {2, 4096, 16000, true}, {2, 4096, 16001, false},
        {1, 512, 11, false},  {1, 512, 12, true},    {1, 512, 256, true},    {1, 512, 257, false},
        {1, 4096, 1, true},   {1, 4096, 33, false},  {0, 512, 0, false},     {0, 512, 1, true},
        {0, 512, 12, true},   {0, 4096, 12, true},
        // A FAT12 copy padded past the sectors its entries need loads those sectors.
        {0, 512, 13, true},   {0, 512, 200, true},  {0, 4096, 13, true},
        {2, 256, 300, false},  // a device with sectors below 512 bytes gives no sound limit
        {0, 1u << 30, 12, false},  // nor one with absurd sectors: 12 GiB would be allocated
    };
    for (const auto& c : cases) {
        AnyLengthDevice dev(c.sectorSize);
        auto t = Make(c.type, &dev, 0, c.sectors);
        EXPECT_EQ(t->IsLoaded(), c.loaded) << "type " << c.type << ", " << c.sectorSize << "-byte sectors, " << c.sectors;
        if (!c.loaded) {
            EXPECT_FALSE(t->IsValid());
            EXPECT_EQ(t->GetEntry(0), 0u);
        }
    }
}

TEST(FatTable, EntriesMapToOneConvention) {
    auto fat16 = FatBytes(2, 12, {{2, 0xFFF7}, {3, 0xFFFF}, {4, 0x1234}, {5, 0xFFF8}});
    CMemoryStorageDevice dev16(fat16);
    CFAT16Table t16(&dev16, 0, 12);
    const std::uint32_t count16 = 12 * 512 / 2;
    const struct {
        std::uint32_t index, value;
    } cases16[] = {{2, kFatEntryBad}, {3, kFatEntryEnd}, {4, 0x1234}, {5, kFatEntryEnd}, {count16, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases16) EXPECT_EQ(t16.GetEntry(c.index), c.value) << "FAT16 index " << c.index;

    std::vector<std::uint8_t> fat12(512, 0);
    const std::uint8_t head[] = {0xF8, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xFF, 0x8F, 0xFF, 0xF7, 0x0F, 0x00};
    std::copy(std::begin(head), std::end(head), fat12.begin());
    fat12[510] = 0xFF;
    fat12[511] = 0x0F;  // entry 340 reads from bytes 510..511; entry 341 would need byte 512
    CMemoryStorageDevice dev12(fat12);
    CFAT12Table t12(&dev12, 0, 1);
    const struct {
        std::uint32_t index, value;
    } cases12[] = {{2, 0x003}, {3, 0x004}, {4, 0xFFFFFFFF}, {5, kFatEntryEnd}, {6, 0xFF7},
                   {340, 0xFFFFFFFF}, {341, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases12) EXPECT_EQ(t12.GetEntry(c.index), c.value) << "FAT12 index " << c.index;
}

TEST(FatTable, MediaTests) {
    const struct {
        std::vector<std::uint8_t> start;
        bool fat32, fat16, fat12;
    } cases[] = {
        {{0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}, true, false, true},
        {{0xF8, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, false, true, true},
        {{0xF0, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, false, false, true},
        {{0xF8, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF, 0xFF, 0x0F}, true, true, true},  // FAT16 whose 2,3 read as a FAT32 end
        {{0xE8, 0xFF, 0xFF}, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFAT32MediaStart(c.start), c.fat32);
        EXPECT_EQ(IsFAT16MediaStart(c.start), c.fat16);
        EXPECT_EQ(IsFAT12MediaStart(c.start), c.fat12);
        std::int32_t type = 77;
        EXPECT_EQ(DetectFATStart(c.start, 512, &type), c.fat32 || c.fat16);
        EXPECT_EQ(type, c.fat32 ? 2 : c.fat16 ? 1 : 77);
    }
}

TEST(FatTable, EntryAndChainTests) {
    const std::uint32_t count32 = 256 * 512 / 4;
    // A chain allocated back to front over the whole table: valid, and it
    // must not take quadratic time.
    std::map<std::uint32_t, std::uint32_t> backwards;
    for (std::uint32_t i = 3; i < count32; ++i) backwards[i] = i - 1;
    backwards[2] = 0x0FFFFFFF;
    const struct {
        const char* what;
        std::map<std::uint32_t, std::uint32_t> entries;
        bool valid;
    } cases[] = {
        {"two separate chains", {{2, 3}, {3, 0x0FFFFFFF}, {4, 5}, {5, 0x0FFFFFF8}}, true},
        {"bad and end markers", {{2, 0x0FFFFFF7}, {3, 0x0FFFFFFF}, {9, 0xFFFFFFFF}}, true},
        {"entry pointing at itself", {{7, 7}}, false},
        {"entry 1", {{5, 1}}, false},
        {"entry equal to the count", {{5, count32}}, false},
        {"cross-link", {{2, 4}, {3, 4}, {4, 0x0FFFFFFF}}, false},
        {"loop through the start", {{2, 3}, {3, 2}}, false},
        {"loop after the start", {{2, 3}, {3, 4}, {4, 5}, {5, 3}}, false},
        {"loop of clusters no chain enters", {{10, 11}, {11, 12}, {12, 10}}, false},
        {"chain joining an earlier chain's head", {{2, 0x0FFFFFFF}, {3, 2}, {5, 3}}, true},
        {"back to front over the whole table", backwards, true},
    };
    for (const auto& c : cases) {
        auto bytes32 = FatBytes(4, 256, c.entries);
        CMemoryStorageDevice dev32(bytes32);
        EXPECT_EQ(CFAT32Table(&dev32, 0, 256).IsValid(), c.valid) << "FAT32: " << c.what;

        std::map<std::uint32_t, std::uint32_t> e16;
        for (auto [i, v] : c.entries) {
            if (i >= 12 * 256) continue;
            e16[i] = v >= 0x0FFFFFF0 ? (v == 0x0FFFFFF7 ? 0xFFF7 : 0xFFFF) : (v == count32 ? 12 * 256 : v);
        }
        if (c.entries.size() == backwards.size()) {
            e16.clear();
            for (std::uint32_t i = 3; i < 12 * 256; ++i) e16[i] = i - 1;
            e16[2] = 0xFFFF;
        }
        auto bytes16 = FatBytes(2, 12, e16);
        CMemoryStorageDevice dev16(bytes16);
        EXPECT_EQ(CFAT16Table(&dev16, 0, 12).IsValid(), c.valid) << "FAT16: " << c.what;
    }
}

TEST(FatTable, FactoryFallsBackToTheSecondCopy) {
    auto good = FatBytes(4, 256, {{2, 3}, {3, 0x0FFFFFFF}});
    auto bad = FatBytes(4, 256, {{2, 4}, {3, 4}});
    const struct {
        bool firstGood, loadFirst, loadSecond;
        bool haveFirst, haveSecond;
    } cases[] = {
        {true, true, true, true, false},  {false, true, true, false, true}, {false, true, false, false, false},
        {true, false, true, false, true}, {true, false, false, false, false},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> disk(512 * 10);  // copies start at sector 10
        const auto& first = c.firstGood ? good : bad;
        disk.insert(disk.end(), first.begin(), first.end());
        disk.insert(disk.end(), good.begin(), good.end());
        CMemoryStorageDevice dev(disk);
        auto t = CreateFATTable(&dev, 10, 2, 256, c.loadFirst, c.loadSecond);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->GetFirst() != nullptr, c.haveFirst);
        EXPECT_EQ(t->GetSecond() != nullptr, c.haveSecond);
        EXPECT_EQ(t->GetEntry(2), (c.haveFirst || c.haveSecond) ? 3u : 0u);
        if (t->GetSecond()) {
            EXPECT_EQ(t->GetSecond()->GetStartSector(), 266u);
        }
    }
    EXPECT_EQ(CreateRealFATTable(nullptr, 5, 0, 12), nullptr);
}

TEST(FatTable, PaddedFat12CopyOfMkfsLoadsItsChains) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy");
    // On 16 MiB mkfs.fat pads each FAT12 copy to align the clusters.
    qvtest::VolumeRecipe recipe{16u << 20, {"mkfs.fat", "-F", "12"}};
    recipe.fillName = "fat12 16 MiB: one 5000-byte file";
    recipe.fill = [](const fs::path& image, const fs::path& work) -> std::string {
        qvtest::WriteFileBytes(work / "file", std::vector<std::uint8_t>(5000, 0x5A));
        return qvtest::RunTool({"mcopy", "-i", image.string(), (work / "file").string(), "::/FILE.BIN"}).Ok()
                   ? std::string()
                   : "mcopy failed";
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    const std::vector<std::uint8_t> img = qvtest::ReadFileBytes(made.path);
    CFATDBR dbr(platform::Bytes(img.data(), 512), 512);
    ASSERT_EQ(dbr.GetFATType(), kFat12);
    ASSERT_GT(dbr.GetSectorsPerFAT(), 12u);

    CMemoryStorageDevice dev(img);
    auto table = CreateFATTable(&dev, dbr.GetReservedSectorCount(), kFat12, dbr.GetSectorsPerFAT(), true, false);
    ASSERT_TRUE(table->GetFirst());
    // The only file starts at the first data cluster; its chain has one link
    // per cluster and ends.
    const std::uint32_t clusterBytes = dbr.GetSectorsPerCluster() * 512;
    std::uint32_t links = 1, cluster = 2;
    for (std::uint32_t next = table->GetEntry(cluster); next >= 2 && next < kFatEntryBad; next = table->GetEntry(cluster)) {
        EXPECT_EQ(next, cluster + 1);
        cluster = next;
        if (++links > 100) break;
    }
    EXPECT_EQ(links, (5000 + clusterBytes - 1) / clusterBytes);
    EXPECT_GE(table->GetEntry(cluster), kFatEntryEnd);
}

TEST(FatTable, MkfsVolumesLoadAndCorruptionIsRefused) {
    for (const FatImageSpec& spec : kMkfsSpecs) {
        const auto& img = MkfsImage(spec.fatBits);
        if (img.empty()) GTEST_SKIP() << "mkfs.fat or mtools missing";
        CFATDBR dbr(platform::Bytes(img.data(), 512), 512);
        ASSERT_TRUE(dbr.IsFAT());
        const std::uint64_t firstFat = dbr.GetReservedSectorCount();
        const std::uint32_t fatSectors = dbr.GetSectorsPerFAT();

        CMemoryStorageDevice dev(img);
        auto table = CreateFATTable(&dev, firstFat, dbr.GetFATType(), fatSectors, true, true);
        ASSERT_TRUE(table->GetFirst()) << "FAT" << spec.fatBits;
        // The 5000-byte files need several clusters: their chains end.
        bool sawChain = false;
        for (std::uint32_t c = 2; c < 40; ++c) {
            std::uint32_t v = table->GetEntry(c);
            if (v >= 2 && v < 0x0FFFFFF7) sawChain = true;
        }
        EXPECT_TRUE(sawChain) << "FAT" << spec.fatBits;
        if (spec.fatBits == 12) continue;  // FAT12 copies are judged by their media bytes alone

        // Point a free cluster at a cluster that already has a predecessor:
        // two chains join (a cross-link) in the first copy only.
        const unsigned width = spec.fatBits == 32 ? 4 : 2;
        const std::size_t fatByte = firstFat * 512;
        auto raw = [&](std::uint32_t c) {
            std::uint32_t v = 0;
            for (unsigned k = 0; k < width; ++k) v |= std::uint32_t{img[fatByte + c * width + k]} << (8 * k);
            return v;
        };
        std::uint32_t target = 0, freeCluster = 0;
        for (std::uint32_t c = 2; c < 200; ++c) {
            std::uint32_t v = raw(c);
            if (!target && v >= 3 && v < 0xFFF0) target = v;
            if (!freeCluster && v == 0 && c > 2) freeCluster = c;
        }
        ASSERT_NE(target, 0u);
        ASSERT_NE(freeCluster, 0u);
        auto crossed = img;
        PutLE(crossed, fatByte + freeCluster * width, target, width);
        CMemoryStorageDevice crossedDev(crossed);
        EXPECT_EQ(CreateRealFATTable(&crossedDev, dbr.GetFATType(), firstFat, fatSectors), nullptr)
            << "cross-link, FAT" << spec.fatBits;
        auto fallback = CreateFATTable(&crossedDev, firstFat, dbr.GetFATType(), fatSectors, true, true);
        EXPECT_FALSE(fallback->GetFirst());
        EXPECT_TRUE(fallback->GetSecond()) << "the untouched second copy, FAT" << spec.fatBits;

        // The last cluster of that chain points back at its first: a loop.
        auto looped = img;
        std::uint32_t head = 2;
        while (raw(head) != target) ++head;
        std::uint32_t last = target;
        while (raw(last) >= 2 && raw(last) < 0xFFF0) last = raw(last);
        PutLE(looped, fatByte + last * width, head, width);
        CMemoryStorageDevice loopedDev(looped);
        EXPECT_EQ(CreateRealFATTable(&loopedDev, dbr.GetFATType(), firstFat, fatSectors), nullptr)
            << "loop, FAT" << spec.fatBits;
    }
}

TEST(FatTable, SectorsThatDoNotReadAreTakenFromTheOtherCopyOrAnsweredAsUnread) {
    // FAT32 copies of 256 sectors at sector 10 and 266: cluster 2 ends at
    // once (sector 0 of the copy), clusters 640..643 chain (sector 5).
    const std::map<std::uint32_t, std::uint32_t> entries = {
        {2, 0x0FFFFFFF}, {640, 641}, {641, 642}, {642, 643}, {643, 0x0FFFFFFF}};
    const auto copy = FatBytes(4, 256, entries);
    struct Case {
        const char* name;
        std::vector<std::int64_t> badFirst, badSecond;  // sectors of each copy that do not read
        bool loadSecond, mend;
        bool chainReads;  // clusters 640..643 answer their links
        bool startReads;  // cluster 2 answers its end
    };
    const Case cases[] = {
        {"first copy whole", {}, {}, false, true, true, true},
        {"a chain's sector bad in the first copy, the second reads", {5}, {}, false, true, true, true},
        {"the same without a second copy to take it from", {5}, {}, false, false, false, true},
        {"the chain's sector bad in both copies", {5}, {5}, false, true, false, true},
        {"the media sector bad in the first copy, the second reads", {0}, {}, false, true, true, true},
        {"the media sector bad in both copies", {0}, {0}, true, true, false, false},
        {"the media sector bad in the first, the second asked for", {0}, {}, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> disk(512 * 10);
        disk.insert(disk.end(), copy.begin(), copy.end());
        disk.insert(disk.end(), copy.begin(), copy.end());
        storage_test::ZeroFillingDevice dev(disk);
        for (const std::int64_t s : c.badFirst) dev.SetBad(10 + s);
        for (const std::int64_t s : c.badSecond) dev.SetBad(266 + s);
        auto t = CreateFATTable(&dev, 10, 2, 256, true, c.loadSecond, c.mend);
        ASSERT_TRUE(t);
        for (std::uint32_t k = 640; k <= 643; ++k) {
            EXPECT_EQ(t->GetEntry(k), c.chainReads ? entries.at(k) : 0u) << k;
            EXPECT_EQ(t->IsEntryUnread(k), !c.chainReads) << k;
        }
        EXPECT_EQ(t->GetEntry(2), c.startReads ? 0x0FFFFFFFu : 0u);
        EXPECT_EQ(t->IsEntryUnread(2), !c.startReads);
        // Entries of sectors that read are known whatever else failed.
        if (c.startReads) {
            EXPECT_FALSE(t->IsEntryUnread(3));
        }
    }
}

TEST(FatTable, AFat12EntryAcrossTwoSectorsIsUnreadWhenEitherDoesNotRead) {
    // Entry 341 of a FAT12 copy takes the last byte of sector 0 and the first
    // of sector 1.
    std::vector<std::uint8_t> copy(12 * 512, 0);
    copy[0] = 0xF8;
    copy[1] = copy[2] = 0xFF;
    const auto put12 = [&](std::uint32_t cluster, std::uint32_t value) {
        const std::size_t at = std::size_t{cluster} * 3 / 2;
        std::uint32_t word = copy[at] | (std::uint32_t{copy[at + 1]} << 8);
        word = (cluster & 1) ? ((word & 0x000F) | (value << 4)) : ((word & 0xF000) | value);
        copy[at] = static_cast<std::uint8_t>(word);
        copy[at + 1] = static_cast<std::uint8_t>(word >> 8);
    };
    put12(341, 342);
    put12(342, 0xFFF);
    for (const std::int64_t bad : {0, 1}) {
        SCOPED_TRACE(bad);
        std::vector<std::uint8_t> disk(copy);
        disk.insert(disk.end(), copy.begin(), copy.end());
        storage_test::ZeroFillingDevice dev(disk);
        dev.SetBad(1);
        if (bad == 0) dev.SetBad(12 + 1);  // and in the second copy: no copy reads it
        auto t = CreateFATTable(&dev, 0, 0, 12, true, false, true);
        ASSERT_TRUE(t->GetFirst());
        EXPECT_EQ(t->IsEntryUnread(341), bad == 0);
        EXPECT_EQ(t->GetEntry(341), bad == 0 ? 0u : 342u);
        EXPECT_FALSE(t->IsEntryUnread(340));
    }
}

namespace {

// A copy of `type` (0/1/2) and `sectors` sectors whose entry 0 carries
// `media`, entry 1 an end marker, and the entries given.
std::vector<std::uint8_t> CopyWithMedia(int type, std::uint32_t sectors, std::uint8_t media,
                                        const std::map<std::uint32_t, std::uint32_t>& entries) {
    std::vector<std::uint8_t> b(std::size_t{sectors} * 512, 0);
    const auto put12 = [&b](std::uint32_t i, std::uint32_t v) {
        const std::size_t at = std::size_t{i} * 3 / 2;
        const std::uint32_t word = b[at] | (b[at + 1] << 8);
        const std::uint32_t mixed = (i & 1) ? ((word & 0x000F) | (v << 4)) : ((word & 0xF000) | v);
        PutLE(b, at, mixed, 2);
    };
    if (type == 0) {
        put12(0, 0xF00u | media);
        put12(1, 0xFFF);
        for (auto [i, v] : entries) put12(i, v);
        return b;
    }
    const int width = type == 1 ? 2 : 4;
    PutLE(b, 0, (type == 1 ? 0xFF00u : 0x0FFFFF00u) | media, width);
    PutLE(b, std::size_t(width), type == 1 ? 0xFFFFu : 0x0FFFFFFFu, width);
    for (auto [i, v] : entries) PutLE(b, std::size_t{i} * width, v, width);
    return b;
}

}  // namespace

TEST(FatTable, MediaStartsOfEveryMediaByte) {
    const std::vector<std::uint8_t> fat32F0 = {0xF0, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F};
    const std::vector<std::uint8_t> fat16FA = {0xFA, 0xFF, 0xFF, 0xFF};
    const std::vector<std::uint8_t> fat12F9 = {0xF9, 0xFF, 0xFF};
    const std::vector<std::uint8_t> notMedia = {0xF5, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(IsFAT32MediaStart(fat32F0, std::uint8_t{0xF0}));
    EXPECT_TRUE(IsFAT32MediaStart(fat32F0, kAnyFatMedia));
    EXPECT_FALSE(IsFAT32MediaStart(fat32F0, std::uint8_t{0xF8}));
    EXPECT_FALSE(IsFAT32MediaStart(fat32F0));  // no boot sector says: a fixed disk's
    EXPECT_TRUE(IsFAT16MediaStart(fat16FA, std::uint8_t{0xFA}));
    EXPECT_TRUE(IsFAT16MediaStart(fat16FA, kAnyFatMedia));
    EXPECT_FALSE(IsFAT16MediaStart(fat16FA, std::uint8_t{0xF0}));
    EXPECT_TRUE(IsFAT12MediaStart(fat12F9, std::uint8_t{0xF9}));
    EXPECT_FALSE(IsFAT12MediaStart(fat12F9, std::uint8_t{0xF8}));
    // F1..F7 is no media byte a FAT volume carries.
    EXPECT_FALSE(IsFAT16MediaStart(notMedia, kAnyFatMedia));
    EXPECT_FALSE(IsFAT12MediaStart(notMedia));
    std::int32_t type = 77;
    EXPECT_TRUE(DetectFATStart(fat32F0, 512, &type, kAnyFatMedia));
    EXPECT_EQ(type, 2);
    // A volume left dirty clears entry 1's clean shut-down and no-error bits.
    const std::vector<std::uint8_t> fat32Dirty = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x03};
    const std::vector<std::uint8_t> fat16Dirty = {0xF8, 0xFF, 0xFF, 0x3F};
    EXPECT_TRUE(IsFAT32MediaStart(fat32Dirty));
    EXPECT_TRUE(IsFAT16MediaStart(fat16Dirty));
    EXPECT_TRUE(DetectFATStart(fat16Dirty, 512, &type));
    EXPECT_EQ(type, 1);
    // Below those bits entry 1 is still an end of chain.
    EXPECT_FALSE(IsFAT32MediaStart(std::vector<std::uint8_t>{0xF8, 0xFF, 0xFF, 0x0F, 0xF7, 0xFF, 0xFF, 0x0F}));
    EXPECT_FALSE(IsFAT16MediaStart(std::vector<std::uint8_t>{0xF8, 0xFF, 0xFF, 0x1F}));
}

// Each copy of every width carries a media byte; the boot sector's decides
// which copy answers: the first that carries it, else (the boot sector and
// its tables disagree) the first plausible one, never none.
TEST(FatTable, CopiesAreCheckedAgainstTheBootSectorsMediaByte) {
    enum Answer { kFirst, kSecond, kNone };
    const struct {
        std::uint8_t boot, first, second;
        Answer answer;
    } cases[] = {
        {0xF0, 0xF0, 0xF0, kFirst}, {0xFA, 0xFA, 0xFA, kFirst}, {0xF9, 0xF9, 0xF9, kFirst},
        {0xFF, 0xFF, 0xFF, kFirst}, {0xF8, 0xF8, 0xF8, kFirst},
        {0xF0, 0xF8, 0xF0, kSecond},  // the first copy does not carry the boot sector's byte
        {0xF8, 0xF0, 0xF8, kSecond},
        {0xF0, 0xF8, 0xF8, kFirst},   // neither does: the tables agree with each other
        {0xF8, 0xF9, 0xFA, kFirst},
        {0xF0, 0xF5, 0xF0, kSecond},  // F5 is no media byte
        {0xF0, 0xF5, 0xF6, kNone},
        {0x00, 0xF0, 0xF8, kFirst},   // a boot sector without a media byte asks none
    };
    const struct {
        int type;
        std::uint32_t sectors;
    } widths[] = {{0, 1}, {1, 12}, {2, 256}};
    for (const auto& w : widths)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << w.type << " boot " << std::hex << int(c.boot) << " copies "
                                            << int(c.first) << " " << int(c.second));
            const std::uint32_t end = w.type == 0 ? 0xFFF : w.type == 1 ? 0xFFFF : 0x0FFFFFFF;
            std::vector<std::uint8_t> disk(512 * 10);  // copies start at sector 10
            const auto first = CopyWithMedia(w.type, w.sectors, c.first, {{2, 3}, {3, end}});
            const auto second = CopyWithMedia(w.type, w.sectors, c.second, {{2, 4}, {4, end}});
            disk.insert(disk.end(), first.begin(), first.end());
            disk.insert(disk.end(), second.begin(), second.end());
            CMemoryStorageDevice dev(disk);
            auto t = CreateFATTable(&dev, 10, w.type, w.sectors, true, true, true, MediaOfBootSector(c.boot));
            ASSERT_TRUE(t);
            EXPECT_EQ(t->GetEntry(2), c.answer == kFirst ? 3u : c.answer == kSecond ? 4u : 0u);
        }
}

// Entry 1 holds only the shut-down and error flags and an end mark: whatever
// it holds, a copy whose chains hold answers. A copy of nothing but end marks
// (ones written over it) shows no chain and answers nothing.
TEST(FatTable, EntryOneNeverMakesACopyUnusable) {
    const struct {
        int type;
        std::uint32_t sectors, ones, flag;
    } widths[] = {{0, 1, 0xFFF, 0x800}, {1, 12, 0xFFFF, 0x8000}, {2, 256, 0x0FFFFFFF, 0x08000000}};
    for (const auto& w : widths) {
        for (const std::uint32_t entryOne : {0u, w.flag, w.ones & ~w.flag, w.ones & ~(w.flag >> 1), w.ones}) {
            SCOPED_TRACE(testing::Message() << "type " << w.type << " entry 1 " << std::hex << entryOne);
            std::vector<std::uint8_t> disk(512 * 2);
            const auto copy = CopyWithMedia(w.type, w.sectors, 0xF8, {{1, entryOne}, {2, 3}, {3, w.ones}});
            for (int i = 0; i < 2; ++i) disk.insert(disk.end(), copy.begin(), copy.end());
            CMemoryStorageDevice dev(disk);
            EXPECT_TRUE(IsFatEntryZero(copy, w.type, std::uint8_t{0xF8}));
            auto t = CreateFATTable(&dev, 2, w.type, w.sectors, true, true, true, MediaOfBootSector(0xF8));
            ASSERT_TRUE(t);
            EXPECT_TRUE(t->GetFirst());
            EXPECT_EQ(t->GetEntry(2), 3u);
        }
        if (w.type == 0) continue;  // a FAT12 copy is judged by entry 0 alone
        SCOPED_TRACE(testing::Message() << "type " << w.type << " all ones");
        std::vector<std::uint8_t> disk(512 * 2, 0);
        disk.resize(disk.size() + std::size_t{w.sectors} * 512 * 2, 0xFF);
        CMemoryStorageDevice dev(disk);
        auto t = CreateFATTable(&dev, 2, w.type, w.sectors, true, true, true, kAnyFatMedia);
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->GetFirst());
        EXPECT_FALSE(t->GetSecond());
    }
}
