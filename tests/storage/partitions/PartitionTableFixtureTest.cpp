// Partition tables written by other tools (public fixture images and tables
// that sfdisk/sgdisk write here) read as sfdisk reads them. The storage layer
// alone recognises no file system, so every partition keeps its table size.
#include "storage/CMemoryStorageDevice.h"
#include "storage/partitions/GptPartitionTypes.h"
#include "storage/partitions/PartitionTable.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Extent = std::pair<std::int64_t, std::int64_t>;

bool IsExtendedType(const std::string& t) { return t == "5" || t == "f" || t == "F"; }

// The records sfdisk's table should give: extended containers are walked, not
// listed; GPT entries of types outside the known table are left out. sfdisk's
// size already counts the inclusive last LBA.
std::vector<Extent> ExpectedFromSfdisk(const qvtest::ToolTable& t) {
    std::vector<Extent> out;
    for (const auto& p : t.partitions) {
        if (t.label == "dos") {
            if (IsExtendedType(p.type)) continue;
            out.emplace_back(p.start, p.size);
        } else if (t.label == "gpt") {
            std::string upper = p.type;
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            const auto row = FindGptPartitionType(upper);
            if (row && row->id > 1) out.emplace_back(p.start, p.size);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Extent> ReadWithOurTable(const std::vector<std::uint8_t>& bytes, std::uint32_t sectorSize) {
    CMemoryStorageDevice disk(bytes, sectorSize);
    PartitionInfoList list;
    AnalyzePartitionTable(&disk, list);
    std::vector<Extent> out;
    for (const auto& p : list) out.emplace_back(p.firstSector, p.sectorCount);
    std::sort(out.begin(), out.end());
    return out;
}

// Grows an image (with zeros) so that every partition sfdisk names lies on it:
// the small fixtures hold only their tables. Other kinds of table are not read
// as partitions at all.
void CoverPartitions(std::vector<std::uint8_t>& bytes, const qvtest::ToolTable& t, std::uint32_t sectorSize) {
    if (t.label != "dos" && t.label != "gpt") return;
    std::uint64_t end = 0;
    for (const auto& p : t.partitions) end = std::max(end, (p.start + p.size) * sectorSize);
    if (bytes.size() < end + sectorSize) bytes.resize(end + sectorSize);
}

// The first 512 bytes of every sector: the same tables with 512-byte sectors,
// which is the only size sfdisk assumes for an image file.
std::vector<std::uint8_t> TablesAs512(const std::vector<std::uint8_t>& bytes, std::uint32_t sectorSize) {
    std::vector<std::uint8_t> out(bytes.size() / sectorSize * 512);
    for (std::size_t s = 0; s < bytes.size() / sectorSize; ++s)
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(s * sectorSize), 512,
                    out.begin() + static_cast<std::ptrdiff_t>(s * 512));
    return out;
}

TEST(PartitionTableFixtures, PublicImagesReadAsSfdiskReadsThem) {
    if (qvtest::FindTool("sfdisk").empty()) GTEST_SKIP() << "sfdisk (package fdisk) is not installed";
    const fs::path root = qvtest::SharedFixtures();
    if (!fs::exists(root / "dfir_ntfs")) GTEST_SKIP() << "shared fixtures not found at " << root;
    struct Image {
        fs::path file;
        std::uint32_t sectorSize;
        bool expectsPartitions;  // guards against an oracle that silently says nothing
    };
    const std::vector<Image> images = {
        {root / "dfir_ntfs/mbr-512-p0.bin", 512, false},
        {root / "dfir_ntfs/mbr-512-p1.bin", 512, true},
        {root / "dfir_ntfs/mbr-512-p4.bin", 512, true},
        {root / "dfir_ntfs/mbr-512-p1e2.bin.gz", 512, true},
        {root / "dfir_ntfs/mbr-512-p1e2_2.bin.gz", 512, true},
        {root / "dfir_ntfs/mbr-4096-p1e0.bin.gz", 4096, true},
        {root / "dfir_ntfs/mbr-4096-p1e1.bin.gz", 4096, true},
        {root / "dfir_ntfs/gpt-512-0p.raw.gz", 512, false},
        {root / "dfir_ntfs/gpt-512-3p.raw.gz", 512, true},
        {root / "util-linux-blkid/images-pt/gpt.img.xz", 512, true},
        {root / "util-linux-blkid/images-pt/dos+bsd.img.xz", 512, true},
        {root / "util-linux-blkid/images-pt/sun.img.xz", 512, false},
    };
    qvtest::TempDir scratch;
    for (const auto& image : images) {
        SCOPED_TRACE(image.file.string());
        const fs::path unpacked = qvtest::UnpackFixture(image.file, scratch.path());
        ASSERT_FALSE(unpacked.empty());
        auto bytes = qvtest::ReadFileBytes(unpacked);
        const fs::path oracleImage = scratch.path() / "oracle.img";
        qvtest::WriteFileBytes(oracleImage, image.sectorSize == 512 ? bytes : TablesAs512(bytes, image.sectorSize));
        const auto table = qvtest::SfdiskTable(oracleImage);
        ASSERT_TRUE(table.has_value());
        CoverPartitions(bytes, *table, image.sectorSize);
        const auto expected = ExpectedFromSfdisk(*table);
        EXPECT_EQ(!expected.empty(), image.expectsPartitions);
        EXPECT_EQ(ReadWithOurTable(bytes, image.sectorSize), expected);
    }
}

// Tables that sfdisk and sgdisk write, with the odd shapes a user's disk has:
// logical drives, gaps, a GPT with foreign types.
TEST(PartitionTableFixtures, TablesWrittenByPartitioningTools) {
    const std::string sfdisk = qvtest::FindTool("sfdisk");
    const std::string sgdisk = qvtest::FindTool("sgdisk");
    if (sfdisk.empty() || sgdisk.empty()) GTEST_SKIP() << "sfdisk/sgdisk (packages fdisk, gdisk) are not installed";
    qvtest::TempDir scratch;
    const fs::path image = scratch.path() / "disk.img";

    struct Script {
        const char* name;
        bool gpt;
        std::vector<std::string> commands;  // sfdisk script, or sgdisk arguments
    };
    const std::vector<Script> scripts = {
        {"MBR with logical drives", false,
         {"label: dos\n"
          "start=2048, size=2048, type=7, bootable\n"
          "start=15000, size=1000, type=c\n"
          "start=4096, size=10000, type=f\n"
          "start=4160, size=1024, type=b\n"
          "start=6144, size=2048, type=7\n"
          "start=9000, size=100, type=83\n"}},
        {"MBR with an extended partition of type 5", false,
         {"label: dos\n"
          "start=63, size=1000, type=6\n"
          "start=2000, size=12000, type=5\n"
          "start=2063, size=1000, type=6\n"
          "start=4000, size=2000, type=83\n"}},
        {"GPT with data, system and foreign partitions", true,
         {"-n", "1:2048:+1M", "-t", "1:0700", "-n", "2:0:+512K", "-t", "2:ef00", "-n", "3:0:+1M", "-t", "3:8300", "-n",
          "4:0:+256K", "-t", "4:a503", "-n", "5:0:+512K", "-t", "5:0c01"}},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(qvtest::MakeSparseFile(image, 8ull << 20));
        if (s.gpt) {
            std::vector<std::string> words = {sgdisk};
            words.insert(words.end(), s.commands.begin(), s.commands.end());
            words.push_back(image.string());
            ASSERT_TRUE(qvtest::RunTool(words).Ok());
        } else {
            ASSERT_TRUE(qvtest::RunTool({sfdisk, "--no-reread", "--no-tell-kernel", image.string()}, {s.commands[0]}).Ok());
        }
        const auto table = qvtest::SfdiskTable(image);
        ASSERT_TRUE(table.has_value());
        const auto expected = ExpectedFromSfdisk(*table);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadWithOurTable(qvtest::ReadFileBytes(image), 512), expected);
    }
}

// GPT disks that sgdisk writes, as they are and with their primary header
// and table zeroed (the backup at the disk's end stays): a usual table and
// one of 8,200 entries. The partitions are those sfdisk lists before the damage.
TEST(PartitionTableFixtures, GptWithLargeTablesAndLostPrimaries) {
    struct Shape {
        const char* name;
        const char* arguments;
    };
    const std::vector<Shape> shapes = {
        {"8,200 entries", "-o --resize-table=8200 -n 1:0:+8M -n 2:0:+1M"},
        {"128 entries", "-o -n 1:2048:+1M -t 1:0700 -n 2:0:+2M"},
    };
    for (const auto& shape : shapes) {
        const qvtest::MadeImage& made = qvtest::Disk({16ull << 20, true, shape.arguments, {}});
        if (!made.Ok()) GTEST_SKIP() << made.skipReason;
        const auto expected = ExpectedFromSfdisk({"gpt", made.partitions});
        ASSERT_FALSE(expected.empty());
        for (const bool losePrimary : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (losePrimary ? ", primary zeroed" : ""));
            auto bytes = qvtest::ReadFileBytes(made.path);
            if (losePrimary) {
                // The header at LBA 1 and the entries behind it, up to the first partition.
                const auto firstPartition = static_cast<std::ptrdiff_t>(expected.front().first) * 512;
                std::fill(bytes.begin() + 512, bytes.begin() + firstPartition, 0);
            }
            EXPECT_EQ(ReadWithOurTable(bytes, 512), expected);
        }
    }
}

}  // namespace
