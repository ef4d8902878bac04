// The fields of a deleted folder's entry that only its clusters can tell: a
// size field set to 2 GiB, a start cluster of 0 (the root's number in a
// "..") or 1, in a root entry and in a subfolder's. The quick walk hands a
// folder over with no size and never under a cluster outside the data area
// (0 would make it the root), and the files of the root stay in the root.
#include "FatVolumeEdits.h"
#include "QuickScanHarness.h"
#include "fs/fat/CFATQuickSearch.h"
#include "fs/fat/FatFileSystems.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace fat_test;

struct Field {
    const char* name;
    bool inner;          // the entry of INNER in DOCS's first cluster, else DOCS's root entry
    std::size_t offset;  // in the entry
    ByteVec value;
};

TEST(FatFolderEntryFields, AFoldersSizeAndStartFieldsPlaceNothingTheyCannotHold) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdeltree", "mdel");
    const ByteVec inside = Content(5000, 21), beside = Content(7000, 22), deeper = Content(3000, 23);
    const Field fields[] = {
        {"DOCS size field 2 GiB", false, 28, {0x00, 0x00, 0x00, 0x80}},
        {"DOCS start cluster 0", false, 26, {0x00, 0x00}},
        {"DOCS start cluster 1", false, 26, {0x01, 0x00}},
        {"INNER size field 2 GiB", true, 28, {0x00, 0x00, 0x00, 0x80}},
        {"INNER start cluster 0", true, 26, {0x00, 0x00}},
        {"INNER start cluster 1", true, 26, {0x01, 0x00}},
    };
    for (const MadeFatVolume& v : kMadeFatVolumes)
        for (const Field& f : fields) {
            SCOPED_TRACE(std::string(v.name) + ", " + f.name);
            qvtest::VolumeRecipe recipe{v.bytes, v.format};
            recipe.fillName = std::string("deleted DOCS and DOCS/INNER beside a deleted root file, ") + f.name;
            recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
                if (!CopyInto(image.string(), work, "::/BESIDE.TXT", beside)) return "mcopy failed";
                // DOCS's first cluster: ".", "..", then INNER's entry.
                const std::string why =
                    DeletedFolderPatched(image, work, "DOCS", {{"INNER/DEEPER.TXT", deeper}, {"INSIDE.TXT", inside}},
                                         f.inner ? 2 * 32 + f.offset : 0, f.inner ? f.value : ByteVec{});
                if (!why.empty()) return why;
                if (!qvtest::RunTool({"mdel", "-i", image.string(), "::/BESIDE.TXT"}).Ok()) return "mdel failed";
                if (f.inner) return std::string();
                const bool changed = ChangeRootEntries(
                    image, [](const std::string& name) { return name == "\xE5OCS       "; },
                    [&](ByteVec& root, std::size_t at) {
                        std::copy(f.value.begin(), f.value.end(), root.begin() + static_cast<std::ptrdiff_t>(at + f.offset));
                    });
                return changed ? std::string() : "DOCS entry not found";
            };
            const qvtest::MadeImage& made = qvtest::Volume(recipe);
            ASSERT_TRUE(made.Ok()) << made.skipReason;
            RegisterFatFileSystems();
            ImageFileDevice device(made.path);
            RecordingBuilder builder;
            ScriptedProgress progress;
            CFATQuickSearch search;
            search.SetTreeBuilder(&builder);
            ASSERT_EQ(search.Search(&device, &progress), 0);
            bool besideFound = false;
            for (const Handed& h : builder.nodes) {
                SCOPED_TRACE(h.name);
                if (h.folder) {
                    EXPECT_EQ(h.size, 0);
                    // A folder starts at a cluster of the data area; 0 is the
                    // root's identifier, which no other folder may take.
                    EXPECT_GE(h.id, 2);
                }
                if (h.name == "#ESIDE.TXT") {
                    besideFound = true;
                    EXPECT_EQ(h.parentId, 0);
                }
            }
            EXPECT_TRUE(besideFound);
        }
}

}  // namespace
