// Deleted files whose clusters other files now hold, through qvscan quick and
// deep --recover on volumes made by the real tools and filled the way people fill
// them: files deleted, then new files written over their clusters. Every
// deleted file listed is either written byte for byte as it was, or listed
// damaged (with the clusters that now hold other files' data on its
// "# damaged" line), or not written at all; never other bytes counted whole.
#include "ExFatTestWriter.h"
#include "FatTestSupport.h"

#include "tests/support/ImageMaker.h"
#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace fat_test;
using Bytes = std::vector<std::uint8_t>;

#ifdef QVSCAN_PATH

Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes out(size);
    std::uint32_t x = seed * 2654435761u + 7;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

// A made image with the contents of its deleted files by name (leaf names
// are unique in each volume); empty path and a reason when it could not be made.
struct HeldImage {
    fs::path path;
    std::map<std::string, Bytes> deleted;
    std::string skipReason;
};

bool WriteHostFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// NTFS, 4 KiB clusters, through an ntfs-3g mount: 120 small files in 4
// folders, 90 of them deleted, then 6 files of 100-400 KB written.
HeldImage NtfsOverwritten() {
    HeldImage made;
    const char* folders[] = {"alpha", "bravo", "charlie", "delta"};
    auto smallFile = [&](unsigned i) {
        return std::pair{std::string(folders[i % 4]) + "/small" + std::to_string(i) + ".dat",
                         Pattern(2000 + (i * 1531) % 14000, i)};
    };
    const qvtest::MadeImage& image = qvtest::CachedImage(
        "ntfs 4k: 120 small files, 90 deleted, 6 large written after", [&](const fs::path& file, const fs::path& work) {
            if (std::string missing = qvtest::MissingTools({"mkntfs", "ntfs-3g", "umount"}); !missing.empty())
                return missing;
            if (access("/dev/fuse", R_OK | W_OK) != 0) return std::string("no usable /dev/fuse for ntfs-3g");
            if (!qvtest::MakeSparseFile(file, 64u << 20)) return std::string("cannot make the image file");
            if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", file.string()}).Ok())
                return std::string("mkntfs failed");
            const fs::path mnt = work / "mnt";
            fs::create_directory(mnt);
            if (!qvtest::RunTool({"ntfs-3g", file.string(), mnt.string()}).Ok())
                return std::string("ntfs-3g could not mount the image");
            bool ok = true;
            for (const char* f : folders) ok = ok && fs::create_directory(mnt / f);
            for (unsigned i = 0; ok && i < 120; ++i) {
                const auto [name, bytes] = smallFile(i);
                ok = WriteHostFile(mnt / name, bytes);
            }
            std::error_code ec;
            for (unsigned i = 0; ok && i < 120; ++i)
                if (i % 4 != 3) ok = fs::remove(mnt / smallFile(i).first, ec);
            for (unsigned i = 0; ok && i < 6; ++i)
                ok = WriteHostFile(mnt / folders[i % 4] / ("large" + std::to_string(i) + ".bin"),
                                   Pattern(100000 + i * 60000, 500 + i));
            const bool unmounted = qvtest::RunTool({"umount", mnt.string()}).Ok();
            return ok && unmounted ? std::string() : std::string("filling the mounted volume failed");
        });
    if (!image.Ok()) {
        made.skipReason = image.skipReason;
        return made;
    }
    made.path = image.path;
    for (unsigned i = 0; i < 120; ++i)
        if (i % 4 != 3) {
            auto [name, bytes] = smallFile(i);
            made.deleted[name.substr(name.find('/') + 1)] = std::move(bytes);
        }
    return made;
}

// The exFAT images below are written byte by byte into what mkfs.exfat made
// (4 KiB clusters), into a file of the test.
HeldImage ExFatImage(ExFatTestWriter& w, const fs::path& file, std::map<std::string, Bytes> deleted) {
    HeldImage made;
    if (!qvtest::WriteFileBytes(file, w.Image())) {
        made.skipReason = "cannot write the image";
        return made;
    }
    made.path = file;
    made.deleted = std::move(deleted);
    return made;
}

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A camera card: 30 photos, 20 deleted, then two videos written into the
// clusters the card calls free.
HeldImage ExFatCameraCard(const fs::path& file) {
    ExFatTestWriter w(32);
    if (!w.Ok()) return {{}, {}, "mkfs.exfat is not available"};
    const std::uint32_t dcim = w.AddFolder(w.Root(), u"DCIM", 2);
    std::map<std::string, Bytes> deleted;
    std::vector<std::pair<std::u16string, Bytes>> photos;
    for (unsigned i = 0; i < 30; ++i) {
        std::u16string name = u"IMG_" + std::u16string(1, static_cast<char16_t>(u'A' + i)) + u".JPG";
        photos.emplace_back(name, Pattern(20000 + (i * 7919) % 40000, 100 + i));
        w.AddFile(dcim, photos.back().first, photos.back().second);
    }
    for (unsigned i = 0; i < 30; ++i)
        if (i % 3 != 2) {
            if (!w.Delete(dcim, photos[i].first)) return {{}, {}, "delete failed"};
            deleted[Narrow(photos[i].first)] = photos[i].second;
        }
    w.AddFileInFreeClusters(dcim, u"MOV_1.MP4", Pattern(300000, 900));
    w.AddFileInFreeClusters(dcim, u"MOV_2.MP4", Pattern(200000, 901));
    return ExFatImage(w, file, std::move(deleted));
}

// A deleted file whose FAT chain was left (as exFAT drivers leave it) and a
// larger live file written later from the same first cluster on: the deleted
// file's start now begins the live file's chain, which runs on past its size.
HeldImage ExFatChainIntoLiveChain(const fs::path& file) {
    ExFatTestWriter w(8);
    if (!w.Ok()) return {{}, {}, "mkfs.exfat is not available"};
    const Bytes old = Pattern(55648, 11), kept = Pattern(30000, 12);
    w.AddFile(w.Root(), u"old.bin", old, false);
    w.AddFile(w.Root(), u"kept.bin", kept, false);
    if (!w.Delete(w.Root(), u"old.bin", false)) return {{}, {}, "delete failed"};
    w.AddFileInFreeClusters(w.Root(), u"new.bin", Pattern(133472, 13));
    // Deleted after: nothing took its clusters.
    if (!w.Delete(w.Root(), u"kept.bin", false)) return {{}, {}, "delete failed"};
    return ExFatImage(w, file, {{"old.bin", old}, {"kept.bin", kept}});
}

// A file deleted, its clusters taken by a later, larger file deleted as well
// (both chains left in the FAT); the later one's times say it is the newer.
HeldImage ExFatOverlappingDeleted(const fs::path& file) {
    ExFatTestWriter w(8);
    if (!w.Ok()) return {{}, {}, "mkfs.exfat is not available"};
    const Bytes older = Pattern(30000, 21), newer = Pattern(50000, 22);
    w.AddFile(w.Root(), u"older.bin", older, false);
    if (!w.Delete(w.Root(), u"older.bin", false)) return {{}, {}, "delete failed"};
    w.AddFileInFreeClusters(w.Root(), u"newer.bin", newer);
    // Modified a day after the older file (exFAT timestamps: date in the high half).
    w.SetEntryField(w.Root(), u"newer.bin", 12, (std::uint64_t{0x5A21} << 16), 4);
    w.SetEntryField(w.Root(), u"newer.bin", 8, (std::uint64_t{0x5A21} << 16), 4);
    if (!w.Delete(w.Root(), u"newer.bin", false)) return {{}, {}, "delete failed"};
    return ExFatImage(w, file, {{"older.bin", older}, {"newer.bin", newer}});
}

// FAT12 through mtools: a file deleted, a later file written over its
// clusters and deleted too.
HeldImage Fat12OverlappingDeleted() {
    HeldImage made;
    const Bytes older = Pattern(9000, 31), newer = Pattern(5000, 32);
    qvtest::VolumeRecipe recipe{4u << 20, {"mkfs.fat", "-F", "12", "-s", "4"}};
    recipe.fillName = "fat12: DOCS/OLDER.BIN deleted, NEWER.BIN written over it and deleted";
    // The two entries lie in different folders, so the later one does not
    // take the earlier one's directory slot.
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mcopy", "mdel", "mmd"}); !missing.empty()) return missing;
        const std::string img = image.string();
        const fs::path source = work / "source";
        if (!qvtest::RunTool({"mmd", "-i", img, "::/DOCS"}).Ok()) return "mmd failed";
        if (!qvtest::WriteFileBytes(source, older) ||
            !qvtest::RunTool({"mcopy", "-i", img, source.string(), "::/DOCS/OLDER.BIN"}).Ok() ||
            !qvtest::RunTool({"mdel", "-i", img, "::/DOCS/OLDER.BIN"}).Ok())
            return "writing OLDER.BIN failed";
        if (!qvtest::WriteFileBytes(source, newer) ||
            !qvtest::RunTool({"mcopy", "-i", img, source.string(), "::/NEWER.BIN"}).Ok() ||
            !qvtest::RunTool({"mdel", "-i", img, "::/NEWER.BIN"}).Ok())
            return "writing NEWER.BIN failed";
        return {};
    };
    const qvtest::MadeImage& image = qvtest::Volume(recipe);
    if (!image.Ok()) {
        made.skipReason = image.skipReason;
        return made;
    }
    made.path = image.path;
    made.deleted = {{"#LDER.BIN", older}, {"#EWER.BIN", newer}};
    return made;
}

std::string Leaf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TEST(HeldClustersQvscan, EveryDeletedFileIsItsOwnBytesOrMarkedDamaged) {
    qvtest::TempDir dir;
    struct Case {
        const char* what;
        HeldImage image;
        std::size_t atLeastHeld;  // deleted files whose clusters the shape gives to others
        std::vector<std::string> whole;  // deleted files nothing else took: written whole
    };
    const Case cases[] = {
        {"NTFS: small files deleted, large files written over them", NtfsOverwritten(), 1, {}},
        {"exFAT camera card: photos deleted, videos written", ExFatCameraCard(dir.path() / "card.img"), 1, {}},
        {"exFAT: a deleted file's chain runs into a live file's", ExFatChainIntoLiveChain(dir.path() / "chain.img"), 1,
         {"kept.bin"}},
        {"exFAT: two deleted files claim the same clusters", ExFatOverlappingDeleted(dir.path() / "overlap.img"), 1,
         {"newer.bin"}},
        {"FAT12: two deleted files claim the same clusters", Fat12OverlappingDeleted(), 1, {}},
    };
    for (const Case& c : cases)
        for (const char* command : {"quick", "deep"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            if (c.image.path.empty()) {
                std::printf("[ SKIPPED  ] %s: %s\n", c.what, c.image.skipReason.c_str());
                continue;
            }
            const fs::path out = dir.path() / "out" / (std::to_string(&c - cases) + command);
            const qvtest::ToolRun run =
                qvtest::RunTool({QVSCAN_PATH, command, c.image.path.string(), "--recover", out.string()});
            ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.Describe();

            std::map<std::string, std::string> damagedLines;  // leaf -> its "# damaged" line
            std::istringstream lines(run.out);
            for (std::string line; std::getline(lines, line);)
                if (line.starts_with("# damaged\t")) {
                    const std::string path = line.substr(10, line.find('\t', 10) - 10);
                    damagedLines[Leaf(path)] = line;
                }
            std::size_t listed = 0, whole = 0, held = 0;
            std::set<std::string> wholeNames;
            for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out)) {
                const auto expected = c.image.deleted.find(Leaf(row.path));
                if (expected == c.image.deleted.end() || row.path.ends_with('/')) continue;
                ++listed;
                const fs::path written = out / row.path;
                const bool right = fs::exists(written) && qvtest::ReadFileBytes(written) == expected->second;
                const bool damaged = row.state.find("damaged") != std::string::npos;
                whole += right && !damaged;
                if (right && !damaged) wholeNames.insert(Leaf(row.path));
                if (!fs::exists(written)) continue;  // not written: reported as failed, never counted
                if (!right) {
                    EXPECT_TRUE(damaged) << row.path << " holds other bytes but is listed " << row.state;
                    EXPECT_TRUE(damagedLines.contains(Leaf(row.path)))
                        << row.path << " has no damaged line\n" << run.out;
                }
                if (damagedLines.contains(Leaf(row.path)) &&
                    damagedLines[Leaf(row.path)].find("clusters now hold other files' data") != std::string::npos)
                    ++held;
            }
            EXPECT_GT(listed, 0u) << run.out;
            for (const std::string& name : c.whole) EXPECT_TRUE(wholeNames.contains(name)) << name << "\n" << run.out;
            EXPECT_GE(held + (listed - whole), c.atLeastHeld) << "the shape did not overwrite anything\n" << run.out;
            std::printf("[   INFO   ] %s, %s: %zu deleted files listed, %zu whole, %zu with clusters held by others\n",
                        c.what, command, listed, whole, held);
        }
}

#endif

}  // namespace
