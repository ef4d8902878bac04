// The FAT32 start-cluster repair inside a quick search: a deleted file whose
// entry lost the high half of its start cluster is read from the estimate its
// neighbours give, unless its cluster starts a known file.
#include <gtest/gtest.h>

#include <cstring>

#include "QuickScanHarness.h"
#include "SyntheticFat32.h"
#include "engine/IDataRunList.h"
#include "engine/content/KnownSignatureTest.h"
#include "fs/fat/CFATQuickSearch.h"
#include "fs/fat/FatFileSystems.h"

using namespace fat_test;

namespace {

// Clears the high half of the start cluster in the short entry naming `cluster`.
void ClearHighHalf(std::vector<std::uint8_t>& image, std::uint64_t folderSector, std::uint32_t cluster) {
    const std::size_t at = folderSector * SyntheticFat32::kSector;
    for (std::size_t off = at; off + 32 <= at + SyntheticFat32::kSector; off += 32) {
        const std::uint32_t low = image[off + 26] | image[off + 27] << 8;
        const std::uint32_t high = image[off + 20] | image[off + 21] << 8;
        if ((high << 16 | low) != cluster || image[off + 11] == 0x0F) continue;
        image[off + 20] = image[off + 21] = 0;
        return;
    }
    FAIL() << "no entry names cluster " << cluster;
}

// The cluster the first run starts at (runs count from cluster 2).
std::int64_t FirstRunCluster(const Handed& h) {
    const auto runs = h.node->GetProperties()->CreateDataRunList();
    return runs && runs->GetRunCount() ? runs->Runs()[0].start + 2 : -1;
}

struct Repair : ::testing::Test {
    SyntheticFat32 volume{200000, 1};
    std::uint32_t docs = 0, neighbour = 0, lost = 0;

    void SetUp() override {
        docs = volume.AddFolder(SyntheticFat32::kRoot, u"Docs");
        // Both above cluster 0x10000: a live neighbour of 20 clusters, then
        // the deleted file right behind it.
        neighbour = volume.AddFile(docs, u"neighbour.bin", 20 * 512);
        lost = volume.AddFile(docs, u"lost.bin", 5 * 512, nullptr, true);
        ASSERT_GT(lost, 0x10000u);
        ASSERT_EQ(lost, neighbour + 20);
    }
    std::map<std::string, Handed> Scan(std::vector<std::uint8_t>& image) {
        RegisterFatFileSystems();
        ZeroTailDevice device(image, volume.TotalSectors());
        RecordingBuilder builder;
        ScriptedProgress progress(-1);
        CFATQuickSearch search;
        search.SetTreeBuilder(&builder);
        EXPECT_EQ(search.Search(&device, &progress), 0);
        std::map<std::string, Handed> byName = builder.ByName();
        // The builder owns the nodes: keep what the test reads.
        for (auto& [name, h] : byName) {
            h.id = FirstRunCluster(h);
            h.node = nullptr;
        }
        return byName;
    }
};

}  // namespace

TEST_F(Repair, AClearedHighHalfIsTakenFromTheNeighbours) {
    std::vector<std::uint8_t> image = volume.Image();
    ClearHighHalf(image, volume.ClusterSector(docs), lost);
    const auto found = Scan(image);
    ASSERT_TRUE(found.contains("lost.bin"));
    EXPECT_EQ(found.at("lost.bin").state, kStateDeleted);
    EXPECT_EQ(found.at("lost.bin").id, static_cast<std::int64_t>(lost));  // first run at the repaired cluster
}

TEST_F(Repair, AClusterThatStartsAKnownFileIsLeftAsRead) {
    std::vector<std::uint8_t> image = volume.Image();
    ClearHighHalf(image, volume.ClusterSector(docs), lost);
    // A program where the low half points.
    const std::size_t at = volume.ClusterSector(lost & 0xFFFF) * SyntheticFat32::kSector;
    if (image.size() < at + 512) image.resize(at + 512, 0);
    image[at] = 'M';
    image[at + 1] = 'Z';
    image[at + 60] = 0x80;
    image[at + 0x80] = 'P';
    image[at + 0x81] = 'E';
    auto found = Scan(image);
    EXPECT_EQ(found.at("lost.bin").id, static_cast<std::int64_t>(lost & 0xFFFF));

    // Through the carving's test as well: any sector it knows.
    image[at] = 'Q';
    SetKnownSignatureTest([](std::span<const std::uint8_t> s) { return s[0] == 'Q'; });
    found = Scan(image);
    SetKnownSignatureTest(nullptr);
    EXPECT_EQ(found.at("lost.bin").id, static_cast<std::int64_t>(lost & 0xFFFF));
}
