// Folders of 512-byte clusters whose FAT chains are gone, through qvscan
// deep: on a FAT32 volume formatted again over two folders, and on one whose
// two folders were deleted. Long names run across the folders' cluster ends;
// every name comes back whole, each folder's files stay in one folder, and
// every file is written with its own bytes.
#include "FatVolumeEdits.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

struct File {
    std::string folder;
    std::string name;
    ByteVec content;
};

// Fourteen files in each of two folders, written in turns: Reports' names
// take six entries and sometimes end a cluster exactly, Photos' take four
// and run across every cluster end.
std::vector<File> Files() {
    std::vector<File> files;
    for (int i = 1; i <= 14; ++i) {
        files.push_back({"Reports", "Quarterly report number " + std::to_string(i) + " with a rather long name " +
                                        std::string(static_cast<std::size_t>(i), '0') + ".xlsx",
                         Content(3000 + 1111 * static_cast<std::size_t>(i), i)});
        files.push_back({"Photos", "battery-low-capacity photo " + std::to_string(i) + ".jpg",
                         Content(2000 + 777 * static_cast<std::size_t>(i), 100 + i)});
    }
    return files;
}

struct Shape {
    const char* name;
    const char* lastStep;  // "mkfs.fat" to format again, else "mdeltree"
};

TEST(FatSplitNamesDeep, LongNamesAcrossClusterEndsComeBackWholeInTheirFolders) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdeltree");
    const std::vector<File> files = Files();
    const Shape shapes[] = {{"formatted again", "mkfs.fat"}, {"folders deleted", "mdeltree"}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        qvtest::VolumeRecipe recipe{64u << 20, {"mkfs.fat", "-F", "32", "-s", "1"}};
        recipe.fillName = std::string("Reports and Photos of 14 long names each, ") + shape.name;
        recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
            const std::string img = image.string();
            if (!qvtest::RunTool({"mmd", "-i", img, "::/Reports", "::/Photos"}).Ok()) return "mmd failed";
            for (const File& f : files)
                if (!CopyInto(img, work, "::/" + f.folder + "/" + f.name, f.content)) return "mcopy failed";
            const bool done = std::string(shape.lastStep) == "mkfs.fat"
                                  ? qvtest::RunTool({"mkfs.fat", "-F", "32", "-s", "1", img}).Ok()
                                  : qvtest::RunTool({"mdeltree", "-i", img, "::/Reports", "::/Photos"}).Ok();
            return done ? std::string() : std::string(shape.lastStep) + " failed";
        };
        const qvtest::MadeImage& made = qvtest::Volume(recipe);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        qvtest::TempDir dir;
        const Recovered r = Recover("deep", made.path, dir.path() / "out");
        ASSERT_TRUE(r.run.Ok()) << r.run.Describe();

        std::map<std::string, std::set<std::string>> parents;  // folder -> where its files were listed
        int whole = 0;
        for (const File& f : files) {
            SCOPED_TRACE(f.name);
            std::string listed;
            for (const auto& [path, row] : r.rows)
                if (path == f.name || path.ends_with("/" + f.name)) listed = path;
            EXPECT_NE(listed, "") << "the name comes back whole";
            if (listed.empty()) continue;
            ++whole;
            parents[f.folder].insert(listed.substr(0, listed.size() - f.name.size()));
            EXPECT_EQ(WrittenAs(r, f.content), listed) << "written with its own bytes";
        }
        EXPECT_EQ(whole, static_cast<int>(files.size())) << r.run.out;
        std::set<std::string> places;
        for (const auto& [folder, where] : parents) {
            EXPECT_EQ(where.size(), 1u) << folder << "'s files are listed in one folder\n" << r.run.out;
            places.insert(where.begin(), where.end());
        }
        EXPECT_EQ(places.size(), parents.size()) << "each folder in a place of its own\n" << r.run.out;
    }
}

#endif

}  // namespace
