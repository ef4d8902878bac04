// A cluster that a present folder or file of an exFAT volume holds is that
// one's, through qvscan quick and deep --recover on volumes mkfs.exfat made
// and filled byte by byte: a deleted folder whose cluster a present folder
// took lists none of the present files, entry sets inside a present file's
// bytes (what a file keeps of a volume) are no lost files, and a file whose
// last sector starts like a name entry leaves the folder after it whole.
#include "ExFatTestWriter.h"
#include "QuickScanHarness.h"

#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace fat_test;

namespace {

#ifdef QVSCAN_PATH

using Bytes = std::vector<std::uint8_t>;

// One scan of an image with --recover: its rows by path, and the bytes
// written for each file row.
struct Recovered {
    qvtest::ToolRun run;
    std::map<std::string, qvtest::ListingRow> rows;
    std::map<std::string, Bytes> written;
};

Recovered Recover(const char* command, const fs::path& image, const fs::path& out) {
    Recovered r;
    r.run = qvtest::RunTool({QVSCAN_PATH, command, image.string(), "--recover", out.string()});
    for (const qvtest::ListingRow& row : qvtest::ListingRows(r.run.out)) {
        r.rows[row.path] = row;
        if (!row.path.ends_with('/') && fs::exists(out / row.path)) r.written[row.path] = qvtest::ReadFileBytes(out / row.path);
    }
    return r;
}

TEST(ExFatLiveClustersQvscan, ADeletedFolderWhoseClusterALiveFolderTookListsNoneOfItsFiles) {
    // Old/ deleted, then New/ made and New/Box/ written into the cluster
    // Old/ freed, with two photos in it.
    ExFatTestWriter w(8);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
    const std::uint32_t old = w.AddFolder(w.Root(), u"Old");
    w.AddFile(old, u"old1.txt", Pattern(700, 1));
    ASSERT_TRUE(w.Delete(w.Root(), u"Old"));
    const std::uint32_t folderNew = w.AddFolder(w.Root(), u"New");
    const std::uint32_t box = w.AddFolderInFreeClusters(folderNew, u"Box");
    ASSERT_EQ(box, old) << "Box takes the cluster Old freed";
    const std::map<std::string, Bytes> photos = {{"box1.jpg", Pattern(9000, 2)}, {"box2.jpg", Pattern(7000, 3)}};
    for (const auto& [name, bytes] : photos) w.AddFile(box, std::u16string(name.begin(), name.end()), bytes);
    qvtest::TempDir dir;
    const fs::path image = dir.path() / "reused.img";
    ASSERT_TRUE(qvtest::WriteFileBytes(image, w.Image()));

    for (const char* command : {"quick", "deep"}) {
        SCOPED_TRACE(command);
        const Recovered r = Recover(command, image, dir.path() / command);
        ASSERT_LE(r.run.exitCode, 1) << r.run.Describe();
        EXPECT_TRUE(r.rows.contains("Old/")) << r.run.out;
        for (const auto& [name, bytes] : photos) {
            const auto row = r.rows.find("New/Box/" + name);
            ASSERT_NE(row, r.rows.end()) << name << "\n" << r.run.out;
            EXPECT_EQ(row->second.state, "live") << r.run.out;
            EXPECT_TRUE(r.written.contains(row->first) && r.written.at(row->first) == bytes) << name;
            // Nothing under Old/ is written with the photos' bytes.
            for (const auto& [path, got] : r.written)
                EXPECT_FALSE(path.starts_with("Old/") && got == bytes) << path << "\n" << r.run.out;
        }
    }
}

TEST(ExFatLiveClustersQvscan, AFileWhoseLastSectorStartsLikeANameEntryLeavesTheNextFolderWhole) {
    const struct {
        const char* what;
        std::uint8_t type;
    } cases[] = {{"a present name entry's type (C1 00)", 0xC1}, {"a deleted name entry's type (41 00)", 0x41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExFatTestWriter w(8);
        if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
        // Two whole clusters: its last sector is the one before Docs/'s cluster.
        Bytes before = Pattern(2 * w.ClusterBytes(), 4);
        before[before.size() - 512] = c.type;
        before[before.size() - 511] = 0;
        const std::uint32_t first = w.AddFile(w.Root(), u"before.bin", before);
        const std::uint32_t docs = w.AddFolder(w.Root(), u"Docs");
        ASSERT_EQ(docs, first + 2) << "Docs/ follows the file's last cluster";
        const std::map<std::string, Bytes> texts = {{"a.txt", Pattern(1500, 5)}, {"b.txt", Pattern(1600, 6)}};
        for (const auto& [name, bytes] : texts) w.AddFile(docs, std::u16string(name.begin(), name.end()), bytes);
        qvtest::TempDir dir;
        const fs::path image = dir.path() / "tail.img";
        ASSERT_TRUE(qvtest::WriteFileBytes(image, w.Image()));

        const Recovered r = Recover("deep", image, dir.path() / "out");
        ASSERT_LE(r.run.exitCode, 1) << r.run.Describe();
        for (const auto& [name, bytes] : texts) {
            const auto row = r.rows.find("Docs/" + name);
            ASSERT_NE(row, r.rows.end()) << name << "\n" << r.run.out;
            EXPECT_EQ(row->second.state, "live") << r.run.out;
            EXPECT_TRUE(r.written.contains(row->first) && r.written.at(row->first) == bytes) << name;
        }
        for (const auto& [path, row] : r.rows) EXPECT_FALSE(path.starts_with("LostFiles/")) << r.run.out;
    }
}

TEST(ExFatLiveClustersQvscan, EntrySetsInsideALiveFileAreNoLostFiles) {
    // A 4 MiB exFAT volume with a folder and sixteen files; what of it a
    // file of a 16 MiB volume keeps (clusters as large as the outer's).
    ExFatTestWriter inner(4);
    if (!inner.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
    const std::uint32_t folder = inner.AddFolder(inner.Root(), u"Inner");
    for (unsigned i = 0; i < 8; ++i) {
        const std::u16string digit(1, static_cast<char16_t>(u'0' + i));
        inner.AddFile(folder, u"in" + digit + u".bin", Pattern(3000 + i * 100, 10 + i));
        inner.AddFile(inner.Root(), u"r" + digit + u".bin", Pattern(2000 + i * 100, 30 + i));
    }
    const auto from = [&](std::uint32_t cluster) {
        return inner.Image().begin() + static_cast<std::ptrdiff_t>(inner.ClusterSector(cluster) * 512);
    };
    const struct {
        const char* what;
        Bytes kept;
    } cases[] = {
        {"the folder's cluster", Bytes(from(folder), from(folder + 1))},
        {"the volume's cluster heap, without its boot region and FAT", Bytes(from(2), inner.Image().end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExFatTestWriter outer(16);
        if (!outer.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
        const Bytes note = Pattern(500, 7);
        outer.AddFile(outer.Root(), u"note.txt", note);
        outer.AddFile(outer.Root(), u"kept.bin", c.kept);
        qvtest::TempDir dir;
        const fs::path image = dir.path() / "outer.img";
        ASSERT_TRUE(qvtest::WriteFileBytes(image, outer.Image()));

        const Recovered r = Recover("deep", image, dir.path() / "out");
        ASSERT_LE(r.run.exitCode, 1) << r.run.Describe();
        for (const auto& [path, row] : r.rows) EXPECT_FALSE(path.starts_with("LostFiles/")) << r.run.out;
        for (const auto& [name, bytes] : std::map<std::string, Bytes>{{"kept.bin", c.kept}, {"note.txt", note}}) {
            const auto row = r.rows.find(name);
            ASSERT_NE(row, r.rows.end()) << name << "\n" << r.run.out;
            EXPECT_EQ(row->second.state, "live") << r.run.out;
            EXPECT_TRUE(r.written.contains(name) && r.written.at(name) == bytes) << name;
        }
    }
}

// Deleted entry sets whose stream entries lie (lengths of 1 to 64 MiB from
// first clusters anywhere in a 64 MiB volume, with or without a FAT chain,
// their checksums right) beside a folder of three intact present files:
// together they claim many times the volume, and what the recovery writes
// stays within the image, the present files byte for byte.
TEST(ExFatLiveClustersQvscan, SetsWhoseStreamEntriesLieWriteNoMoreThanTheImage) {
    for (const unsigned sets : {40u, 1000u}) {
        SCOPED_TRACE(std::to_string(sets) + " lying sets");
        ExFatTestWriter w(64);
        if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
        const std::uint32_t keep = w.AddFolder(w.Root(), u"Keep");
        std::map<std::string, Bytes> live;
        for (unsigned i = 0; i < 3; ++i) {
            const std::string name = "live" + std::to_string(i) + ".bin";
            live[name] = Pattern(20000 + i * 1000, 100 + i);
            w.AddFile(keep, std::u16string(name.begin(), name.end()), live[name], i != 1);
        }
        // 40 sets fit in the root's cluster; a thousand go to a folder of their own.
        const std::uint32_t folder = sets * 96 < 3500 ? w.Root() : w.AddFolder(w.Root(), u"Junk", (sets * 96) / w.ClusterBytes() + 1);
        std::uint32_t x = 12345;
        const auto next = [&x] { return x = x * 1103515245u + 12345u; };
        for (unsigned i = 0; i < sets; ++i) {
            const std::string name = "lie" + std::to_string(1000 + i) + ".bin";
            const std::uint64_t length = (std::uint64_t{1} << 20) + next() % (std::uint64_t{63} << 20);
            const std::uint32_t first = 6 + next() % 16000;
            w.AddDeletedSet(folder, std::u16string(name.begin(), name.end()), first, length, next() % 2 == 0);
        }
        qvtest::TempDir dir;
        const fs::path image = dir.path() / "lying.img";
        ASSERT_TRUE(qvtest::WriteFileBytes(image, w.Image()));
        for (const char* command : {"quick", "deep"}) {
            SCOPED_TRACE(command);
            const fs::path out = dir.path() / command;
            const Recovered r = Recover(command, image, out);
            ASSERT_LE(r.run.exitCode, 1) << r.run.Describe();
            for (const auto& [name, bytes] : live) {
                const auto row = r.rows.find("Keep/" + name);
                ASSERT_NE(row, r.rows.end()) << name << "\n" << r.run.out;
                EXPECT_EQ(row->second.state, "live");
                EXPECT_TRUE(r.written.contains(row->first) && r.written.at(row->first) == bytes) << name;
            }
            std::uint64_t written = 0;
            for (const auto& e : fs::recursive_directory_iterator(out))
                if (e.is_regular_file()) written += e.file_size();
            EXPECT_LE(written, w.Image().size()) << r.run.out;
            std::printf("[   INFO   ] %u lying sets, %s: %llu bytes written of a %zu-byte image\n", sets, command,
                        static_cast<unsigned long long>(written), w.Image().size());
        }
    }
}

#endif

}  // namespace
