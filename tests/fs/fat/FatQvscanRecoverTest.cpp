// qvscan quick --recover on a FAT16 volume whose folder holds two deleted
// files that come back under the same name: both are written, the second
// under a numbered name beside the first.
#include "FatTestSupport.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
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

#endif

}  // namespace
