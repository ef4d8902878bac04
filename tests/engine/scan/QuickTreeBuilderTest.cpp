// The tree builder in quick mode fed directly: what waits, what links when
// its parent arrives, identifier loops, recycle-bin renaming and what is
// dropped.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/builder/CDirectoryTreeBuilder.h"
#include "engine/builder/QuickScanTree.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/scan/ScanFakes.h"

using namespace scan_test;

namespace {

class QuickTreeBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(builder_.Init("Vol", &sink_, &filter_, kBuilderQuick, &device_, 0));
        ASSERT_TRUE(builder_.AddRootNode(Root("NTFS", 5, FsType::kNtfs, kClusterBase, kSectorsPerCluster)));
        sink_.calls.clear();
    }
    void Add(FileNodePtr node) {
        int error = -1;
        EXPECT_TRUE(builder_.AddNode(std::move(node), TreeKind::kNtfs, &error));
        EXPECT_EQ(error, 0);
    }
    void End() {
        builder_.BuildTree();
        builder_.Finish();
    }
    // The subtree under a node as "name(child,child)" in sibling order.
    static std::string Shape(const CFileNode* node, int depth = 0) {
        std::string s = Name(node);
        if (!node->GetFirstChild()) return s;
        if (depth > 16) return s + "(...)";  // a loop would never end otherwise
        s += "(";
        for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            s += Shape(c, depth + 1) + (c->GetNextSibling() ? "," : "");
        return s + ")";
    }
    std::string RootShape() const { return Shape(builder_.GetQuickRoot()); }

    static constexpr std::int64_t kClusterBase = 64;
    static constexpr std::int32_t kSectorsPerCluster = 2;
    ScopedTestKinds kinds_{kPropertyKindNtfs};
    CMemoryStorageDevice device_{std::vector<std::uint8_t>(1 << 20)};
    RecordingSink sink_;
    NameFilter filter_;
    CDirectoryTreeBuilder builder_;
};

}  // namespace

TEST_F(QuickTreeBuilder, OrphanWaitsThenLinksWhenItsFolderArrives) {
    Add(Node("F", 31, 30, false, true));       // before its folder
    Add(Node("G", 32, 30, false, true));
    Add(Node("old", 30, 5, true, true));       // deleted folder: linked, its waiting files follow
    Add(Node("sub", 33, 30, true, true));
    End();
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"count F", "count G", "count old", "tree NTFS 0",
                                                     "nodes 0 [old,F,G]", "count sub", "nodes 0 [sub]",
                                                     "nodes 1 []"}));
    EXPECT_EQ(RootShape(), "NTFS(old(sub,G,F))");
}

TEST_F(QuickTreeBuilder, PresentFolderArrivingLateLinksThroughItsKeptAncestors) {
    Add(Node("deep", 50, 41, false, true));      // waits for 41
    Add(Node("top", 40, 5, true, false));        // present: kept
    Add(Node("mid", 41, 40, true, false));       // present, someone waits: linked through "top"
    End();
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"count deep", "tree NTFS 0", "nodes 0 [top,mid,deep]",
                                                     "nodes 1 []"}));
    EXPECT_EQ(RootShape(), "NTFS(top(mid(deep)))");
}

TEST_F(QuickTreeBuilder, FoldersNamingEachOtherAsParentEndUnderLostFilesWithoutLoop) {
    Add(Node("X", 60, 61, true, true));
    Add(Node("Y", 61, 60, true, true));
    Add(Node("x1", 62, 60, false, true));
    // Present folders whose parents loop: the walk through kept ancestors ends.
    Add(Node("P", 70, 71, true, false));
    Add(Node("Q", 71, 70, true, false));
    Add(Node("q1", 72, 70, false, true));
    End();
    // Y is handled first (waiting maps are ordered by parent identifier): it
    // takes X, X keeps x1, and Y goes under LostFiles. q1's folders never
    // arrive in the tree: it is lost as well.
    EXPECT_EQ(RootShape(), "NTFS(LostFiles(q1,Y(X(x1))))");
    EXPECT_EQ(sink_.calls.back(), "nodes 1 [LostFiles,Y,X,x1,q1]");
}

TEST_F(QuickTreeBuilder, NothingWaitingMakesNoLostFiles) {
    Add(Node("A", 10, 5, false, true));
    End();
    EXPECT_EQ(RootShape(), "NTFS(A)");
    EXPECT_EQ(sink_.calls.back(), "nodes 1 []");
}

TEST_F(QuickTreeBuilder, RefusedAndOversizedNodesAreDroppedSilently) {
    filter_.refused = {"secret.doc"};
    FileNodePtr huge = Node("huge", 11, 5, false, true);
    static_cast<TestFileProperties*>(huge->GetProperties())->size = std::int64_t{1} << 20;  // the device's size
    FileNodePtr bare = CFileNode::Create();  // no properties
    bare->SetParentID(5);
    Add(Node("secret.doc", 10, 5, false, true));
    Add(std::move(huge));
    Add(std::move(bare));
    Add(Node("ok", 12, 5, false, true));
    End();
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"count ok", "tree NTFS 0", "nodes 0 [ok]", "nodes 1 []"}));
    EXPECT_EQ(RootShape(), "NTFS(ok)");
}

namespace {

// Writes an information file's text as UTF-16 at a byte offset of the device.
void PutUtf16(std::vector<std::uint8_t>& bytes, std::size_t at, const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[at + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        bytes[at + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

FileNodePtr InfoNode(const std::string& name, std::int64_t id, std::int64_t parent, std::int64_t cluster,
                     std::int64_t size) {
    FileNodePtr n = Node(name, id, parent, false, false);
    auto* p = static_cast<TestFileProperties*>(n->GetProperties());
    p->size = size;
    CRAWDataRunList runs;
    runs.AddRunFromValues(cluster, 1);
    p->runs = PackedDataRuns::Pack(&runs);
    return n;
}

}  // namespace

TEST_F(QuickTreeBuilder, RecycledEntriesWaitAndComeBackUnderTheirOriginalNames) {
    // Information files at clusters 3 and 4 of the volume (cluster base 64, 2 sectors each).
    PutUtf16(device_.Bytes(), (kClusterBase + 3 * kSectorsPerCluster) * 512 + 24,
             u"C:\\Users\\x\\Desktop\\report.doc");
    PutUtf16(device_.Bytes(), (kClusterBase + 4 * kSectorsPerCluster) * 512 + 24, u"no drive\\path.txt");

    Add(Node("$Recycle.Bin", 80, 5, true, false));
    Add(Node("S-1-5-21", 81, 80, true, false));
    Add(InfoNode("$IAB12CD.doc", 83, 81, 3, 544));
    Add(Node("$RAB12CD.doc", 82, 81, false, false));
    Add(InfoNode("$IZZ.txt", 85, 81, 4, 544));
    Add(Node("$RZZ.txt", 84, 81, false, false));
    Add(Node("A", 10, 5, false, true));
    // Held back: only A shows while the scan runs.
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"count A", "tree NTFS 0", "nodes 0 [A]"}));
    End();
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"count A", "tree NTFS 0", "nodes 0 [A]", "nodes 0 [$Recycle.Bin]",
                                                     "nodes 0 [S-1-5-21]", "nodes 0 [report.doc]",
                                                     "nodes 0 [$RZZ.txt]", "nodes 1 []"}));
    EXPECT_EQ(RootShape(), "NTFS($Recycle.Bin(S-1-5-21($RZZ.txt,report.doc)),A)");
}
