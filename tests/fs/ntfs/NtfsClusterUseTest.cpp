// The cluster map of a rebuilt NTFS tree: a file's runs mark the clusters its
// size covers, clipped to the map, whatever lengths a damaged record gives.
#include "fs/ntfs/NtfsClusterUse.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "fs/ntfs/NtfsFileProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kMapClusters = 1000;
constexpr std::int64_t kClusterBytes = 8 * 512;

// The map of a tree holding one file with these runs and this size.
std::vector<bool> MapOfOneFile(const std::vector<DataRun>& runs, std::int64_t fileSize) {
    CFileSystemNode* root = CFileSystemNode::Create().release();
    CFileNode* node = CFileNode::Create().release();
    auto p = CreateNTFSFileProperties();
    CNTFSFileInfo info;
    info.name = "damaged.bin";
    info.fileSize = fileSize;
    p->InitFromInfo(std::move(info));
    CNoneResidentNTFSDataRunList list;
    for (const DataRun& r : runs) list.AddRunFromValues(r.start, r.length);
    p->SetDataRuns(&list);
    node->SetProperties(std::move(p));
    node->SetRecordSector(-1);  // its record lies before the map
    root->AddChild(node);
    const NtfsClusterGeometry g{0, 8, kMapClusters};
    std::vector<bool> bits = MapNtfsClustersInUse(*root, g);
    DeleteFileNode(node);
    DeleteFileNode(root);
    return bits;
}

// [first, end) of the clusters marked, or {-1, -1} when the marks are not one range.
std::pair<std::int64_t, std::int64_t> MarkedRange(const std::vector<bool>& bits) {
    std::int64_t first = -1, end = -1;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(bits.size()); ++i) {
        if (!bits[static_cast<std::size_t>(i)]) continue;
        if (first < 0) first = i;
        else if (end != i) return {-1, -1};
        end = i + 1;
    }
    return {first, end};
}

TEST(NtfsClusterUse, RunsAreClippedToTheMapAndTheFileSize) {
    constexpr std::int64_t kHuge = std::int64_t{1} << 40;
    struct Case {
        const char* what;
        std::vector<DataRun> runs;
        std::int64_t size;
        std::pair<std::int64_t, std::int64_t> marked;
    } cases[] = {
        {"a run of 2^40 clusters ends at the map's end", {{900, kHuge}}, kHuge * kClusterBytes, {900, 1000}},
        {"a run past the map marks nothing", {{5000, kHuge}}, kHuge * kClusterBytes, {-1, -1}},
        {"a sparse run of 2^40 clusters counts against the size", {{-1, kHuge}, {10, 5}}, kHuge * kClusterBytes, {-1, -1}},
        {"the size ends the marks inside a run", {{10, kHuge}}, 3 * kClusterBytes + 1, {10, 14}},
        {"a run after a short one is clipped too", {{990, 5}, {995, kHuge}}, kHuge * kClusterBytes, {990, 1000}},
    };
    for (const Case& c : cases) {
        const std::vector<bool> bits = MapOfOneFile(c.runs, c.size);
        ASSERT_EQ(bits.size(), static_cast<std::size_t>(kMapClusters)) << c.what;
        const bool none = std::find(bits.begin(), bits.end(), true) == bits.end();
        if (c.marked.first < 0) EXPECT_TRUE(none) << c.what;
        else EXPECT_EQ(MarkedRange(bits), c.marked) << c.what;
    }
}

}  // namespace
