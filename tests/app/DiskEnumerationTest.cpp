// Disk and partition enumeration: lost partitions from gaps, their numbering
// across disks and refreshes, size texts, and an enumeration over disk images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/ResourceManager.h"
#include "app/enum/EnumCollectPartition.h"
#include "app/enum/PartitionGaps.h"
#include "app/enum/SizeTexts.h"
#include "carving/RegisterFileSystems.h"
#include "platform/os/BlockDeviceCatalogue.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/FileSystemSearches.h"
#include "storage/CDiskDevice.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

// 1 MiB of 512-byte sectors.
constexpr std::int64_t kMin = kLostPartitionMinGapBytes / 512;

// A disk index no catalogue serves: the device never opens, which these tests
// do not need (only its identity and number).
std::shared_ptr<CDiskDevice> UnopenedDisk() { return std::make_shared<CDiskDevice>(30); }

PartitionEntry Row(std::vector<PartitionExtent> extents, int kind = 0) {
    PartitionEntry row;
    row.entryKind = kind;
    row.extents = std::move(extents);
    return row;
}

// An MBR disk image: primary partitions (first sector, count) and a marker
// text written at chosen sectors.
void WriteMbrImage(const std::filesystem::path& file, std::int64_t sectors,
                   const std::vector<std::pair<std::uint32_t, std::uint32_t>>& partitions,
                   const std::vector<std::pair<std::int64_t, std::string>>& markers = {}) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    std::vector<unsigned char> mbr(512, 0);
    for (size_t i = 0; i < partitions.size(); ++i) {
        unsigned char* e = &mbr[446 + 16 * i];
        e[4] = 0x83;
        for (int b = 0; b < 4; ++b) {
            e[8 + b] = static_cast<unsigned char>(partitions[i].first >> (8 * b));
            e[12 + b] = static_cast<unsigned char>(partitions[i].second >> (8 * b));
        }
        e[1] = e[2] = e[3] = e[5] = e[6] = e[7] = 0xFE;  // CHS fields past the limit
    }
    if (!partitions.empty()) {
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
    }
    out.write(reinterpret_cast<const char*>(mbr.data()), 512);
    for (const auto& [sector, text] : markers) {
        out.seekp(sector * 512);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    out.close();
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(sectors) * 512);
}

// Points the disk catalogue at image files for the life of the object.
std::string ReadSectorText(IStorageDevice& device, std::int64_t sector, size_t length) {
    std::vector<char> buffer(device.GetSectorSize());
    if (device.ReadSectors(buffer.data(), sector, 1) == 0) return "<read failed>";
    return std::string(buffer.data(), length);
}

// Every stretch of at least 1 MiB without a partition is offered; the one
// before the first partition (table and alignment) only past 1 MiB; a disk
// without any partition whole, however small.
// One enumeration of the disks the catalogue serves, started at once; it
// reports two texts at its very end.
struct OneEnumeration {
    std::mutex m;
    std::condition_variable cv;
    int reports = 0;
    EnumCollectPartition enumerator{Options()};

    OneEnumeration() { enumerator.StartEnumThread(); }
    EnumerationOptions Options() {
        EnumerationOptions options;
        options.reportUsage = [this](int, const std::string&) {
            std::lock_guard lock(m);
            ++reports;
            cv.notify_all();
        };
        return options;
    }
    bool Ended() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return reports >= 2; });
    }
};

}  // namespace

TEST(PartitionGaps, StretchesOfAtLeastOneMebibyteBecomeLostPartitions) {
    const std::int64_t first = 2048, size = 100000, after = first + size;
    struct Case {
        const char* what;
        DiskPartitionMap map;
        std::int64_t diskSectors, sectorSize;
        std::vector<SectorRange> expected;
    } cases[] = {
        {"gap between two partitions; the aligned start and the end have none",
         {{first, size}, {after + kMin + 5000, 1000000 - (after + kMin + 5000)}},
         1000000,
         512,
         {{after, kMin + 5000}}},
        {"gap of exactly 1 MiB", {{first, size}, {after + kMin, 1000}}, after + kMin + 1000, 512, {{after, kMin}}},
        {"gap one sector short of 1 MiB", {{first, size}, {after + kMin - 1, 1000}}, after + kMin + 999, 512, {}},
        {"free space at the end of 1 MiB", {{first, size}}, after + kMin, 512, {{after, kMin}}},
        {"end one sector short", {{first, size}}, after + kMin - 1, 512, {}},
        {"the start past the usual alignment", {{first + 1, size}}, first + 1 + size, 512, {{0, first + 1}}},
        {"1 MiB in 4096-byte sectors", {{256, size}, {256 + size + 256, 10}}, 256 + size + 266, 4096, {{256 + size, 256}}},
        {"no partition: the whole disk", {}, 300000, 512, {{0, 300000}}},
        {"no partition on a 32 MiB card", {}, 65536, 512, {{0, 65536}}},
        {"no partition on a disk below 1 MiB", {}, 100, 512, {{0, 100}}},
        {"overlapping extents add nothing", {{first, 500000}, {first + 1000, 1000}}, first + 500000, 512, {}},
        {"an extent nested in an earlier one does not pull the end back",
         {{first, 500000}, {first + 1000, 1000}, {first + 500000 + kMin + 1, 10}},
         first + 500000 + kMin + 11,
         512,
         {{first + 500000, kMin + 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindPartitionGaps(c.map, c.diskSectors, c.sectorSize), c.expected) << c.what;
}

TEST(PartitionGaps, MapTakesEachRowsExtentsOnOneDiskWithItsSizeText) {
    auto disk0 = UnopenedDisk(), disk1 = UnopenedDisk();
    const std::vector<PartitionEntry> rows = {
        Row({{2048, 2048000, disk0}}),
        Row({{4096000, 1000, disk1}, {4100000, 2048, disk0}, {0, 0, disk0}, {9000000, 5, disk0}}),
        Row({{6000000, 4096, disk0}}, 1),  // a row of a saved image set: not this disk's
        Row({{2048, 4096, disk0}}),        // same first sector replaces the earlier extent
    };
    std::string text;
    const DiskPartitionMap map = BuildDiskPartitionMap(rows, disk0.get(), 0, 512, &text);
    EXPECT_EQ(map, (DiskPartitionMap{{2048, 4096}, {4100000, 2048}}));
    EXPECT_EQ(text, "Disk[0]:partition:[0]size[1000]M;Disk[0]:partition:[1]size[1]M;Disk[0]:partition:[3]size[2]M;");
}

// Each disk numbers its own lost partitions from 1: a row keeps its name
// whatever other disks there are.
TEST(PartitionGaps, LostPartitionsAreNumberedOnEachDiskOfItsOwn) {
    auto disk0 = UnopenedDisk(), disk1 = UnopenedDisk();
    std::vector<PartitionEntry> lost;
    AddLostPartitions(disk0, {{10, 300000}, {400000, 300000}}, lost);
    AddLostPartitions(disk1, {{0, 500000}}, lost);
    ASSERT_EQ(lost.size(), 3u);
    const std::string desc = LoadLangString("LostDesc");
    ASSERT_FALSE(desc.empty());
    const int numbers[] = {1, 2, 1};
    for (size_t i = 0; i < lost.size(); ++i) {
        EXPECT_EQ(lost[i].label, desc + "-" + std::to_string(numbers[i]));
        EXPECT_EQ(lost[i].fileSystemType, FsType::kUnallocated) << "what a gap holds is not known";
        EXPECT_FALSE(lost[i].IsMounted());
        ASSERT_EQ(lost[i].extents.size(), 1u);
        ASSERT_NE(lost[i].device, nullptr);
        EXPECT_EQ(lost[i].device->GetSectorCount(), lost[i].extents[0].sectorCount);
    }
    EXPECT_EQ(lost[2].extents[0].disk, disk1);
    EXPECT_EQ(lost[1].extents[0].firstSector, 400000);
}

TEST(SizeTexts, GigabytesOnlyAboveOneGibibyte) {
    const std::string freeOf = LoadLangString("FreeOf");
    ASSERT_FALSE(freeOf.empty());
    struct Case {
        std::uint64_t total, free;
        int result;
        std::string text;
        float used;
    } cases[] = {
        {2147483648ull, 536870912ull, 0, "0.50 GB " + freeOf + " 2.00 GB", 75.0f},
        {1073741824ull, 536870912ull, 0, "512.00 MB " + freeOf + " 1024.00 MB", 50.0f},
        {1073741825ull, 0, 0, "0.00 GB " + freeOf + " 1.00 GB", 100.0f},
        {101, 101, 0, "0.00 MB " + freeOf + " 0.00 MB", 0.0f},
        {100, 0, -1, "<untouched>", -1.0f},
    };
    for (const Case& c : cases) {
        std::string text = "<untouched>";
        float used = -1.0f;
        const VolumeSpaceQuery query = [&](const std::string& path) {
            EXPECT_EQ(path, "/media/stick");
            return std::optional<VolumeSpace>(VolumeSpace{c.total, c.free});
        };
        EXPECT_EQ(FormatDriveFreeSpace("/media/stick", &text, &used, query), c.result) << c.total;
        EXPECT_EQ(text, c.text);
        EXPECT_FLOAT_EQ(used, c.used);
        std::uint64_t freeBytes = 7;
        EXPECT_EQ(GetDriveFreeBytes("/media/stick", &freeBytes, query), c.result);
        EXPECT_EQ(freeBytes, c.result == 0 ? c.free : 7u);
    }
    const VolumeSpaceQuery failing = [](const std::string&) { return std::optional<VolumeSpace>(); };
    EXPECT_EQ(FormatDriveFreeSpace("/nowhere", nullptr, nullptr, failing), -1);
    // The real query on a real folder gives figures.
    EXPECT_TRUE(QueryVolumeSpace(std::filesystem::temp_directory_path().string()).has_value());
    EXPECT_FALSE(QueryVolumeSpace("/no/such/folder/at/all").has_value());
}

TEST(SizeTexts, PartitionTextUsesTheMountedVolumeOrTheExtentSizes) {
    qvtest::TempDir dir("sizes");
    WriteMbrImage(dir.path() / "disk.img", 4096, {});
    qvtest::ScopedEnv images(platform::kDiskImagesVariable, (dir.path() / "disk.img").string() + "@4096");
    auto disk = std::make_shared<CDiskDevice>(0);
    ASSERT_EQ(disk->GetSectorSize(), 4096u);
    const std::vector<PartitionExtent> extents = {{256, 262144, disk}, {524288, 262144, disk}, {0, 0, disk}};
    const std::string freeOf = LoadLangString("FreeOf");
    std::string text;
    float used = -1.0f;
    const VolumeLookup none = [](int, std::int64_t) { return std::optional<VolumeExtentInfo>(); };
    FormatPartitionFreeSpace(extents, none, &text, &used);
    EXPECT_EQ(text, "2.00 GB");
    EXPECT_EQ(used, -1.0f) << "no share without a volume";
    const VolumeLookup second = [&](int number, std::int64_t first) {
        EXPECT_EQ(number, disk->GetDiskNumber());
        return first == 524288 ? std::optional<VolumeExtentInfo>(VolumeExtentInfo{number, first, 4294967296ull,
                                                                                    1073741824ull})
                                : std::nullopt;
    };
    FormatPartitionFreeSpace(extents, second, &text, &used);
    EXPECT_EQ(text, "1.00 GB " + freeOf + " 4.00 GB");
    EXPECT_FLOAT_EQ(used, 75.0f);
}

TEST(EnumCollectPartition, ImagesGiveTheirPartitionsAndLostPartitionsRenumberedAtEachRefresh) {
    RegisterFileSystems();
    qvtest::TempDir dir("enum");
    // Disk 0: partitions at 2048 (100000 sectors) and after a gap of 300000
    // sectors to the end. Disk 1: no table, 250000 sectors.
    const std::int64_t gapStart = 2048 + 100000, gapLength = 300000, secondStart = gapStart + gapLength;
    const std::int64_t disk0Sectors = secondStart + 150000;
    WriteMbrImage(dir.path() / "two.img", disk0Sectors,
                  {{2048, 100000}, {static_cast<std::uint32_t>(secondStart), 150000}}, {{gapStart, "GAPSTART"}});
    WriteMbrImage(dir.path() / "blank.img", 250000, {}, {{0 + 1, "BLANK"}});
    qvtest::ScopedEnv images(platform::kDiskImagesVariable, (dir.path() / "two.img").string() + ":" + (dir.path() / "blank.img").string());

    std::vector<std::pair<int, std::string>> reports;
    std::mutex reportsMutex;
    std::condition_variable reported;
    EnumerationOptions options;
    options.reportUsage = [&](int code, const std::string& text) {
        std::lock_guard lock(reportsMutex);
        reports.emplace_back(code, text);
        reported.notify_all();
    };
    // Each enumeration reports two texts at its very end.
    const auto waitForReports = [&](size_t count) {
        std::unique_lock lock(reportsMutex);
        return reported.wait_for(lock, std::chrono::seconds(30), [&] { return reports.size() >= count; });
    };
    EnumCollectPartition enumerator(options);
    EXPECT_EQ(enumerator.IsEnumerationDone(), 0);
    enumerator.StartEnumThread();
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(enumerator.IsEnumerationDone(), 1);

    ASSERT_EQ(enumerator.GetDiskList().size(), 2u);
    const auto rows = enumerator.GetPartitionList();
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::int64_t> starts;
    for (const auto& row : rows) starts.push_back(row.extents.at(0).firstSector);
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<std::int64_t>{2048, secondStart}));

    const auto lost = enumerator.GetLostPartitionList();
    ASSERT_EQ(lost.size(), 2u);
    const std::string desc = LoadLangString("LostDesc"), whole = LoadLangString("WholeDiskDesc");
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(lost[0].label, desc + "-1");
    EXPECT_EQ(lost[0].extents[0].firstSector, gapStart);
    EXPECT_EQ(lost[0].extents[0].sectorCount, gapLength);
    EXPECT_EQ(ReadSectorText(*lost[0].device, 0, 8), "GAPSTART") << "the device starts at the gap";
    // Each row names its disk as the disk's partitions do.
    EXPECT_FALSE(lost[0].diskText.empty());
    EXPECT_EQ(lost[0].diskText, rows[0].diskText);
    EXPECT_FALSE(lost[1].diskText.empty());
    EXPECT_NE(lost[1].diskText, lost[0].diskText);
    // A disk without any partition is no lost partition: it is the whole disk.
    EXPECT_EQ(lost[1].label, whole);
    EXPECT_TRUE(CoversWholeDisk(lost[1]));
    EXPECT_FALSE(CoversWholeDisk(lost[0]));
    EXPECT_EQ(lost[1].extents[0].firstSector, 0);
    EXPECT_EQ(lost[1].extents[0].sectorCount, 250000);
    EXPECT_EQ(ReadSectorText(*lost[1].device, 1, 5), "BLANK");
    EXPECT_EQ(IsPartitionDeviceReady(&lost[0]), 1);
    EXPECT_EQ(IsPartitionDeviceReady(nullptr), 0);

    EXPECT_EQ(enumerator.DiskSizesText(), "Disk[0]:size[" + std::to_string(disk0Sectors * 512 / 1048576) +
                                              "]M;Disk[1]:size[122]M;");
    {
        std::lock_guard lock(reportsMutex);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0], std::make_pair(kUsageDiskSizes, enumerator.DiskSizesText()));
        EXPECT_EQ(reports[1], std::make_pair(kUsagePartitionSizes, enumerator.PartitionSizesText()));
    }

    // A refresh while a scan still holds a lost partition: numbering starts
    // again at 1, nothing is listed twice, and the held device still reads.
    const PartitionEntry held = lost[0];
    enumerator.StartEnumThread();
    enumerator.StartEnumThread();
    ASSERT_TRUE(waitForReports(6));
    const auto again = enumerator.GetLostPartitionList();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].label, desc + "-1");
    EXPECT_EQ(again[1].label, whole);
    EXPECT_EQ(enumerator.GetPartitionList().size(), 2u);
    EXPECT_NE(again[0].device, held.device) << "a refresh makes new devices";
    EXPECT_EQ(ReadSectorText(*held.device, 0, 8), "GAPSTART");
    EXPECT_TRUE(enumerator.GetVolumeList().empty()) << "images are never mounted";
}

// Lost partitions keep their names when a disk before theirs goes.
TEST(EnumCollectPartition, LostRowsKeepTheirNamesWhenAnotherDiskGoes) {
    RegisterFileSystems();
    qvtest::TempDir dir("enum");
    const std::int64_t gap = 300000;
    // Each disk: a partition, a gap, a partition, a gap, a partition.
    const auto write = [&](const char* name) {
        const std::uint32_t a = 2048, b = a + 100000 + gap, c = b + 100000 + gap;
        WriteMbrImage(dir.path() / name, c + 100000, {{a, 100000}, {b, 100000}, {c, 100000}});
        return (dir.path() / name).string();
    };
    const std::string first = write("first.img"), second = write("second.img");
    const auto labelsOf = [](const std::string& images) {
        qvtest::ScopedEnv env(platform::kDiskImagesVariable, images);
        OneEnumeration run;
        EXPECT_TRUE(run.Ended());
        std::vector<std::pair<std::string, std::int64_t>> labels;
        for (const PartitionEntry& row : run.enumerator.GetLostPartitionList())
            labels.emplace_back(row.label, row.extents.at(0).firstSector);
        return labels;
    };
    const auto both = labelsOf(first + ":" + second);
    ASSERT_EQ(both.size(), 4u);
    const auto alone = labelsOf(second);
    ASSERT_EQ(alone.size(), 2u);
    const std::string desc = LoadLangString("LostDesc");
    EXPECT_EQ(alone[0].first, desc + "-1");
    EXPECT_EQ(alone[1].first, desc + "-2");
    EXPECT_EQ(std::vector(both.begin() + 2, both.end()), alone) << "the second disk's rows read as before";
}

// A 32 MiB card whose first sector was wiped or holds garbage: no table,
// no volume, and the whole card is offered for a deep scan.
TEST(EnumCollectPartition, ASmallCardWithoutATableIsOfferedWhole) {
    RegisterFileSystems();
    qvtest::TempDir dir("enum");
    const std::int64_t sectors = (32 << 20) / 512;
    WriteMbrImage(dir.path() / "card.img", sectors, {}, {{0, std::string(446, '\xA7')}, {9, "CARDDATA"}});
    qvtest::ScopedEnv images(platform::kDiskImagesVariable, (dir.path() / "card.img").string());
    OneEnumeration run;
    ASSERT_TRUE(run.Ended());
    EnumCollectPartition& enumerator = run.enumerator;
    EXPECT_TRUE(enumerator.GetPartitionList().empty());
    const auto lost = enumerator.GetLostPartitionList();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].extents.at(0).firstSector, 0);
    EXPECT_EQ(lost[0].extents.at(0).sectorCount, sectors);
    ASSERT_NE(lost[0].device, nullptr);
    EXPECT_EQ(ReadSectorText(*lost[0].device, 9, 8), "CARDDATA");
}

TEST(RegisterFileSystems, EveryQuickSearchTheScanNeedsIsRegistered) {
    RegisterFileSystems();
    RegisterFileSystems();  // a second call changes nothing
    for (FileSystemTypeCode type : {FsType::kFat12, FsType::kFat16, FsType::kFat32, FsType::kNtfs, FsType::kExFat}) {
        std::unique_ptr<IQuickFileSystemSearchController> search(CreateQuickSearch(type));
        EXPECT_NE(search, nullptr) << "file-system type " << ToStoredCode(type);
    }
    EXPECT_EQ(CreateQuickSearch(FsType::kExt2), nullptr);
}

// A stick formatted without a partition table: its volume starts at sector 0
// and fills the disk, and the table mkfs.fat writes into its boot sector
// names the volume itself. It is one partition row and no lost partition.
TEST(EnumCollectPartition, AVolumeAtSectorZeroIsListedOnce) {
    RegisterFileSystems();
    qvtest::TempDir dir("enum");
    const std::filesystem::path stick = dir.path() / "stick.img";
    ASSERT_TRUE(qvtest::MakeSparseFile(stick, 256ull << 20));
    const qvtest::ToolRun made = qvtest::RunTool({"mkfs.fat", "--mbr=y", "-F", "32", "-n", "STICK", stick.string()});
    if (!made.Ok()) GTEST_SKIP() << made.Describe();
    qvtest::ScopedEnv images(platform::kDiskImagesVariable, stick.string());
    OneEnumeration run;
    ASSERT_TRUE(run.Ended());
    EnumCollectPartition& enumerator = run.enumerator;
    const auto rows = enumerator.GetPartitionList();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fileSystemType, FsType::kFat32);
    EXPECT_EQ(rows[0].extents.at(0).firstSector, 0);
    EXPECT_TRUE(enumerator.GetLostPartitionList().empty()) << "the volume's space is no gap";
}

