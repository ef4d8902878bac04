// The clusters a rebuilt tree's files occupy: every file below the root,
// present or deleted, marks the clusters its size covers; sparse runs and
// clusters outside the map mark nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/search/TreeClusterUse.h"
#include "tests/engine/TestFileProperties.h"

namespace {

CFileNode* File(const char* name, std::int64_t size, std::initializer_list<DataRun> runs, std::uint8_t state = 0) {
    auto p = TestFileProperties::Make(name, size, 0);
    p->state = state;
    CNoneResidentNTFSDataRunList list;
    for (const DataRun& r : runs) list.AddRun(r);
    p->runs = PackedDataRuns::Pack(&list);
    auto* node = CreateFileNode().release();
    node->SetProperties(std::move(p));
    return node;
}

std::string Bits(const std::vector<bool>& bits) {
    std::string out;
    for (bool b : bits) out += b ? '1' : '.';
    return out;
}

TEST(TreeClusterUse, EveryFileMarksTheClustersItsSizeCovers) {
    ScopedTestKinds kinds;
    FileNodeTreePtr root(CreateFileSystemNode().release());
    auto* folder = CreateFileNode().release();
    folder->SetProperties(TestFileProperties::Make("DCIM", 0, kAttrFolder));
    root->AddChild(folder);
    // 1024-byte clusters. 3500 bytes: clusters 1 and 2, a sparse cluster, then
    // only the first of the run at 6 (its other two lie past the size).
    folder->AddChild(File("a.jpg", 3500, {{1, 2}, {DataRun::kSparse, 1}, {6, 3}}));
    // A deleted file counts as much as a present one.
    folder->AddChild(File("b.jpg", 1024, {{10, 1}}, kStateDeleted));
    // Runs past the map's end mark what lies inside it.
    folder->AddChild(File("c.bin", 4096, {{14, 4}}));
    folder->AddChild(File("empty", 0, {{4, 1}}));

    std::vector<bool> bits(16, false);
    std::vector<std::string> hooked;
    MarkTreeClustersInUse(*root, {100, 2, 512}, bits, [&](const CFileNode& node, const IDataRunList*, TreeClusterMarker& m) {
        hooked.push_back(node.GetProperties()->GetName());
        if (node.GetProperties()->IsFolder()) m.MarkSectors(100 + 2 * 12 + 1, 2);  // clusters 12 and 13
    });
    EXPECT_EQ(Bits(bits), ".11...1...1.1111");
    std::sort(hooked.begin(), hooked.end());
    EXPECT_EQ(hooked, (std::vector<std::string>{"DCIM", "a.jpg", "b.jpg", "c.bin", "empty"}));
}

}  // namespace
