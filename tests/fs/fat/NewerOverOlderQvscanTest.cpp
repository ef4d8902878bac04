// A newer intact file written into an older deleted file's clusters and
// deleted too, on FAT16 (mtools), exFAT and NTFS (ntfs-3g): both claim the
// same clusters and nothing recorded orders them (FAT and exFAT keep no
// order; ntfs-3g writes no log sequence numbers). The older file's bytes
// now open with the whole newer file, so both decode; only the newer one's
// end lies at its stated size. Through qvscan quick --recover: the newer
// file is listed whole, with no damaged line, and written byte for byte;
// the older file is never listed whole with other bytes.
#include "ExFatTestWriter.h"
#include "NtfsMountedVolume.h"

#include "tests/support/ContentSamples.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using fat_test::ExFatTestWriter;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

#ifdef QVSCAN_PATH

struct Pair {
    const char* format;
    const char* extension;  // as FAT's short names keep it
    Bytes older, newer;
};

std::vector<Pair> Pairs() {
    return {
        {"JPEG", "JPG", qvtest::MakeJpegSample(640, 480, false), qvtest::MakeJpegSample(160, 120, false)},
        {"PNG", "PNG", qvtest::MakePngSample(300, 200), qvtest::MakePngSample(60, 40)},
        {"PDF", "PDF", qvtest::MakePdfSample(40, 0, false, true), qvtest::MakePdfSample(3, 0, false, true)},
        {"ZIP", "ZIP",
         qvtest::MakeZipSample({{"a.txt", qvtest::SampleText(60000, 1)}, {"b.txt", qvtest::SampleText(40000, 2)}}),
         qvtest::MakeZipSample({{"c.txt", qvtest::SampleText(9000, 3)}})},
    };
}

bool WriteHostFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// An image made, or why not; the leaf names the listing gives the two files.
struct Made {
    fs::path path;
    std::string skip;
    std::string older, newer;
};

// FAT16 through mtools: OLD/AOLD deleted, then BNEW written into its
// clusters (the lowest free ones) and deleted, in another folder so it does
// not take the older one's entry.
Made Fat16(const Pair& p) {
    const std::string ext = p.extension;
    qvtest::VolumeRecipe recipe{16u << 20, {"mkfs.fat", "-F", "16"}};
    recipe.fillName = std::string("newer ") + p.format + " over an older one";
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mcopy", "mdel", "mmd"}); !missing.empty()) return missing;
        if (!WriteHostFile(work / "older", p.older) || !WriteHostFile(work / "newer", p.newer))
            return "cannot write the sources";
        const std::string img = image.string();
        const std::vector<std::vector<std::string>> steps{
            {"mmd", "-i", img, "::/OLD"},
            {"mcopy", "-i", img, (work / "older").string(), "::/OLD/AOLD." + ext},
            {"mdel", "-i", img, "::/OLD/AOLD." + ext},
            {"mcopy", "-i", img, (work / "newer").string(), "::/BNEW." + ext},
            {"mdel", "-i", img, "::/BNEW." + ext}};
        for (const auto& step : steps)
            if (!qvtest::RunTool(step).Ok()) return step.front() + " failed";
        return {};
    };
    const qvtest::MadeImage& image = qvtest::Volume(recipe);
    return {image.path, image.skipReason, "#OLD." + ext, "#NEW." + ext};
}

// exFAT, written the way a driver writes: the older file in consecutive
// clusters, deleted; the newer one into the lowest free clusters, deleted.
Made ExFat(const Pair& p, const fs::path& file) {
    ExFatTestWriter w(16);
    if (!w.Ok()) return {{}, "mkfs.exfat is not available"};
    const std::uint32_t old = w.AddFolder(w.Root(), u"old");
    w.AddFile(old, u"older.bin", p.older, false);
    if (!w.Delete(old, u"older.bin")) return {{}, "delete failed"};
    w.AddFileInFreeClusters(w.Root(), u"newer.bin", p.newer);
    if (!w.Delete(w.Root(), u"newer.bin")) return {{}, "delete failed"};
    if (!qvtest::WriteFileBytes(file, w.Image())) return {{}, "cannot write the image"};
    return {file, {}, "older.bin", "newer.bin"};
}

// NTFS (4 KiB clusters) through an ntfs-3g mount: the older file written
// into a folder and deleted, then the newer one and deleted.
Made Ntfs(const Pair& p) {
    const qvtest::MadeImage& image = fat_test::NtfsMountedVolume(
        std::string("ntfs: newer ") + p.format + " over an older one", 16u << 20, [&](const fs::path& mnt) {
            std::error_code ec;
            return fs::create_directory(mnt / "old", ec) && WriteHostFile(mnt / "old" / "older.bin", p.older) &&
                   fs::remove(mnt / "old" / "older.bin", ec) && WriteHostFile(mnt / "newer.bin", p.newer) &&
                   fs::remove(mnt / "newer.bin", ec);
        });
    return {image.path, image.skipReason, "older.bin", "newer.bin"};
}

Bytes Noise(std::size_t n, std::uint32_t seed) {
    Bytes out(n);
    for (auto& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return out;
}

std::string Leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(NewerOverOlderQvscan, TheFileWhoseBytesEndAtItsSizeHoldsTheClusters) {
    qvtest::TempDir dir;
    int shapes = 0;
    for (const Pair& pair : Pairs()) {
        ASSERT_GT(pair.older.size(), pair.newer.size() + 8192) << pair.format;
        const std::vector<std::pair<std::string, std::function<Made()>>> volumes{
            {"FAT16", [&] { return Fat16(pair); }},
            {"exFAT", [&] { return ExFat(pair, dir.path() / (std::string(pair.format) + ".exfat.img")); }},
            {"NTFS", [&] { return Ntfs(pair); }},
        };
        for (const auto& [fsName, make] : volumes) {
            SCOPED_TRACE(fsName + " " + pair.format);
            const Made made = make();
            if (made.path.empty()) {
                std::printf("[ SKIPPED  ] %s %s: %s\n", fsName.c_str(), pair.format, made.skip.c_str());
                continue;
            }
            ++shapes;
            const fs::path out = dir.path() / "out" / (fsName + pair.format);
            const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", made.path.string(), "--recover", out.string()});
            ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.Describe();
            bool sawNewer = false, sawOlder = false;
            for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out)) {
                const std::string leaf = Leaf(row.path);
                if (leaf != made.newer && leaf != made.older) continue;
                const Bytes written = qvtest::ReadFileBytes(out / row.path);
                if (leaf == made.newer) {
                    sawNewer = true;
                    EXPECT_EQ(row.state, "deleted") << run.out;
                    EXPECT_TRUE(written == pair.newer) << row.path << " is not written as it was";
                    EXPECT_EQ(run.out.find("# damaged\t" + row.path + "\t"), std::string::npos) << run.out;
                    EXPECT_EQ(run.out.find("# not checked\t" + row.path + "\t"), std::string::npos) << run.out;
                } else {
                    sawOlder = true;
                    if (written != pair.older) {
                        EXPECT_NE(row.state, "deleted") << "other bytes listed whole\n" << run.out;
                    }
                }
            }
            EXPECT_TRUE(sawNewer && sawOlder) << run.out;
        }
    }
    if (shapes == 0) GTEST_SKIP() << "no volume could be made";
}

// exFAT: two different files of one size written into one first cluster
// within the same second (the times a driver keeps in whole seconds), both
// deleted: their entries look like two names of one file moved between
// folders. Nothing in the records tells them apart, so neither is whole
// unless its bytes check; these have no check: both are "not checked", and
// the older one, which reads the newer one's bytes, is never listed whole.
TEST(NewerOverOlderQvscan, NamesOnlyTimesJoinAreNotCheckedWithoutACheck) {
    qvtest::TempDir dir;
    const Bytes older = Noise(40000, 1), newer = Noise(40000, 2);
    ExFatTestWriter w(16);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
    const std::uint32_t a = w.AddFolder(w.Root(), u"a"), b = w.AddFolder(w.Root(), u"b");
    const std::uint32_t first = w.AddFile(a, u"older.bin", older);
    ASSERT_TRUE(w.Delete(a, u"older.bin"));
    ASSERT_EQ(w.AddFileInFreeClusters(b, u"newer.bin", newer), first);
    ASSERT_TRUE(w.Delete(b, u"newer.bin"));
    const fs::path image = dir.path() / "names.img", out = dir.path() / "out";
    ASSERT_TRUE(qvtest::WriteFileBytes(image, w.Image()));
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", image.string(), "--recover", out.string()});
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.Describe();
    int listed = 0;
    for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out)) {
        const std::string leaf = Leaf(row.path);
        if (leaf != "older.bin" && leaf != "newer.bin") continue;
        ++listed;
        EXPECT_NE(run.out.find("# not checked\t" + row.path + "\t"), std::string::npos) << run.out;
        EXPECT_TRUE(qvtest::ReadFileBytes(out / row.path) == newer) << row.path << " reads the newer file's bytes";
    }
    EXPECT_EQ(listed, 2) << run.out;
}

#endif  // QVSCAN_PATH

}  // namespace
