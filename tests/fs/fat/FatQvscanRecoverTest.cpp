// qvscan quick --recover on a FAT16 volume whose folder holds two deleted
// files that come back under the same name: both are written, the second
// under a numbered name beside the first.
#include "FatTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(FatQvscanRecover, DeletedFilesOfTheSameShownNameAreAllWritten) {
    for (const char* tool : {"mkfs.fat", "mcopy", "mmd", "mdel"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    const std::string img = (dir.path() / "fat16.img").string();
    ASSERT_EQ(fat_test::Run({"mkfs.fat", "-C", "-F", "16", img, "16384"}), 0);
    ASSERT_EQ(fat_test::Run({"mmd", "-i", img, "::/LOGS"}), 0);
    // Deleted short names lose their first character, so these two come back
    // with the same name.
    const std::vector<std::uint8_t> first = Bytes("first file, to be kept"), second = Bytes("second file, also kept");
    WriteFile(dir.path() / "a", first);
    WriteFile(dir.path() / "b", second);
    ASSERT_EQ(fat_test::Run({"mcopy", "-i", img, (dir.path() / "a").string(), "::/LOGS/AEFS0.LOG"}), 0);
    ASSERT_EQ(fat_test::Run({"mcopy", "-i", img, (dir.path() / "b").string(), "::/LOGS/BEFS0.LOG"}), 0);
    ASSERT_EQ(fat_test::Run({"mdel", "-i", img, "::/LOGS/AEFS0.LOG", "::/LOGS/BEFS0.LOG"}), 0);

    const fs::path out = dir.path() / "out";
    ASSERT_EQ(fat_test::Run({QVSCAN_PATH, "quick", img, "--recover", out.string()}), 0) << "every file is written";

    std::vector<std::vector<std::uint8_t>> contents;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out / "LOGS")) {
        names.push_back(entry.path().filename().string());
        contents.push_back(ReadFile(entry.path()));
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
