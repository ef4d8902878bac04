// A deleted folder whose entries after its own "." and ".." hold a name that
// starts with a dot: qvscan quick and deep read the folder on past it, so the
// untouched file behind it comes back with its own bytes.
#include "FatVolumeEdits.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

struct Volume {
    const char* name;
    std::uint64_t bytes;
    std::vector<std::string> format;
};

struct Shape {
    const char* name;
    int entry;           // slot of the deleted folder's first cluster that is changed
    const char* name11;  // the short name written there
};

TEST(FatStrayDotEntry, TheFilesBehindAStrayDotNameOfADeletedFolderComeBack) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdeltree");
    const ByteVec first = Content(3000, 1), second = Content(2500, 2), wav = Content(7000, 3);
    const Volume volumes[] = {
        {"FAT16", 16u << 20, {"mkfs.fat", "-F", "16"}},
        {"FAT32", 40u << 20, {"mkfs.fat", "-F", "32", "-s", "1"}},
    };
    // Slots 0 and 1 are the folder's "." and "..", then FIRST.TXT,
    // SECOND.TXT and DELETED.WAV.
    const Shape shapes[] = {
        {"'.' on the first file", 2, ".          "},
        {"'..' on the second file", 3, "..         "},
        {"'.X' on the second file", 3, ".X         "},
    };
    for (const Volume& v : volumes)
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(v.name) + ", " + s.name);
            qvtest::VolumeRecipe recipe{v.bytes, v.format};
            recipe.fillName = std::string("deleted TRIP of three files, ") + s.name;
            recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
                const std::string img = image.string();
                if (!qvtest::RunTool({"mmd", "-i", img, "::/TRIP"}).Ok()) return "mmd failed";
                if (!CopyInto(img, work, "::/TRIP/FIRST.TXT", first) || !CopyInto(img, work, "::/TRIP/SECOND.TXT", second) ||
                    !CopyInto(img, work, "::/TRIP/DELETED.WAV", wav))
                    return "mcopy failed";
                if (!qvtest::RunTool({"mdeltree", "-i", img, "::/TRIP"}).Ok()) return "mdeltree failed";
                const FatLayout layout = LayoutOf(image);
                if (!layout.Ok()) return "no boot sector";
                const std::uint32_t folder = StartClusterOf(ReadAt(image, layout.rootOffset, layout.rootLength),
                                                            "\xE5RIP       ");
                if (folder < 2) return "deleted TRIP not found";
                const std::uint64_t at = layout.ClusterOffset(folder) + 32u * static_cast<unsigned>(s.entry);
                return WriteAt(image, at, ByteVec(s.name11, s.name11 + 11)) ? std::string() : "write failed";
            };
            const qvtest::MadeImage& made = qvtest::Volume(recipe);
            ASSERT_TRUE(made.Ok()) << made.skipReason;
            for (const char* command : {"quick", "deep"}) {
                SCOPED_TRACE(command);
                qvtest::TempDir dir;
                const Recovered r = Recover(command, made.path, dir.path() / "out");
                EXPECT_NE(WrittenAs(r, wav), "") << "DELETED.WAV behind the stray name comes back\n" << r.run.out;
                if (s.entry != 2) {
                    EXPECT_NE(WrittenAs(r, first), "") << "FIRST.TXT before it too\n" << r.run.out;
                }
                // No row of the listing is a dot name of its own.
                for (const auto& [path, row] : r.rows) {
                    const std::string leaf = path.substr(path.rfind('/') + 1);
                    EXPECT_TRUE(leaf != "." && leaf != "..") << path;
                }
            }
        }
}

#endif

}  // namespace
