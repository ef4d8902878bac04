// The fields of a deleted folder's entry that only its clusters can tell: a
// size field set to 2 GiB, a start cluster of 0 (the root's number in a
// "..") or 1. The quick walk hands the folder over with no size, never under
// the root's identifier, and the files of the root stay in the root.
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
    std::size_t offset;  // in the folder's root entry
    ByteVec value;
};

TEST(FatFolderEntryFields, AFoldersSizeAndStartFieldsPlaceNothingTheyCannotHold) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdeltree", "mdel");
    const ByteVec inside = Content(5000, 21), beside = Content(7000, 22);
    const Field fields[] = {
        {"size field 2 GiB", 28, {0x00, 0x00, 0x00, 0x80}},
        {"start cluster 0", 26, {0x00, 0x00}},
        {"start cluster 1", 26, {0x01, 0x00}},
    };
    for (const MadeFatVolume& v : kMadeFatVolumes)
        for (const Field& f : fields) {
            SCOPED_TRACE(std::string(v.name) + ", " + f.name);
            qvtest::VolumeRecipe recipe{v.bytes, v.format};
            recipe.fillName = std::string("deleted DOCS beside a deleted root file, root entry ") + f.name;
            recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
                if (!CopyInto(image.string(), work, "::/BESIDE.TXT", beside)) return "mcopy failed";
                const std::string why = DeletedFolderPatched(image, work, "DOCS", {{"INSIDE.TXT", inside}}, 0, {});
                if (!why.empty()) return why;
                if (!qvtest::RunTool({"mdel", "-i", image.string(), "::/BESIDE.TXT"}).Ok()) return "mdel failed";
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
                    // The root's identifier is 0: no other folder takes it.
                    EXPECT_NE(h.id, 0);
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
