// qvscan quick --recover on a FAT16 volume whose folder holds two deleted
// files that come back under the same name: both are written, the second
// under a numbered name beside the first. And on a FAT32 volume written by
// Linux, a deleted photo below cluster 0x10000 comes back with its own bytes:
// its cluster starts a known file, so the start-cluster repair leaves it.
#include "FatTestSupport.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(FatQvscanRecover, DeletedFilesOfTheSameShownNameAreAllWritten) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel");
    // Deleted short names lose their first character, so these two come back
    // with the same name.
    const std::vector<std::uint8_t> first = Bytes("first file, to be kept"), second = Bytes("second file, also kept");
    qvtest::VolumeRecipe recipe{16384 * 1024, {"mkfs.fat", "-F", "16"}};
    recipe.fillName = "fat16 with two deleted LOGS/?EFS0.LOG";
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        const std::string img = image.string();
        qvtest::WriteFileBytes(work / "a", first);
        qvtest::WriteFileBytes(work / "b", second);
        const bool ok = qvtest::RunTool({"mmd", "-i", img, "::/LOGS"}).Ok() &&
                        qvtest::RunTool({"mcopy", "-i", img, (work / "a").string(), "::/LOGS/AEFS0.LOG"}).Ok() &&
                        qvtest::RunTool({"mcopy", "-i", img, (work / "b").string(), "::/LOGS/BEFS0.LOG"}).Ok() &&
                        qvtest::RunTool({"mdel", "-i", img, "::/LOGS/AEFS0.LOG", "::/LOGS/BEFS0.LOG"}).Ok();
        return ok ? std::string() : "mtools failed";
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;

    qvtest::TempDir dir;
    const fs::path out = dir.path() / "out";
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", made.path.string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << "every file is written: " << run.Describe();

    std::vector<std::vector<std::uint8_t>> contents;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out / "LOGS")) {
        names.push_back(entry.path().filename().string());
        contents.push_back(qvtest::ReadFileBytes(entry.path()));
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "#EFS0.LOG");
    EXPECT_EQ(names[1], "#EFS0_000.LOG");
    EXPECT_NE(std::find(contents.begin(), contents.end(), first), contents.end());
    EXPECT_NE(std::find(contents.begin(), contents.end(), second), contents.end());
}

// A photo as cjpeg writes it, from a gradient picture made here.
std::string MakePhoto(const fs::path& work, const fs::path& jpeg) {
    const int side = 96;
    std::string ppm = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) ppm += {char(x * 2), char(y * 2), char((x * y) & 0xFF)};
    const fs::path picture = work / "photo.ppm";
    qvtest::WriteFileBytes(picture, Bytes(ppm));
    return qvtest::RunTool({"cjpeg", "-quality", "90", "-outfile", jpeg.string(), picture.string()}).Ok()
               ? std::string()
               : "cjpeg failed";
}

// Every regular file below `dir`.
std::vector<std::vector<std::uint8_t>> ContentsBelow(const fs::path& dir) {
    std::vector<std::vector<std::uint8_t>> contents;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) contents.push_back(qvtest::ReadFileBytes(e.path()));
    return contents;
}

TEST(FatQvscanRecover, DeletedPhotoBelowCluster0x10000KeepsItsOwnBytes) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel", "cjpeg");
    // 512-byte clusters: the photo sits at cluster 4, a 33 MiB file behind it
    // carries the last file of the folder past cluster 0x10000. Its entry's
    // high half is 0 as it should be, but a repair that does not know the
    // photo's first sector would move it to cluster 0x10004, inside big.bin.
    qvtest::VolumeRecipe recipe{48u << 20, {"mkfs.fat", "-F", "32", "-s", "1"}};
    recipe.fillName = "fat32 512-byte clusters, deleted DCIM/photo.jpg below 0x10000, live file above";
    recipe.fill = [](const fs::path& image, const fs::path& work) -> std::string {
        const std::string img = image.string();
        const fs::path photo = work / "photo.jpg", big = work / "big.bin", after = work / "after.txt";
        if (std::string why = MakePhoto(work, photo); !why.empty()) return why;
        std::vector<std::uint8_t> filler(33u << 20);
        for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
        qvtest::WriteFileBytes(big, filler);
        qvtest::WriteFileBytes(after, Bytes("written after the large file"));
        const bool ok = qvtest::RunTool({"mmd", "-i", img, "::/DCIM"}).Ok() &&
                        qvtest::RunTool({"mcopy", "-i", img, photo.string(), "::/DCIM/photo.jpg"}).Ok() &&
                        qvtest::RunTool({"mcopy", "-i", img, big.string(), "::/DCIM/big.bin"}).Ok() &&
                        qvtest::RunTool({"mcopy", "-i", img, after.string(), "::/DCIM/after.txt"}).Ok() &&
                        qvtest::RunTool({"mdel", "-i", img, "::/DCIM/photo.jpg"}).Ok();
        return ok ? std::string() : "mtools failed";
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    qvtest::TempDir dir;
    ASSERT_TRUE(MakePhoto(dir.path(), dir.path() / "photo.jpg").empty());
    const std::vector<std::uint8_t> photo = qvtest::ReadFileBytes(dir.path() / "photo.jpg");
    ASSERT_GT(photo.size(), 512u);

    const fs::path out = dir.path() / "out";
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", made.path.string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    ASSERT_NE(run.out.find("DCIM/#hoto.jpg\t"), std::string::npos) << run.out;
    const auto contents = ContentsBelow(out);
    EXPECT_NE(std::find(contents.begin(), contents.end(), photo), contents.end())
        << "the deleted photo is written with its own bytes\n"
        << run.out;
}

#endif

}  // namespace
