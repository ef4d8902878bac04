// exFAT entry sets whose names no file can have here ('/' or '\' in them, a
// name of dots) or that share one name in a folder, with right checksums:
// qvscan quick and deep list each of them and write each whole, under a safe name
// (a '/' as '_') and a numbered name beside the first for a name taken.
#include "ExFatTestWriter.h"
#include "FatVolumeEdits.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

TEST(ExFatOddNames, EverySetIsListedAndWrittenWhateverItsName) {
    ExFatTestWriter w(16);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat missing";
    struct Placed {
        std::u16string name;
        bool inFolder;
        ByteVec content;
    };
    std::vector<Placed> files = {
        {u"../x", false, Content(5000, 1)},
        {u"a\\b.txt", false, Content(6000, 2)},
        {u"..", false, Content(7000, 3)},
        {u"audio/deleted.mp3", true, Content(28970, 4)},
        {u"tab\there", true, Content(4000, 5)},
    };
    // One name for many sets in one folder.
    for (int i = 0; i < 36; ++i) files.push_back({u"...", true, Content(3000 + 100 * static_cast<std::size_t>(i), 10 + i)});
    const std::uint32_t folder = w.AddFolder(w.Root(), u"music", 8);
    for (const Placed& f : files) w.AddFile(f.inFolder ? folder : w.Root(), f.name, f.content);
    // Deleted, as the quick scan lists them whatever the folder holds.
    for (const Placed& f : files) ASSERT_TRUE(w.Delete(f.inFolder ? folder : w.Root(), f.name));

    qvtest::TempDir dir;
    const fs::path image = dir.path() / "odd.img";
    ASSERT_TRUE(qvtest::WriteFileBytes(image, w.Image()));
    const Recovered r = Recover("quick", image, dir.path() / "out");
    // The deep scan's rebuilt volume lists each of them too.
    const Recovered deep = Recover("deep", image, dir.path() / "deep");
    for (const Placed& f : files)
        EXPECT_NE(WrittenAs(deep, f.content), "") << "deep: " << std::string(f.name.begin(), f.name.end());
    EXPECT_EQ(r.run.exitCode, 0) << r.run.err;
    EXPECT_EQ(r.files.size(), files.size()) << r.run.out;
    for (const Placed& f : files) {
        const std::string written = WrittenAs(r, f.content);
        EXPECT_NE(written, "") << std::string(f.name.begin(), f.name.end()) << "\n" << r.run.out;
        // No written path walks up or stays in place.
        std::istringstream parts(written);
        for (std::string part; std::getline(parts, part, '/');) EXPECT_TRUE(part != "." && part != "..") << written;
    }
    EXPECT_EQ(WrittenAs(r, files[0].content), ".._x");
    EXPECT_EQ(WrittenAs(r, files[1].content), "a\\b.txt");
    EXPECT_EQ(WrittenAs(r, files[2].content), "_");
    EXPECT_EQ(WrittenAs(r, files[3].content), "music/audio_deleted.mp3");
    EXPECT_EQ(WrittenAs(r, files[4].content), "music/tab_here");
    // Each line of the listing is one file or folder: 41 files, one folder.
    EXPECT_NE(r.run.out.find("# 41 files, 42 nodes"), std::string::npos) << r.run.out;
}

#endif

}  // namespace
