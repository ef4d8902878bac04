// A deleted FAT32 folder tree (200 files in 10 folders under one folder,
// removed, then 3 new files copied over the start of it): the deep scan lists
// no file below another file, every file of the tree under its own folder
// (or a found folder of its own), and writes each listed file.
#include "FatVolumeEdits.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 20;

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string DocumentName(int folder, int file) {
    return "Document number " + Two(file) + " of folder " + std::to_string(folder) + (file % 2 ? ".bin" : ".txt");
}

// Fills the volume: each folder's files are copied in one mcopy run.
std::string FillTree(const fs::path& image, const fs::path& work, int seed) {
    const std::string img = image.string();
    if (!qvtest::RunTool({"mmd", "-i", img, "::/TOP"}).Ok()) return "mmd failed";
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = "::/TOP/Sub folder " + std::to_string(f);
        if (!qvtest::RunTool({"mmd", "-i", img, folder}).Ok()) return "mmd failed";
        const fs::path dir = work / ("folder" + std::to_string(f));
        fs::create_directories(dir);
        std::vector<std::string> args{"mcopy", "-i", img};
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const auto size = static_cast<std::size_t>((i * 7919 + f * 104729 + seed * 31) % 20000 + 100);
            const fs::path file = dir / DocumentName(f, i);
            qvtest::WriteFileBytes(file, Content(size, seed * 1000 + f * 100 + i));
            args.push_back(file.string());
        }
        args.push_back(folder + "/");
        if (!qvtest::RunTool(args).Ok()) return "mcopy failed";
    }
    if (!qvtest::RunTool({"mdeltree", "-i", img, "::/TOP"}).Ok()) return "mdeltree failed";
    for (int k = 0; k < 3; ++k)
        if (!CopyInto(img, work, "::/NEW" + std::to_string(k) + ".DAT",
                      Content(static_cast<std::size_t>(5000 + 17000 * k + seed * 1000), 900 + k)))
            return "mcopy failed";
    return {};
}

TEST(FatDeletedTreeDeep, NoFileIsAFolderAndEveryFileStaysInItsOwnFolder) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdeltree");
    for (const int seed : {1, 2}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        qvtest::VolumeRecipe recipe{40u << 20, {"mkfs.fat", "-F", "32", "-s", "1"}};
        recipe.fillName = "deleted tree of 10 folders of 20 files, 3 new files, seed " + std::to_string(seed);
        recipe.fill = [seed](const fs::path& image, const fs::path& work) { return FillTree(image, work, seed); };
        const qvtest::MadeImage& made = qvtest::Volume(recipe);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        qvtest::TempDir dir;
        const Recovered r = Recover("deep", made.path, dir.path() / "out");
        EXPECT_EQ(r.run.exitCode, 0) << r.run.err;
        EXPECT_EQ(r.run.err.find("Not a directory"), std::string::npos) << r.run.err;
        // Every listed file is written.
        EXPECT_EQ(r.files.size(), r.rows.size()) << r.run.out;
        for (const auto& [path, row] : r.rows) {
            // No row lies below a file's row.
            for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                EXPECT_FALSE(r.rows.contains(path.substr(0, slash))) << path;
            // A file of the tree lies in its own folder, or in a folder the
            // scan found without a name.
            const std::size_t of = path.rfind(" of folder ");
            const std::size_t leaf = path.rfind('/');
            if (of == std::string::npos || leaf == std::string::npos || of < leaf) continue;
            const std::string number = path.substr(of + 11, path.find('.', of) - of - 11);
            const std::string parent = path.substr(0, leaf);
            const std::string parentName = parent.substr(parent.rfind('/') + 1);
            if (parentName.starts_with("Sub folder ")) EXPECT_EQ(parentName, "Sub folder " + number) << path;
            else EXPECT_TRUE(parentName.starts_with("DIR")) << path;
        }
    }
}

#endif

}  // namespace
