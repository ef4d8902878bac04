// `qvscan partitions` over disk images (QUARVELTON_DISK_IMAGES) that hold an
// MBR with primaries and logical drives and a GPT, with NTFS, FAT and exFAT
// volumes made by mkfs and placed with dd: every volume is listed with the
// start sfdisk gives, the type and label blkid gives, and the size its file
// system claims.
#include "tests/storage/partitions/BlkidOracle.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <tuple>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Volume {
    std::uint64_t sectors;
    std::vector<std::string> mkfs;  // the volume file is appended
};

struct Row {
    int disk;
    std::int64_t first, count;
    int type;
    std::string label;
    bool operator==(const Row&) const = default;
    bool operator<(const Row& o) const { return std::tie(disk, first, count) < std::tie(o.disk, o.first, o.count); }
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{disk " << r.disk << ", " << r.first << "+" << r.count << ", type " << r.type << ", \"" << r.label << "\"}";
}

int TypeCode(const std::map<std::string, std::string>& keys) {
    const std::string type = keys.count("ID_FS_TYPE") ? keys.at("ID_FS_TYPE") : "";
    const std::string version = keys.count("ID_FS_VERSION") ? keys.at("ID_FS_VERSION") : "";
    if (type == "ntfs") return 3;
    if (type == "exfat") return 7;
    if (version == "FAT12") return 0;
    if (version == "FAT16") return 1;
    if (version == "FAT32") return 2;
    return 9;
}

// NTFS keeps a copy of its boot sector in the sector after the size it claims.
bool BackupBootSectorAt(const fs::path& image, std::int64_t sector) {
    std::ifstream in(image, std::ios::binary);
    in.seekg(sector * 512);
    char bytes[512] = {};
    in.read(bytes, 512);
    return in.gcount() == 512 && std::string(bytes + 3, 8) == "NTFS    " && static_cast<unsigned char>(bytes[510]) == 0x55;
}

TEST(QvscanPartitions, ListsEveryVolumeAsTheToolsDescribeIt) {
#ifndef QVSCAN_PATH
    GTEST_SKIP() << "qvscan is not built";
#else
    QV_SKIP_WITHOUT_TOOLS("sfdisk", "sgdisk", "mkfs.fat", "mkfs.exfat", "mkntfs", "blkid");
    struct Disk {
        std::string name;
        bool gpt;
        std::string script;
        std::vector<Volume> volumes;  // in sfdisk's order of the non-extended partitions
    };
    const std::vector<Disk> disks = {
        {"mbr.img", false,
         "label: dos\n"
         "start=2048, size=32768, type=7\n"
         "start=34816, size=20480, type=6\n"
         "start=57344, size=160000, type=f\n"
         "start=59392, size=71680, type=b\n"
         "start=133120, size=40960, type=7\n",
         {{32768, {"mkntfs", "-F", "-Q", "-q", "-s", "512", "-L", "Windows"}},
          {20480, {"mkfs.fat", "-F", "16", "-n", "PRIMARY"}},
          {71680, {"mkfs.fat", "-F", "32", "-s", "1", "-n", "LOGICAL32"}},
          {40960, {"mkfs.exfat", "-L", "ExLogical"}}}},
        {"gpt.img", true, "-n 1:2048:+35M -t 1:0700 -n 2:0:+16M -t 2:0700 -n 3:0:+20M -t 3:0700",
         {{71680, {"mkfs.fat", "-F", "32", "-s", "1", "-n", "GPTFAT32"}},
          {32768, {"mkntfs", "-F", "-Q", "-q", "-s", "512", "-L", "Daten"}},
          {40960, {"mkfs.exfat", "-L", "GptExFat"}}}},
    };
    std::vector<Row> expected;
    std::vector<bool> ntfsRow;
    std::string imageList;
    std::vector<fs::path> images;
    for (std::size_t d = 0; d < disks.size(); ++d) {
        const Disk& disk = disks[d];
        SCOPED_TRACE(disk.name);
        qvtest::DiskRecipe recipe{128ull << 20, disk.gpt, disk.script, {}};
        for (const Volume& v : disk.volumes) recipe.volumes.push_back({v.sectors * 512, v.mkfs});
        const qvtest::MadeImage& made = qvtest::Disk(recipe);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        const std::vector<qvtest::ToolPartition>& partitions = made.partitions;
        ASSERT_EQ(partitions.size(), disk.volumes.size());
        for (std::size_t i = 0; i < partitions.size(); ++i) {
            const Volume& v = disk.volumes[i];
            const auto keys = fixture::Blkid(qvtest::Volume(recipe.volumes[i]).path);
            ASSERT_TRUE(keys.has_value());
            const int type = TypeCode(*keys);
            // mkfs.fat and mkfs.exfat fill the file; for NTFS the size is
            // checked against its backup boot sector below.
            expected.push_back({static_cast<int>(d), static_cast<std::int64_t>(partitions[i].start),
                                type == 3 ? -1 : static_cast<std::int64_t>(v.sectors), type,
                                fixture::DecodeBlkidText(keys->at("ID_FS_LABEL_ENC"))});
        }
        imageList += (imageList.empty() ? "" : ":") + made.path.string();
        images.push_back(made.path);
    }

    const auto output = qvtest::RunTool({QVSCAN_PATH, "partitions"}, {.env = {"QUARVELTON_DISK_IMAGES=" + imageList}}).Output();
    ASSERT_TRUE(output.has_value());
    std::vector<Row> got;
    std::istringstream lines(*output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        ASSERT_GE(f.size(), 9u) << line;
        EXPECT_EQ(f[1], "basic");
        EXPECT_EQ(f[6], "");   // images are never mounted
        EXPECT_EQ(f[7], "0");  // nor on USB
        got.push_back({std::stoi(f[0]), std::stoll(f[2]), std::stoll(f[3]), std::stoi(f[4]), f[5]});
    }
    // The NTFS sizes: whatever qvscan says must end where mkntfs put the backup boot sector.
    for (auto& e : expected) {
        if (e.count != -1) continue;
        for (const auto& g : got)
            if (g.disk == e.disk && g.first == e.first) {
                EXPECT_TRUE(BackupBootSectorAt(images[static_cast<std::size_t>(e.disk)], g.first + g.count)) << g;
                e.count = g.count;
            }
    }
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
#endif
}

}  // namespace
