// Whole quick scans, through the engine's quick controller, of FAT12, FAT16
// and FAT32 volumes made by mkfs.fat and filled with mtools, and of the real
// FAT volumes among the shared fixtures.
#include "QuickScanHarness.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace fat_test;

namespace {

struct TestFile {
    std::string path;  // below the volume root
    std::size_t size;
    bool deleted;
    // A deleted file with an 8.3 name only: its first letter is gone and
    // shows as '#'; mtools keeps the name's lower case in flags the scan
    // does not read.
    std::string listedAs = {};

    std::string Listed() const { return listedAs.empty() ? path : listedAs; }
};

// Nested folders, files with long names, two files deleted with mdel and a
// folder deleted with mdeltree.
const std::vector<std::string> kFolders = {"/Projects", "/Projects/Quarterly Reports", "/Photos",
                                           "/Photos/Trip to the Mountains"};
const std::vector<TestFile> kFiles = {
    {"/Projects/plan for the year.txt", 1500, false},
    {"/Projects/Quarterly Reports/first quarter summary.doc", 9000, true},
    {"/Projects/Quarterly Reports/second quarter.xls", 4000, false},
    {"/Photos/Trip to the Mountains/summit panorama.jpg", 20000, true},
    // A lower-case 8.3 name: its case survives deletion, its first letter does not.
    {"/Photos/Trip to the Mountains/camp.jpg", 3000, true, "/Photos/Trip to the Mountains/#amp.jpg"},
    {"/readme with a long name.txt", 700, true},
    {"/kept.bin", 100, false},
};

// Fills a formatted volume with kFolders and kFiles, then deletes.
std::string FillVolume(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mcopy", "mmd", "mdel", "mdeltree"}); !missing.empty()) return missing;
    const std::string img = image.string();
    for (const auto& f : kFolders)
        if (!qvtest::RunTool({"mmd", "-i", img, "::" + f}).Ok()) return "mmd failed";
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        const fs::path src = work / ("src" + std::to_string(i));
        qvtest::WriteFileBytes(src, Pattern(kFiles[i].size, static_cast<std::uint32_t>(i)));
        if (!qvtest::RunTool({"mcopy", "-i", img, src.string(), "::" + kFiles[i].path}).Ok()) return "mcopy failed";
    }
    for (const auto& f : kFiles)
        if (f.deleted && f.path.rfind("/Photos/", 0) != 0 && !qvtest::RunTool({"mdel", "-i", img, "::" + f.path}).Ok())
            return "mdel failed";
    if (!qvtest::RunTool({"mdeltree", "-i", img, "::/Photos/Trip to the Mountains"}).Ok()) return "mdeltree failed";
    return {};
}

// The shared volume (read it, never change it), formatted by `format`.
const qvtest::MadeImage& Volume(int sizeKiB, std::vector<std::string> format) {
    qvtest::VolumeRecipe recipe;
    recipe.bytes = std::uint64_t(sizeKiB) * 1024;
    recipe.format = std::move(format);
    recipe.fill = &FillVolume;
    recipe.fillName = "fat-quick-scan: nested folders, mdel and mdeltree";
    return qvtest::Volume(recipe);
}

const qvtest::MadeImage& Volume(int fatBits, int sizeKiB, int spc) {
    std::vector<std::string> format = {"mkfs.fat", "-F", std::to_string(fatBits), "-s", std::to_string(spc)};
    if (fatBits == 12) format.insert(format.end(), {"-M", "0xF8"});
    return Volume(sizeKiB, std::move(format));
}

// A quick scan of the filled volume lists exactly its deleted files (and the
// deleted folder), with their sizes, and the writer gives back their bytes.
void ExpectDeletedFilesListedAndRecovered(const qvtest::MadeImage& image, FileSystemTypeCode type, int clusterSectors) {
    qvtest::TempDir dir;
    ImageFileDevice device(image.path);
    ScriptedProgress progress;
    auto scan = RunQuickScan(device, type, progress);
    ASSERT_EQ(scan->result, 0);
    ASSERT_EQ(scan->sink.roots.size(), 1u);

    const auto paths = scan->Paths();
    std::set<std::string> files;
    for (const auto& [path, node] : paths)
        if (!node->IsFolderNode()) files.insert(path);
    std::set<std::string> expected;
    for (const auto& f : kFiles)
        if (f.deleted) expected.insert(f.Listed());
    EXPECT_EQ(files, expected);  // present files are not listed

    std::int64_t base = 0;
    std::int32_t spc = 0;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        if (!kFiles[i].deleted || !paths.count(kFiles[i].Listed())) continue;
        const CFileNode* node = paths.at(kFiles[i].Listed());
        const IFileProperties* p = node->GetProperties();
        EXPECT_EQ(p->GetFileSize(), static_cast<std::int64_t>(kFiles[i].size)) << kFiles[i].path;
        EXPECT_EQ(p->GetState() & kStateDeleted, kStateDeleted) << kFiles[i].path;
        ASSERT_EQ(scan->controller->GetFilePartitionInfo(const_cast<CFileNode*>(node), &base, &spc), 1);
        EXPECT_EQ(RecoverWithWriter(*scan, device, const_cast<CFileNode*>(node), dir.path()),
                  Pattern(kFiles[i].size, static_cast<std::uint32_t>(i)))
            << kFiles[i].path;
    }
    // The folder deleted with its content is listed as deleted.
    ASSERT_TRUE(paths.count("/Photos/Trip to the Mountains"));
    EXPECT_TRUE(paths.at("/Photos/Trip to the Mountains")->GetProperties()->GetState() & kStateDeleted);
    EXPECT_FALSE(paths.at("/Projects")->GetProperties()->GetState() & kStateDeleted);
    if (clusterSectors > 0) {
        EXPECT_EQ(spc, clusterSectors);
    }
}

}  // namespace

TEST(FatQuickScan, MtoolsVolumesListDeletedFilesAndRecoverThem) {
    const struct {
        int fatBits, sizeKiB, spc;
        FileSystemTypeCode type;
    } cases[] = {{12, 4096, 4, FsType::kFat12}, {16, 16384, 4, FsType::kFat16}, {32, 40000, 1, FsType::kFat32}};
    for (const auto& c : cases) {
        SCOPED_TRACE("FAT" + std::to_string(c.fatBits));
        const qvtest::MadeImage& image = Volume(c.fatBits, c.sizeKiB, c.spc);
        if (!image.Ok()) GTEST_SKIP() << image.skipReason;
        ExpectDeletedFilesListedAndRecovered(image, c.type, c.spc);
    }
}

// Each media byte a FAT volume may carry, as mkfs.fat writes it on request
// and mformat by default on a floppy (F0) or when asked: the boot sector
// and entry 0 of both FAT copies carry it.
TEST(FatQuickScan, VolumesOfEveryMediaByteListDeletedFilesAndRecoverThem) {
    const struct {
        int fatBits, sizeKiB;
        FileSystemTypeCode type;
    } widths[] = {{12, 4096, FsType::kFat12}, {16, 16384, FsType::kFat16}, {32, 40000, FsType::kFat32}};
    for (const auto& w : widths)
        for (const char* media : {"0xF0", "0xF8", "0xF9", "0xFA", "0xFF"}) {
            SCOPED_TRACE("mkfs.fat FAT" + std::to_string(w.fatBits) + " media " + media);
            const qvtest::MadeImage& image =
                Volume(w.sizeKiB, {"mkfs.fat", "-F", std::to_string(w.fatBits), "-M", media});
            if (!image.Ok()) GTEST_SKIP() << image.skipReason;
            ExpectDeletedFilesListedAndRecovered(image, w.type, 0);
        }
    const struct {
        const char* what;
        int sizeKiB;
        std::vector<std::string> format;
        FileSystemTypeCode type;
    } mformats[] = {
        {"mformat floppy FAT12 (F0)", 1440, {"mformat", "-f", "1440", "-i"}, FsType::kFat12},
        {"mformat FAT16 F0", 16384, {"mformat", "-m", "0xF0", "-i"}, FsType::kFat16},
        {"mformat FAT32 F0", 40000, {"mformat", "-F", "-m", "0xF0", "-i"}, FsType::kFat32},
    };
    for (const auto& m : mformats) {
        SCOPED_TRACE(m.what);
        const qvtest::MadeImage& image = Volume(m.sizeKiB, m.format);
        if (!image.Ok()) GTEST_SKIP() << image.skipReason;
        ExpectDeletedFilesListedAndRecovered(image, m.type, 0);
    }
}

// A volume not unmounted cleanly keeps its clean-shutdown bit (and, after a
// disk error, its error bit) cleared in entry 1 of each FAT copy: FAT16
// 0x7FFF or 0x3FFF, FAT32 0x07FFFFFF. Such a volume is as readable as any.
TEST(FatQuickScan, VolumesLeftDirtyListDeletedFilesAndRecoverThem) {
    const struct {
        int fatBits, sizeKiB, spc;
        FileSystemTypeCode type;
        std::uint32_t entry1;
    } cases[] = {{16, 16384, 4, FsType::kFat16, 0x7FFF}, {16, 16384, 4, FsType::kFat16, 0x3FFF},
                 {32, 40000, 1, FsType::kFat32, 0x07FFFFFF}, {32, 40000, 1, FsType::kFat32, 0x03FFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE("FAT" + std::to_string(c.fatBits) + " entry 1 " + std::to_string(c.entry1));
        const qvtest::MadeImage& shared = Volume(c.fatBits, c.sizeKiB, c.spc);
        if (!shared.Ok()) GTEST_SKIP() << shared.skipReason;
        qvtest::TempDir dir;
        std::vector<std::uint8_t> bytes = qvtest::ReadFileBytes(shared.path);
        ASSERT_GT(bytes.size(), 512u);
        const auto le16 = [&](std::size_t at) { return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8; };
        const std::uint32_t reserved = le16(14), fats = bytes[16];
        const std::uint32_t fatSectors = c.fatBits == 32 ? le16(36) | le16(38) << 16 : le16(22);
        const std::size_t width = c.fatBits == 32 ? 4 : 2;
        for (std::uint32_t copy = 0; copy < fats; ++copy) {
            const std::size_t entry1 = (reserved + std::size_t{copy} * fatSectors) * 512 + width;
            ASSERT_LT(entry1 + width, bytes.size());
            for (std::size_t b = 0; b < width; ++b) bytes[entry1 + b] = std::uint8_t(c.entry1 >> (8 * b));
        }
        qvtest::MadeImage dirty = shared;
        dirty.path = dir.path() / "dirty.img";
        ASSERT_TRUE(qvtest::WriteFileBytes(dirty.path, bytes));
        ExpectDeletedFilesListedAndRecovered(dirty, c.type, c.spc);
    }
}

namespace {

// The fixture unpacked into `dir`; false when it is missing.
bool Fixture(const qvtest::TempDir& dir, const char* name) {
    return !qvtest::UnpackFixture(FixturesDir() / "dfir_ntfs" / name, dir.path()).empty();
}

}  // namespace

TEST(FatQuickScan, RealVolumesWithDeletedFolders) {
    // Both volumes hold deleted folders full of deleted empty files. Empty
    // deleted files have no data to recover and are left out by design; the
    // folders themselves must be found, read and listed as deleted.
    const struct {
        const char* file;
        FileSystemTypeCode type;
        std::set<std::string> folders;
    } cases[] = {
        {"fat_deleted_dir.raw.gz", FsType::kFat32, {"/test", "/test_2"}},
        {"fat_deleted_dir_2.raw.gz", FsType::kFat16, {"/#"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        qvtest::TempDir dir;
        if (!Fixture(dir, c.file)) GTEST_SKIP() << "fixture " << c.file << " or gzip missing";
        ImageFileDevice device(dir.path() / fs::path(c.file).stem());
        ScriptedProgress progress;
        auto scan = RunQuickScan(device, c.type, progress);
        ASSERT_EQ(scan->result, 0);
        std::set<std::string> folders;
        for (const auto& [path, node] : scan->Paths()) {
            EXPECT_TRUE(node->IsFolderNode()) << path;
            EXPECT_TRUE(node->GetProperties()->GetState() & kStateDeleted) << path;
            folders.insert(path);
        }
        EXPECT_EQ(folders, c.folders);
    }
}

TEST(FatQuickScan, LoopingVolumeFinishes) {
    qvtest::TempDir dir;
    if (!Fixture(dir, "fat32_loop.raw.gz")) GTEST_SKIP() << "fixture fat32_loop or gzip missing";
    ImageFileDevice device(dir.path() / "fat32_loop.raw");
    ScriptedProgress progress;
    auto scan = RunQuickScan(device, FsType::kFat32, progress);
    EXPECT_EQ(scan->result, 0);
    EXPECT_EQ(scan->sink.roots.size(), 1u);
}
