// Partition tables written by sfdisk/sgdisk with FAT and exFAT volumes made by
// mkfs and placed with dd: every volume is listed at sfdisk's start with
// blkid's type and label and the size the file system claims; a volume much
// smaller than its entry is listed twice.
#include "fs/fat/ExFatVolumeAnalyzer.h"
#include "fs/fat/FatVolumeAnalyzer.h"
#include "storage/partitions/PartitionTable.h"
#include "tests/storage/partitions/BlkidOracle.h"
#include "tests/storage/partitions/FileStorageDevice.h"
#include "tests/support/ImageMaker.h"
#include "fs/fat/FatFileSystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Volume {
    std::uint64_t sectors;            // of the volume file; at most the partition's
    std::vector<std::string> mkfs;    // tool and options; the file is appended
};

struct Layout {
    const char* name;
    bool gpt;
    std::string script;               // sfdisk script, or sgdisk arguments separated by blanks
    std::vector<Volume> volumes;      // in the order sfdisk lists the non-extended partitions
};

TEST(PartitionVolumes, ListedAsTheToolsDescribeThem) {
    QV_SKIP_WITHOUT_TOOLS("sfdisk", "sgdisk", "mkfs.fat", "mkfs.exfat", "blkid");
    RegisterFatFileSystems();
    const std::vector<Layout> layouts = {
        {"MBR with logical drives", false,
         "label: dos\n"
         "start=2048, size=20480, type=6\n"
         "start=24576, size=200000, type=f\n"
         "start=26624, size=71680, type=b\n"
         "start=100352, size=40960, type=7\n"
         "start=143360, size=60000, type=6\n",
         {{20480, {"mkfs.fat", "-F", "16", "-n", "PRIMARY16"}},
          {71680, {"mkfs.fat", "-F", "32", "-s", "1", "-n", "LOGICAL32"}},
          {40960, {"mkfs.exfat", "-L", "ExLogical"}},
          {20000, {"mkfs.fat", "-F", "16", "-n", "SHRUNK"}}}},  // 40000 sectors short of its entry
        {"GPT", true, "-n 1:2048:+35M -t 1:0700 -n 2:0:+20M -t 2:0700",
         {{71680, {"mkfs.fat", "-F", "32", "-s", "1", "-n", "GPTFAT32"}}, {40960, {"mkfs.exfat", "-L", "GptExFat"}}}},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        qvtest::DiskRecipe recipe{128ull << 20, layout.gpt, layout.script, {}};
        for (const Volume& v : layout.volumes) recipe.volumes.push_back({v.sectors * 512, v.mkfs});
        const qvtest::MadeImage& made = qvtest::Disk(recipe);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        const std::vector<qvtest::ToolPartition>& partitions = made.partitions;
        ASSERT_EQ(partitions.size(), layout.volumes.size());

        struct Rec {
            std::int64_t first, count;
            FileSystemTypeCode type;
            std::string label;
            bool operator<(const Rec& o) const { return std::tie(first, count) < std::tie(o.first, o.count); }
            bool operator==(const Rec& o) const = default;
        };
        std::vector<Rec> expected;
        for (std::size_t i = 0; i < partitions.size(); ++i) {
            const Volume& v = layout.volumes[i];
            const auto keys = fixture::Blkid(qvtest::Volume(recipe.volumes[i]).path);
            ASSERT_TRUE(keys.has_value());
            const std::string version = keys->count("ID_FS_VERSION") ? keys->at("ID_FS_VERSION") : "";
            const FileSystemTypeCode type = keys->at("ID_FS_TYPE") == "exfat" ? FsType::kExFat
                                      : version == "FAT32"               ? FsType::kFat32
                                      : version == "FAT16"               ? FsType::kFat16
                                                                         : FsType::kFat12;
            const std::string label = fixture::DecodeBlkidText(keys->at("ID_FS_LABEL_ENC"));
            const auto first = static_cast<std::int64_t>(partitions[i].start);
            const auto entry = static_cast<std::int64_t>(partitions[i].size);
            const auto claimed = static_cast<std::int64_t>(v.sectors);
            // The double listing is an MBR affair: the table's size first.
            if (!layout.gpt && std::llabs(claimed - entry) >= 32130) expected.push_back({first, entry, type, label});
            expected.push_back({first, claimed, type, label});
        }
        fixture::FileStorageDevice device(made.path);
        PartitionInfoList list;
        AnalyzePartitionTable(&device, list);
        std::vector<Rec> got;
        for (const auto& p : list) got.push_back({p.firstSector, p.sectorCount, p.fileSystemType, p.label});
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
