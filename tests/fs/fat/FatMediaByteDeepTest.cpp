// The FAT deep scan of volumes of every media byte: the copies carry the
// boot sector's media byte, so the rebuilt volume follows the chains of its
// live files (a fragmented one included) instead of guessing their places.
#include "FatDeepScanRun.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace fat_test;

// Live files whose content the test knows: `split` fills the hole `hole`
// left and goes on after `after`, so its chain is in two pieces.
const std::map<std::string, std::size_t> kLiveFiles = {{"after.bin", 5000}, {"split.bin", 20000}};

std::string FillFragmented(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mcopy", "mdel"}); !missing.empty()) return missing;
    const std::string img = image.string();
    const auto put = [&](const std::string& name, std::size_t size, std::uint32_t seed) {
        const fs::path src = work / name;
        qvtest::WriteFileBytes(src, Pattern(size, seed));
        return qvtest::RunTool({"mcopy", "-i", img, src.string(), "::/" + name}).Ok();
    };
    if (!put("hole.bin", 5000, 1) || !put("after.bin", 5000, 2)) return "mcopy failed";
    if (!qvtest::RunTool({"mdel", "-i", img, "::/hole.bin"}).Ok()) return "mdel failed";
    if (!put("split.bin", 20000, 3)) return "mcopy failed";
    return {};
}

std::uint32_t SeedOf(const std::string& name) { return name == "after.bin" ? 2 : 3; }

}  // namespace

TEST(FatMediaByteDeep, LiveFilesFollowTheirChainsWhateverTheMediaByte) {
    const struct {
        int fatBits, sizeKiB, spc;
    } widths[] = {{12, 4096, 4}, {16, 16384, 4}, {32, 40000, 1}};
    for (const auto& w : widths)
        for (const char* media : {"0xF0", "0xF8", "0xFA"}) {
            SCOPED_TRACE("FAT" + std::to_string(w.fatBits) + " media " + media);
            qvtest::VolumeRecipe recipe;
            recipe.bytes = std::uint64_t(w.sizeKiB) * 1024;
            recipe.format = {"mkfs.fat", "-F", std::to_string(w.fatBits), "-s", std::to_string(w.spc), "-M", media};
            recipe.fill = &FillFragmented;
            recipe.fillName = "fat-media-deep: a file split around a live one";
            const qvtest::MadeImage& image = qvtest::Volume(recipe);
            if (!image.Ok()) GTEST_SKIP() << image.skipReason;
            ImageFileDevice device(image.path);
            std::int64_t base = -1;
            std::int32_t spc = 0;
            FatDeepScanRun scan(device, FatDeepScanRun::NoteGeometry(base, spc));
            ASSERT_EQ(scan.result, 0);
            ASSERT_GT(base, 0);

            std::map<std::string, const CFileNode*> live;
            scan.ForEachNode([&](const CFileNode& node, const std::string& path) {
                const IFileProperties* p = node.GetProperties();
                const std::string name = path.substr(path.rfind('/') + 1);
                if (p && kLiveFiles.count(name) && !(p->GetState() & kStateDeleted)) live[name] = &node;
            });
            ASSERT_EQ(live.size(), kLiveFiles.size());
            for (const auto& [name, node] : live) {
                EXPECT_FALSE(node->GetProperties()->GetClusterDoubt().guessed) << name;
                EXPECT_EQ(ReadByRuns(device, node, base, static_cast<std::uint32_t>(spc)),
                          Pattern(kLiveFiles.at(name), SeedOf(name)))
                    << name;
            }
        }
}
