// Signatures of formats whose headers state a huge length, planted in free
// clusters of a FAT32 volume in front of its files: qvscan deep carves each,
// but no carved file runs over the clusters of the files the scan rebuilt,
// and all it writes stays within twice the image.
#include "FatVolumeEdits.h"
#include "tests/support/HostileImages.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

TEST(CarvedSpan, CarvedFilesEndBeforeTheRebuiltVolumesFiles) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mdel");
    const std::vector<qvtest::HostileImage> planted = {
        qvtest::HostileImage::CabHuge, qvtest::HostileImage::BmpHuge, qvtest::HostileImage::EmfHuge,
        qvtest::HostileImage::PstHuge, qvtest::HostileImage::RiffHuge, qvtest::HostileImage::MkvHuge,
    };
    std::vector<ByteVec> contents;
    for (int i = 0; i < 8; ++i) contents.push_back(Content(1u << 20, 40 + i));
    qvtest::VolumeRecipe recipe{40u << 20, {"mkfs.fat", "-F", "32", "-s", "1"}};
    recipe.fillName = "fat32, free clusters with huge headers in front of eight files";
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        const std::string img = image.string();
        if (!CopyInto(img, work, "::/GAP.BIN", ByteVec(planted.size() * 512, 'g'))) return "mcopy failed";
        for (std::size_t i = 0; i < contents.size(); ++i)
            if (!CopyInto(img, work, "::/FILE" + std::to_string(i) + ".TXT", contents[i])) return "mcopy failed";
        const FatLayout layout = LayoutOf(image);
        const ByteVec root = ReadAt(image, layout.rootOffset, layout.rootLength);
        const std::uint32_t gap = StartClusterOf(root, "GAP     BIN"), first = StartClusterOf(root, "FILE0   TXT");
        if (gap < 2 || first <= gap) return "files not where expected";
        if (!qvtest::RunTool({"mdel", "-i", img, "::/GAP.BIN"}).Ok()) return "mdel failed";
        // Its entry goes too: the clusters are free and no record names them.
        const bool wiped = ChangeRootEntries(
            image, [](const std::string& name) { return name == "\xE5" "AP     BIN"; },
            [](ByteVec& r, std::size_t at) { std::fill(r.begin() + static_cast<std::ptrdiff_t>(at) + 1, r.begin() + static_cast<std::ptrdiff_t>(at) + 32, 0); });
        if (!wiped) return "deleted GAP.BIN entry not found";
        for (std::size_t i = 0; i < planted.size(); ++i) {
            const std::vector<std::uint8_t> header = qvtest::MakeHostileImage(planted[i], 1);
            if (!WriteAt(image, layout.ClusterOffset(gap) + i * 512, ByteVec(header.begin(), header.end())))
                return "write failed";
        }
        return std::string();
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    const FatLayout layout = LayoutOf(made.path);
    const ByteVec root = ReadAt(made.path, layout.rootOffset, layout.rootLength);
    // The planted clusters lie right in front of the first file's.
    const std::uint64_t filesOffset = layout.ClusterOffset(StartClusterOf(root, "FILE0   TXT"));
    const std::uint64_t gapOffset = filesOffset - planted.size() * 512;

    qvtest::TempDir dir;
    const Recovered r = Recover("deep", made.path, dir.path() / "out");
    std::uint64_t written = 0;
    for (const auto& [path, bytes] : r.files) written += bytes.size();
    EXPECT_LE(written, 2 * fs::file_size(made.path)) << r.run.out;
    for (const ByteVec& c : contents) EXPECT_NE(WrittenAs(r, c), "") << r.run.out;
    // Every carved file (in a folder named after its type, outside the
    // volume's own names) fits in the free clusters in front of the files.
    int carved = 0;
    for (const auto& [path, row] : r.rows) {
        if (path.starts_with("FILE") || path.find('/') == std::string::npos) continue;
        ++carved;
        EXPECT_LE(static_cast<std::uint64_t>(row.size), filesOffset - gapOffset) << path << "\n" << r.run.out;
        EXPECT_NE(row.state.find("damaged"), std::string::npos) << path;
    }
    EXPECT_GE(carved, 1) << r.run.out;
}

#endif

}  // namespace
