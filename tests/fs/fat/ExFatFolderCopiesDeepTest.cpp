// Copies of one exFAT volume's folder clusters lying in zeros (no boot
// sector, no FAT, none of the files' data): the deep scan rebuilds that
// volume once, not once per copy, so what qvscan deep --recover writes stays
// within twice the image.
#include "ExFatTestWriter.h"

#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace fat_test;

namespace {

#ifdef QVSCAN_PATH

constexpr std::size_t kImageBytes = std::size_t{32} << 20;

TEST(ExFatFolderCopiesDeep, CopiesOfOneVolumesFoldersAreRebuiltOnce) {
    // A volume whose root holds four 4 MiB files and a folder with two more:
    // each rebuilt copy would list 24 MiB of files.
    ExFatTestWriter w(32);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
    const std::uint32_t music = w.AddFolder(w.Root(), u"Music");
    const std::vector<std::uint8_t> content(std::size_t{4} << 20, 0x5A);
    for (const char16_t* name : {u"a.bin", u"b.bin", u"c.bin", u"d.bin"}) w.AddFile(w.Root(), name, content);
    for (const char16_t* name : {u"e.bin", u"f.bin"}) w.AddFile(music, name, content);
    ASSERT_EQ(music, w.Root() + 1) << "the two folder clusters lie side by side";
    const std::size_t folderBytes = 2 * std::size_t{w.ClusterBytes()};
    const std::size_t rootAt = w.ClusterSector(w.Root()) * 512;

    struct Case {
        const char* what;
        std::vector<std::size_t> copySectors;  // where each copy of the two folder clusters starts
    };
    const Case cases[] = {
        {"four copies at cluster-aligned places", {2048, 4096, 6144, 8192}},
        {"four copies at odd sectors", {2051, 4101, 6147, 8197}},
        {"two copies one cluster apart", {4096, 4096 + 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> disk(kImageBytes, 0);
        for (std::size_t sector : c.copySectors)
            std::copy_n(w.Image().begin() + static_cast<std::ptrdiff_t>(rootAt), folderBytes,
                        disk.begin() + static_cast<std::ptrdiff_t>(sector * 512));
        qvtest::TempDir dir;
        const fs::path image = dir.path() / "copies.img", out = dir.path() / "out";
        qvtest::WriteFileBytes(image, disk);
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--recover", out.string()});
        ASSERT_LE(run.exitCode, 1) << run.Describe();
        std::int64_t written = 0;
        if (fs::exists(out))
            for (const auto& e : fs::recursive_directory_iterator(out))
                if (e.is_regular_file()) written += static_cast<std::int64_t>(e.file_size());
        EXPECT_LE(written, 2 * static_cast<std::int64_t>(kImageBytes)) << run.out;
        std::map<std::string, int> listed;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out)) {
            const std::string name = fs::path(row.path).filename().string();
            if (name.size() == 5 && name.ends_with(".bin")) ++listed[name];
        }
        for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "f.bin"})
            EXPECT_EQ(listed[name], 1) << name << " is listed once\n" << run.out;
    }
}

#endif

}  // namespace
