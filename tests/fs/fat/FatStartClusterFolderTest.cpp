// Deleted FAT32 files whose entries lost the high half of their start
// cluster, beside a folder that is their only neighbour with a high half:
// the folder grew after they were written, so its chain reaches past them,
// and their start clusters are estimated from it. qvscan quick and deep
// write them whole, with their own bytes.
#include "FatVolumeEdits.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

TEST(FatStartClusterFolder, FilesBehindAFolderThatGrewLaterComeBackWhole) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel");
    // 512-byte clusters: BIG.BIN fills the clusters below 0x10000, so DIR
    // and the four files lie above it; the low halves the entries keep name
    // clusters inside BIG.BIN.
    const std::vector<ByteVec> four = {Content(3000, 41), Content(7000, 42), Content(1200, 43), Content(9999, 44)};
    const std::vector<std::string> names = {"ALPHA.TXT", "BRAVO.TXT", "CHARLIE.TXT", "DELTA.TXT"};
    qvtest::VolumeRecipe recipe{64u << 20, {"mkfs.fat", "-F", "32", "-s", "1"}};
    recipe.fillName = "BIG.BIN, DIR above 0x10000, four deleted files behind it with cleared high halves, DIR grown";
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        const std::string img = image.string();
        if (!CopyInto(img, work, "::/BIG.BIN", Content(33u << 20, 40))) return "mcopy failed";
        if (!qvtest::RunTool({"mmd", "-i", img, "::/DIR"}).Ok()) return "mmd failed";
        for (std::size_t i = 0; i < four.size(); ++i)
            if (!CopyInto(img, work, "::/" + names[i], four[i])) return "mcopy failed";
        // Forty entries more than DIR's first cluster holds: its chain goes
        // on behind the four files.
        for (int i = 0; i < 40; ++i)
            if (!CopyInto(img, work, "::/DIR/F" + std::to_string(i) + ".TXT", Content(100, 100 + i)))
                return "mcopy failed";
        for (const std::string& name : names)
            if (!qvtest::RunTool({"mdel", "-i", img, "::/" + name}).Ok()) return "mdel failed";
        const bool cleared = ChangeRootEntries(
            image, [](const std::string& name) { return name[0] == '\xE5'; },
            [](ByteVec& root, std::size_t at) { root[at + 20] = root[at + 21] = 0; });
        return cleared ? std::string() : "no deleted entries to change";
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    const FatLayout layout = LayoutOf(made.path);
    ASSERT_TRUE(layout.Ok());
    ASSERT_GE(StartClusterOf(ReadAt(made.path, layout.rootOffset, layout.rootLength), "DIR        "), 0x10000u)
        << "DIR lies above 0x10000";

    for (const char* command : {"quick", "deep"}) {
        SCOPED_TRACE(command);
        qvtest::TempDir dir;
        const Recovered r = Recover(command, made.path, dir.path() / "out");
        for (std::size_t i = 0; i < four.size(); ++i) {
            SCOPED_TRACE(names[i]);
            const std::string written = WrittenAs(r, four[i]);
            EXPECT_NE(written, "") << "the deleted file comes back byte for byte\n" << r.run.out;
            if (written.empty()) continue;
            ASSERT_EQ(r.rows.count(written), 1u) << r.run.out;
            // Not damaged; its run is read from its start without a chain, so
            // its place is a guess its bytes (of no checked format) cannot settle.
            EXPECT_EQ(r.rows.at(written).state, "deleted,not checked") << "not damaged";
        }
    }
}

#endif

}  // namespace
