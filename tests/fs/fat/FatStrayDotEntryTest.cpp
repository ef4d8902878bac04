// Entries whose short name reads "." or ".." without being the folder's own
// links: qvscan quick and deep read the folder on past them, and list and
// write the file or folder such an entry names (under a safe name when it has
// no long name), so nothing behind or below it is lost.
#include "FatVolumeEdits.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

struct Shape {
    const char* name;
    int entry;           // slot of the deleted folder's first cluster that is changed
    const char* name11;  // the short name written there
};

TEST(FatStrayDotEntry, TheFilesBehindAStrayDotNameOfADeletedFolderComeBack) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdeltree");
    const ByteVec first = Content(3000, 1), second = Content(2500, 2), wav = Content(7000, 3);
    // Slots 0 and 1 are the folder's "." and "..", then FIRST.TXT,
    // SECOND.TXT and DELETED.WAV.
    const Shape shapes[] = {
        {"'.' on the first file", 2, ".          "},
        {"'..' on the second file", 3, "..         "},
        {"'.X' on the second file", 3, ".X         "},
    };
    for (const MadeFatVolume& v : kMadeFatVolumes)
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(v.name) + ", " + s.name);
            qvtest::VolumeRecipe recipe{v.bytes, v.format};
            recipe.fillName = std::string("deleted TRIP of three files, ") + s.name;
            recipe.fill = [&](const fs::path& image, const fs::path& work) {
                return DeletedFolderPatched(image, work, "TRIP",
                                            {{"FIRST.TXT", first}, {"SECOND.TXT", second}, {"DELETED.WAV", wav}},
                                            32u * static_cast<unsigned>(s.entry), ByteVec(s.name11, s.name11 + 11));
            };
            const qvtest::MadeImage& made = qvtest::Volume(recipe);
            ASSERT_TRUE(made.Ok()) << made.skipReason;
            for (const char* command : {"quick", "deep"}) {
                SCOPED_TRACE(command);
                qvtest::TempDir dir;
                const Recovered r = Recover(command, made.path, dir.path() / "out");
                EXPECT_NE(WrittenAs(r, wav), "") << "DELETED.WAV behind the stray name comes back\n" << r.run.out;
                // The file whose own entry reads "." or ".." comes back too.
                EXPECT_NE(WrittenAs(r, first), "") << "FIRST.TXT\n" << r.run.out;
                EXPECT_NE(WrittenAs(r, second), "") << "SECOND.TXT\n" << r.run.out;
                // No row of the listing is a dot name of its own.
                for (const auto& [path, row] : r.rows) {
                    const std::string leaf = path.substr(path.rfind('/') + 1);
                    EXPECT_TRUE(leaf != "." && leaf != "..") << path;
                }
            }
        }
}

// Folders with long names whose short names were changed to "." or "..":
// the quick scan still walks them, so the deleted files inside are listed
// under their own names and written whole, and the scan says success.
TEST(FatStrayDotEntry, FoldersWhoseShortNamesReadDotsAreStillWalked) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel");
    const ByteVec song = Content(28970, 4), notes = Content(5000, 5), kept = Content(900, 6);
    for (const MadeFatVolume& v : kMadeFatVolumes) {
        SCOPED_TRACE(v.name);
        qvtest::VolumeRecipe recipe{v.bytes, v.format};
        recipe.fillName = "two long-named folders, every root short name a dot name";
        recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
            const std::string img = image.string();
            if (!qvtest::RunTool({"mmd", "-i", img, "::/audio two"}).Ok() ||
                !qvtest::RunTool({"mmd", "-i", img, "::/old notes"}).Ok())
                return "mmd failed";
            if (!CopyInto(img, work, "::/audio two/deleted.mp3", song) ||
                !CopyInto(img, work, "::/old notes/gone notes.txt", notes) ||
                !CopyInto(img, work, "::/old notes/kept.txt", kept))
                return "mcopy failed";
            if (!qvtest::RunTool({"mdel", "-i", img, "::/audio two/deleted.mp3"}).Ok() ||
                !qvtest::RunTool({"mdel", "-i", img, "::/old notes/gone notes.txt"}).Ok())
                return "mdel failed";
            int n = 0;
            const bool changed = ChangeRootEntries(
                image, [](const std::string& name) { return name[0] != '\xE5'; },
                [&](ByteVec& root, std::size_t at) {
                    const std::string dots = n++ % 2 == 0 ? ".          " : "..         ";
                    std::copy(dots.begin(), dots.end(), root.begin() + static_cast<std::ptrdiff_t>(at));
                });
            return changed ? std::string() : "no root entry changed";
        };
        const qvtest::MadeImage& made = qvtest::Volume(recipe);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        qvtest::TempDir dir;
        const Recovered r = Recover("quick", made.path, dir.path() / "out");
        EXPECT_EQ(r.run.exitCode, 0) << r.run.err;
        EXPECT_EQ(WrittenAs(r, song), "audio two/#eleted.mp3") << r.run.out;
        EXPECT_EQ(WrittenAs(r, notes), "old notes/gone notes.txt") << r.run.out;
    }
}

#endif

}  // namespace
