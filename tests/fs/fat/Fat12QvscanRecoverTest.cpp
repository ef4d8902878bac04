// qvscan quick --recover on FAT12 volumes as mkfs.fat makes them, filled and
// partly deleted with mtools: volumes of a few MiB up to past 32 MiB,
// floppy-sized ones and one inside a partition table written by sfdisk.
// Every deleted file is listed under its deleted short name with its size
// and written with its own bytes.
#include "FatTestSupport.h"
#include "MtoolsDeletedFiles.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

// mkfs.fat with its own choices for the size: media byte, cluster size,
// root entries and FAT padding.
qvtest::VolumeRecipe Fat12Volume(std::uint64_t bytes) {
    qvtest::VolumeRecipe recipe{bytes, {"mkfs.fat", "-F", "12"}};
    recipe.fillName = std::string("fat12: ") + kMtoolsFillName;
    recipe.fill = FillWithMtoolsFiles;
    return recipe;
}

TEST(Fat12QvscanRecover, EveryDeletedFileOfMkfsVolumesComesBackWhole) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel", "sfdisk");
    struct Case {
        const char* what;
        qvtest::VolumeRecipe volume;
        const char* sfdiskScript;  // null: the volume is the image
    };
    const Case cases[] = {
        {"4 MiB, mkfs.fat's defaults", Fat12Volume(4u << 20), nullptr},
        {"1.44 MB floppy (media F0, one sector per cluster)", Fat12Volume(1474560), nullptr},
        {"720 KB floppy (112 root entries, two sectors per cluster)", Fat12Volume(737280), nullptr},
        {"16 MiB (each FAT copy padded to 16 sectors)", Fat12Volume(16u << 20), nullptr},
        {"40 MiB (sector count in the 32-bit field)", Fat12Volume(40u << 20), nullptr},
        {"4 MiB inside an MBR partition", Fat12Volume(4u << 20),
         "label: dos\nstart=2048, size=8192, type=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qvtest::MadeImage& made =
            c.sfdiskScript ? qvtest::Disk({8u << 20, false, c.sfdiskScript, {c.volume}}) : qvtest::Volume(c.volume);
        ASSERT_TRUE(made.Ok()) << made.skipReason;

        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        std::vector<std::string> command = {QVSCAN_PATH, "quick", made.path.string()};
        if (c.sfdiskScript) command.insert(command.end(), {"--partition", "0"});
        command.insert(command.end(), {"--recover", out.string()});
        const qvtest::ToolRun run = qvtest::RunTool(command);
        if (!run.Ok()) {
            ADD_FAILURE() << run.Describe();
            continue;
        }

        EXPECT_EQ(ListedFiles(run.out), ExpectedDeletedFiles()) << run.out;
        for (const MtoolsFile& file : kMtoolsFiles) {
            if (!file.shown) continue;
            EXPECT_EQ(qvtest::ReadFileBytes(out / file.shown), ContentOf(file)) << file.shown;
        }
    }
}

#endif

}  // namespace
