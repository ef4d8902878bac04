// A deleted folder whose "." or ".." entry took one damaged byte: quick and
// deep both read the folder from its own cluster on, list its deleted files
// under it and write them whole; the folder is listed once as damaged, and no
// folder is counted as not read.
#include "FatVolumeEdits.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

struct Damage {
    const char* name;
    std::size_t offset;  // byte of the folder's first cluster that is changed
    std::uint8_t value;
};

TEST(FatDamagedFolderLink, OneDamagedByteInADeletedFoldersLinkHidesNoFile) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdeltree");
    const ByteVec songs[] = {Content(3000, 11), Content(6000, 12), Content(9000, 13)};
    // Slot 0 is the folder's ".", slot 1 its "..".
    const Damage damages[] = {
        {"'..' reads '. '", 32 + 1, ' '},
        {"'..' lost its folder attribute", 32 + 11, 0x20},
        {"'.' reads 'X'", 0, 'X'},
        {"'.' marked deleted", 0, 0xE5},
    };
    for (const MadeFatVolume& v : kMadeFatVolumes)
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(v.name) + ", " + d.name);
            qvtest::VolumeRecipe recipe{v.bytes, v.format};
            recipe.fillName = std::string("deleted AUDIO2 of three songs, ") + d.name;
            recipe.fill = [&](const fs::path& image, const fs::path& work) {
                return DeletedFolderPatched(image, work, "AUDIO2",
                                            {{"SONG1.MP3", songs[0]}, {"SONG2.MP3", songs[1]}, {"SONG3.MP3", songs[2]}},
                                            d.offset, ByteVec{d.value});
            };
            const qvtest::MadeImage& made = qvtest::Volume(recipe);
            ASSERT_TRUE(made.Ok()) << made.skipReason;
            for (const char* command : {"quick", "deep"}) {
                SCOPED_TRACE(command);
                qvtest::TempDir dir;
                const Recovered r = Recover(command, made.path, dir.path() / "out");
                EXPECT_EQ(r.run.exitCode, 0) << r.run.err;
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(WrittenAs(r, songs[i]), "#UDIO2/#ONG" + std::to_string(i + 1) + ".MP3") << r.run.out;
                EXPECT_EQ(r.run.out.find("Folders that did not read"), std::string::npos) << r.run.out;
                int folderRows = 0;
                for (const qvtest::ListingRow& row : qvtest::ListingRows(r.run.out))
                    if (row.path == "#UDIO2/") {
                        ++folderRows;
                        EXPECT_EQ(row.state, "deleted,damaged");
                    }
                EXPECT_EQ(folderRows, 1) << r.run.out;
            }
        }
}

#endif

}  // namespace
