// Deleted exFAT files that used the FAT, through qvscan quick --recover on a
// volume made by mkfs.exfat and written byte by byte: a file whose FAT
// entries were zeroed on deletion comes back whole from the clusters free
// from its start on; one whose chain was kept follows its chain; one whose
// first cluster another file took is written from the cluster its entry
// names and listed as damaged, never as whole.
#include "ExFatTestWriter.h"

#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace fat_test;

namespace {

#ifdef QVSCAN_PATH

std::vector<std::uint8_t> Content(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = 0x12345u * (seed + 1u);
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

TEST(ExFatDeletedChain, AFileWhoseChainWasClearedIsReadOverTheFreeClusters) {
    ExFatTestWriter w(8);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
    const auto cleared = Content(41123, 1), kept = Content(30000, 2), taken = Content(20000, 3), live = Content(9000, 4);
    // 4 KiB clusters: each file fills several. A live file lies behind the
    // first one, and the clusters of "taken.bin" after its start stay free.
    w.AddFile(w.Root(), u"cleared.jpg", cleared, false);
    w.AddFile(w.Root(), u"live.bin", live, true);
    w.AddFile(w.Root(), u"kept.bin", kept, false);
    const std::uint32_t takenStart = w.AddFile(w.Root(), u"taken.bin", taken, false);
    ASSERT_TRUE(w.Delete(w.Root(), u"cleared.jpg", true));
    ASSERT_TRUE(w.Delete(w.Root(), u"kept.bin", false));
    ASSERT_TRUE(w.Delete(w.Root(), u"taken.bin", true));
    w.TakeCluster(takenStart);

    qvtest::TempDir dir;
    const fs::path image = dir.path() / "exfat.img", out = dir.path() / "out";
    qvtest::WriteFileBytes(image, w.Image());
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", image.string(), "--recover", out.string()});
    // taken.bin is written, damaged: its first cluster is another file's now.
    ASSERT_EQ(run.exitCode, 1) << run.Describe();
    EXPECT_EQ(run.err.find("recovery failed"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("# damaged\ttaken.bin\t"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("its first cluster now holds another file's data"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("# not checked\tkept.bin\tit was deleted and no check of its bytes told whether they are "
                           "still its own\n"),
              std::string::npos)
        << run.out;

    const struct {
        std::string name;
        const std::vector<std::uint8_t>* content;  // what is written
        std::string state;
    } cases[] = {
        // Read over the free clusters from its start: its place is a guess,
        // and its bytes open with no format that has a check.
        {"cleared.jpg", &cleared, "deleted,not checked"},
        // Its chain states where it lay, but only its bytes could say they
        // are still its own, and they open with no format that has a check.
        {"kept.bin", &kept, "deleted,not checked"},
        // Read from its start as one run: the bit taken left its bytes.
        {"taken.bin", &taken, "deleted,damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string state;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out))
            if (row.path == c.name) state = row.state;
        EXPECT_EQ(state, c.state) << run.out;
        const fs::path written = out / c.name;
        EXPECT_EQ(qvtest::ReadFileBytes(written), *c.content) << "written byte for byte\n" << run.out;
    }
}

// Stream entries whose data length is far past the volume (2^64 - 1, 2^40),
// set checksums left as they were: a file with a chain gives its chain, one
// without (contiguous data, or deleted with its chain cleared) ends where the
// next file starts, so the quick scan writes at most the image; each file is
// listed damaged and its own bytes come first.
TEST(ExFatDeletedChain, DataLengthsPastTheVolumeWriteNoMoreThanTheImage) {
    ExFatTestWriter w(8);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
    struct File {
        std::u16string name;
        bool contiguous;  // no FAT chain
        bool deleted;
        std::uint64_t length;  // written into its stream entry; 0 keeps the true one
        std::vector<std::uint8_t> content;
    };
    std::vector<File> files = {
        {u"run-live.bin", true, false, ~std::uint64_t{0}, Content(9000, 11)},
        {u"after1.bin", true, false, 0, Content(5000, 12)},
        {u"chain-live.bin", false, false, std::uint64_t{1} << 40, Content(13000, 13)},
        {u"after2.bin", true, false, 0, Content(5000, 14)},
        {u"run-gone.bin", true, true, std::uint64_t{1} << 40, Content(7000, 15)},
        {u"after3.bin", true, false, 0, Content(5000, 16)},
        {u"cleared-gone.bin", false, true, ~std::uint64_t{0}, Content(11000, 17)},
        {u"after4.bin", true, false, 0, Content(5000, 18)},
        {u"run-last.bin", true, false, std::uint64_t{1} << 40, Content(3000, 19)},
    };
    for (const File& f : files) w.AddFile(w.Root(), f.name, f.content, f.contiguous);
    for (const File& f : files) {
        if (f.deleted) {
            ASSERT_TRUE(w.Delete(w.Root(), f.name, !f.contiguous));
        }
        if (f.length != 0) {
            ASSERT_TRUE(w.SetEntryField(w.Root(), f.name, 32 + 24, f.length, 8, f.deleted, true));
        }
    }
    qvtest::TempDir dir;
    const fs::path image = dir.path() / "exfat.img", out = dir.path() / "out";
    qvtest::WriteFileBytes(image, w.Image());
    const std::int64_t imageBytes = static_cast<std::int64_t>(w.Image().size());
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", image.string(), "--recover", out.string()});
    ASSERT_EQ(run.exitCode, 1) << run.Describe();
    std::int64_t written = 0;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) written += static_cast<std::int64_t>(e.file_size());
    EXPECT_LE(written, imageBytes) << run.out;
    for (const File& f : files) {
        const std::string name(f.name.begin(), f.name.end());
        SCOPED_TRACE(name);
        std::string state;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out))
            if (row.path == name) {
                state = row.state;
                EXPECT_LE(row.size, imageBytes);
            }
        const std::vector<std::uint8_t> bytes = qvtest::ReadFileBytes(out / name);
        if (f.length == 0) {
            EXPECT_EQ(bytes, f.content) << "the files after them stay whole\n" << run.out;
            continue;
        }
        EXPECT_NE(state.find(",damaged"), std::string::npos) << run.out;
        ASSERT_GE(bytes.size(), f.content.size()) << run.out;
        EXPECT_TRUE(std::equal(f.content.begin(), f.content.end(), bytes.begin())) << "its own bytes come first";
    }
}

#endif

}  // namespace
