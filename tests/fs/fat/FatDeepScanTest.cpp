// The FAT deep scan over whole disks: a volume at sector 2048 whose MBR was
// zeroed comes back from its boot sector and FAT copies, one whose boot
// sectors were zeroed too from its directory clusters alone; the later
// clusters of a deleted folder are found and their files recovered. A floppy
// image's FAT12 volume at sector 0 is rebuilt too; made-up folder names are
// numbered per scan.
#include "FatDeepImages.h"
#include "FatDeepScanRun.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/search/ScanContext.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "fs/fat/CFATSearchedPartitionInfo.h"
#include "fs/fat/CFatCompleteSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <set>

namespace {

using namespace fat_test;
using F = CFATSearchedPartitionInfo;

struct Chosen {
    std::int64_t start, clusterBase, evidenceScore;
    FileSystemTypeCode type;
    std::int32_t spc;
    std::uint32_t flags;
};

struct DeepRun {
    int code = -1;
    std::vector<Chosen> chosen;
    std::set<std::string> paths;  // every node below the roots, "/"-separated
};

// With the context of the scan it is a target of (defaults: a scan of its own).
DeepRun ScanDisk(const fs::path& image, const ScanContext& context = {}) {
    DeepRun run;
    ImageFileDevice device(image);
    const FatDeepScanRun scan(device, [&](CCompleteRecoveryController& controller) {
        controller.SetPartitionObserver([&](const CSearchedPartitionInfo& p) {
            const auto* fat = dynamic_cast<const F*>(&p);
            if (fat)
                run.chosen.push_back({p.GetStartSector(), p.GetClusterBaseSector(), p.evidenceScore, p.GetType(),
                                      p.GetSectorsPerCluster(), fat->GetFlags()});
        });
        controller.SetScanContext(context);
    });
    run.code = scan.result;
    scan.ForEachNode([&](const CFileNode&, const std::string& path) { run.paths.insert(path); });
    return run;
}

bool AnyPathMatches(const std::set<std::string>& paths, const std::string& pattern) {
    const std::regex re(pattern);
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return std::regex_match(p, re); });
}

std::string Describe(const std::set<std::string>& paths) {
    std::string all;
    for (const auto& p : paths) all += p + "\n";
    return all;
}

// What each width's candidate carries when its boot sector survived: its
// boot sector, both FAT copies, folders that fit its geometry. (FAT12 copies
// count only when their first entries read like a FAT16 start, as they do
// here: the first two folders' end-of-chain marks follow the media bytes.)
struct BootCase {
    DeepDiskSpec spec;
    std::uint32_t flags;
    std::int64_t score;
};
const BootCase kBootCases[] = {
    {kDeepDisks[0], F::kFat12Boot | F::kDirectoryCluster | 0x3C0, 100},
    {kDeepDisks[1], F::kFat16Boot | F::kDirectoryCluster | 0x3C0, 100},
    {kDeepDisks[2], F::kFat32Boot | F::kFat32BackupBoot | F::kDirectoryCluster | 0x3C0, 100},
};

class FatDeepScan : public ::testing::TestWithParam<BootCase> {};

TEST_P(FatDeepScan, VolumeWithoutMbrComesBackFromItsBootSector) {
    QV_SKIP_WITHOUT_TOOLS("sfdisk", "mkfs.fat", "mcopy", "mmd", "mdeltree");
    const BootCase& c = GetParam();
    const qvtest::MadeImage& disk = DeepDisk(c.spec);
    ASSERT_TRUE(disk.Ok()) << disk.skipReason;
    qvtest::TempDir dir;
    const fs::path image = ZeroedCopy(disk.path, dir.path(), {0});
    ASSERT_FALSE(image.empty());

    const DeepRun run = ScanDisk(image);
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.chosen.size(), 1u);
    const Chosen& p = run.chosen[0];
    EXPECT_EQ(p.start, std::int64_t(kDeepVolumeStart));
    EXPECT_EQ(p.type, c.spec.fatBits == 12 ? FsType::kFat12 : c.spec.fatBits == 16 ? FsType::kFat16 : FsType::kFat32);
    EXPECT_EQ(p.spc, c.spec.sectorsPerCluster);
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(p.evidenceScore, c.score);

    EXPECT_TRUE(run.paths.count("Docs/Sub/inner.txt")) << Describe(run.paths);
    EXPECT_TRUE(run.paths.count("Docs/letter.txt")) << Describe(run.paths);
    EXPECT_TRUE(run.paths.count("top.txt")) << Describe(run.paths);
    // The deleted folder's cluster, which no folder names any more, comes
    // back under "Lost Folders".
    EXPECT_TRUE(run.paths.count("Lost Folders")) << Describe(run.paths);
}

TEST_P(FatDeepScan, VolumeWithoutBootSectorsComesBackFromItsFolders) {
    QV_SKIP_WITHOUT_TOOLS("sfdisk", "mkfs.fat", "mcopy", "mmd", "mdeltree");
    const BootCase& c = GetParam();
    const qvtest::MadeImage& disk = DeepDisk(c.spec);
    ASSERT_TRUE(disk.Ok()) << disk.skipReason;
    qvtest::TempDir dir;
    const fs::path image = ZeroedCopy(disk.path, dir.path(), {0, kDeepVolumeStart, kDeepVolumeStart + 6});
    ASSERT_FALSE(image.empty());

    const DeepRun run = ScanDisk(image);
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.chosen.size(), 1u);
    const Chosen& p = run.chosen[0];
    EXPECT_EQ(p.flags, std::uint32_t{F::kDirectoryCluster});
    EXPECT_EQ(p.evidenceScore, 20);
    EXPECT_EQ(p.spc, c.spec.sectorsPerCluster);

    // The folders come back by their own clusters; files of the later
    // clusters of the deleted folder (and, on FAT32, of the root, whose
    // place only a boot sector tells) under "Lost Folders/DIR<n>".
    EXPECT_TRUE(AnyPathMatches(run.paths, "(.*/)?Sub/inner\\.txt")) << Describe(run.paths);
    EXPECT_TRUE(AnyPathMatches(run.paths, "(.*/)?letter\\.txt")) << Describe(run.paths);
    EXPECT_TRUE(AnyPathMatches(run.paths, "Lost Folders/DIR[0-9]+/.+")) << Describe(run.paths);
    if (c.spec.fatBits == 32)
        EXPECT_TRUE(AnyPathMatches(run.paths, "Lost Folders/DIR[0-9]+/top\\.txt")) << Describe(run.paths);
    else
        EXPECT_TRUE(run.paths.count("top.txt")) << "root entries before the cluster base: " << Describe(run.paths);
}

// A 1.44 MB floppy image made by mkfs.fat -C: a FAT12 volume at sector 0,
// with no partition table. A text file written and deleted on it is found
// by the deep scan from the rebuilt volume, as the quick scan finds it.
const qvtest::MadeImage& FloppyWithDeletedFile() {
    return qvtest::CachedImage("floppy by mkfs.fat -C: notes kept.txt, deleted notes gone.txt",
                               [](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mkfs.fat", "mcopy", "mdel"}); !missing.empty()) return missing;
        std::error_code ec;
        fs::remove(image, ec);
        if (!qvtest::RunTool({"mkfs.fat", "-C", image.string(), "1440"}).Ok()) return "mkfs.fat -C failed";
        auto copy = [&](const std::string& text, const std::string& name) {
            const fs::path src = work / "src.txt";
            qvtest::WriteFileBytes(src, std::vector<std::uint8_t>(text.begin(), text.end()));
            return qvtest::RunTool({"mcopy", "-i", image.string(), src.string(), "::/" + name}).Ok();
        };
        if (!copy("these notes stay\n", "notes kept.txt") || !copy("these notes were deleted\n", "notes gone.txt"))
            return "mcopy failed";
        if (!qvtest::RunTool({"mdel", "-i", image.string(), "::/notes gone.txt"}).Ok()) return "mdel failed";
        return {};
    });
}

TEST(FatDeepScanFloppy, Fat12VolumeAtSectorZeroIsRebuiltWithItsDeletedFile) {
    const qvtest::MadeImage& floppy = FloppyWithDeletedFile();
    if (!floppy.Ok()) GTEST_SKIP() << floppy.skipReason;
    const DeepRun run = ScanDisk(floppy.path);
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.chosen.size(), 1u) << Describe(run.paths);
    EXPECT_EQ(run.chosen[0].start, 0);
    EXPECT_EQ(run.chosen[0].type, FsType::kFat12);
    EXPECT_TRUE(run.paths.count("notes kept.txt")) << Describe(run.paths);
    EXPECT_TRUE(AnyPathMatches(run.paths, "(.*/)?.?otes gone\\.txt")) << Describe(run.paths);
}

// The "DIR<n>" folders of one scan, in name order.
std::set<std::string> LostDirNames(const std::set<std::string>& paths) {
    std::set<std::string> names;
    const std::regex re("Lost Folders/(DIR[0-9]+)");
    std::smatch m;
    for (const std::string& p : paths)
        if (std::regex_match(p, m, re)) names.insert(m[1]);
    return names;
}

// The made-up folders are numbered over the targets of one scan (their trees
// share one result view) and from the start again in the next scan.
TEST(FatDeepScanNumbering, LostFoldersCountOverOneScanAndRestartWithTheNext) {
    QV_SKIP_WITHOUT_TOOLS("sfdisk", "mkfs.fat", "mcopy", "mmd", "mdeltree");
    const qvtest::MadeImage& disk = DeepDisk(kDeepDisks[1]);
    ASSERT_TRUE(disk.Ok()) << disk.skipReason;
    qvtest::TempDir dir;
    const fs::path image = ZeroedCopy(disk.path, dir.path(), {0, kDeepVolumeStart, kDeepVolumeStart + 6});
    ASSERT_FALSE(image.empty());
    const ScanContext scan;  // two targets of one scan
    const std::set<std::string> first = LostDirNames(ScanDisk(image, scan).paths);
    const std::set<std::string> second = LostDirNames(ScanDisk(image, scan).paths);
    ASSERT_FALSE(first.empty());
    std::vector<std::string> shared;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(shared));
    EXPECT_TRUE(shared.empty()) << "two targets of one scan share a name";
    EXPECT_EQ(LostDirNames(ScanDisk(image, ScanContext{}).paths), first) << "the next scan numbers from the start";
}

INSTANTIATE_TEST_SUITE_P(Widths, FatDeepScan, ::testing::ValuesIn(kBootCases),
                         [](const auto& info) { return "FAT" + std::to_string(info.param.spec.fatBits); });

#ifdef QVSCAN_PATH

// Every file below `dir`, by content.
std::map<std::string, fs::path> ContentsBelow(const fs::path& dir) {
    std::map<std::string, fs::path> contents;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const auto bytes = qvtest::ReadFileBytes(e.path());
        contents.emplace(std::string(bytes.begin(), bytes.end()), fs::relative(e.path(), dir));
    }
    return contents;
}

TEST(FatQvscanDeep, RebuildsTheTreeAndRecoversEveryFileOfADeletedFolder) {
    QV_SKIP_WITHOUT_TOOLS("sfdisk", "mkfs.fat", "mcopy", "mmd", "mdeltree");
    for (const DeepDiskSpec& spec : kDeepDisks) {
        SCOPED_TRACE("FAT" + std::to_string(spec.fatBits));
        const qvtest::MadeImage& disk = DeepDisk(spec);
        ASSERT_TRUE(disk.Ok()) << disk.skipReason;
        qvtest::TempDir dir;
        const fs::path image = ZeroedCopy(disk.path, dir.path(), {0});
        ASSERT_FALSE(image.empty());
        const fs::path out = dir.path() / "out";
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--recover", out.string()});
        ASSERT_TRUE(run.Ok()) << run.Describe();
        EXPECT_NE(run.out.find("# partition 2048 "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Docs/Sub/inner.txt"), std::string::npos) << run.out;

        const auto contents = ContentsBelow(out);
        EXPECT_TRUE(contents.count("deep inside\n"));
        int inLostFolders = 0;
        for (int i = 0; i < kDeletedFiles; ++i) {
            auto it = contents.find(DeletedFileContent(i));
            ASSERT_NE(it, contents.end()) << "deleted file " << i << " not recovered\n" << run.out;
            if (it->second.string().find("Lost Folders") != std::string::npos) ++inLostFolders;
        }
        // The first cluster keeps the folder; its later clusters have no
        // chain left and come back as folders of their own.
        EXPECT_GT(inLostFolders, 0) << run.out;
        EXPECT_LT(inLostFolders, kDeletedFiles) << run.out;
    }
}

// A FAT32 volume of one-sector clusters (16 entries each) with a folder whose
// sixth file's long name has its first entry at the end of the folder's
// first cluster and the rest in its second cluster (placed after the files'
// data); then, with the name deleted or not, the volume formatted again. The
// folder's chain is gone with the old FAT: its second cluster is found on
// its own and goes on with the unfinished name.
const qvtest::MadeImage& ReformattedWithSplitName(bool deleted) {
    const std::string key = std::string("fat32 -s 1 reformatted, Pics with debian_logo.jpg split over two clusters") +
                            (deleted ? ", deleted" : "");
    return qvtest::CachedImage(key, [deleted](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mkfs.fat", "mcopy", "mmd", "mdel"}); !missing.empty())
            return missing;
        if (!qvtest::MakeSparseFile(image, 64 << 20)) return "cannot make the image";
        const std::string img = image.string();
        if (!qvtest::RunTool({"mkfs.fat", "-F", "32", "-s", "1", "-n", "OLDVOL", img}).Ok()) return "mkfs.fat failed";
        if (!qvtest::RunTool({"mmd", "-i", img, "::/Pics"}).Ok()) return "mmd failed";
        // "." and "..", four names of two long entries and a short one, one
        // short name alone: the next name starts at entry 15, the last one.
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
        std::uint32_t seed = 60;
        for (const char* name : {"alpha_picture1.jpg", "bravo_picture2.jpg", "charlie_pictur.jpg", "delta_pictures.jpg"})
            files.emplace_back(name, Pattern(3000, seed++));
        files.emplace_back("ABC.TXT", Pattern(700, seed++));
        files.emplace_back("debian_logo.jpg", Pattern(20000, 70));
        for (const auto& [name, content] : files) {
            qvtest::WriteFileBytes(work / name, content);
            if (!qvtest::RunTool({"mcopy", "-i", img, (work / name).string(), "::/Pics/" + name}).Ok())
                return "mcopy failed";
        }
        if (deleted && !qvtest::RunTool({"mdel", "-i", img, "::/Pics/debian_logo.jpg"}).Ok()) return "mdel failed";
        if (!qvtest::RunTool({"mkfs.fat", "-F", "32", "-s", "1", "-n", "NEWVOL", img}).Ok()) return "mkfs.fat failed";
        return {};
    });
}

TEST(FatQvscanDeep, ALongNameSplitOverTwoClustersOfAFolderWithoutItsChainIsWhole) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "name deleted before the new format" : "name in use when formatted again");
        const qvtest::MadeImage& made = ReformattedWithSplitName(deleted);
        if (!made.Ok()) GTEST_SKIP() << made.skipReason;
        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", made.path.string(), "--recover", out.string()});
        ASSERT_TRUE(run.Ok()) << run.Describe();
        // In the folder with the other five, under its whole name.
        const std::regex whole("(^|\\n)(DIR[0-9]+)/debian_logo\\.jpg\\t20000\\t");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m, whole)) << run.out;
        EXPECT_NE(run.out.find(m[2].str() + "/alpha_picture1.jpg\t3000\t"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("debian_logo.j\t"), std::string::npos) << run.out;
        const auto contents = ContentsBelow(out);
        const std::vector<std::uint8_t> logo = Pattern(20000, 70);
        const auto it = contents.find(std::string(logo.begin(), logo.end()));
        ASSERT_NE(it, contents.end()) << run.out;
        EXPECT_EQ(it->second.filename(), "debian_logo.jpg");
    }
}

#endif

}  // namespace
