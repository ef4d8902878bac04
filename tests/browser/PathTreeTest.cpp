// The path tree: quick and deep insertion, lost-partition numbering and
// captions, removal of a partition's nodes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/model/CSystemRootNode.h"
#include "browser/model/SharedTexts.h"
#include "engine/IFileProperties.h"
#include "tests/browser/RecordTree.h"

using namespace FileSelCtrl;
using browsertest::RecordTree;

namespace {

// Root-relative caption path of the node that took a record ("" for the root).
std::string PathOf(CBindingNode* node) {
    // Captions are put in front while climbing: for B below A the path grows from "/B" to "/A/B".
    // The climb stops at the node without a parent, which keeps the root's caption out.
    std::string path;
    for (CBindingNode* n = node; n != nullptr && n->GetParent() != nullptr; n = n->GetParent())
        path = "/" + n->GetCaption() + path;
    return path;
}

// Owns the reference that creating the root gives, and drops it even when a failed ASSERT leaves
// the test early.
struct Holder {
    CSystemRootNode* root = new CSystemRootNode("Root");
    ~Holder() { root->Release(); }
};

}  // namespace

// The records are added in one pass over the table, so a folder has to come before what lies
// inside it: A, then B, then "..". A folder yields a node of its own, a file yields none and just
// counts at its folder's node.
TEST(PathTree, QuickInsertionFilesEachRecordBelowItsFolderNode) {
    RecordTree tree, other;
    CFileNode* a = tree.Folder(tree.Root(), "A");
    CFileNode* f1 = tree.File(tree.Root(), "f1.txt");
    CFileNode* b = tree.Folder(a, "B");
    CFileNode* f2 = tree.File(a, "f2.txt");
    CFileNode* f3 = tree.File(b, "f3.txt");
    CFileNode* dots = tree.Folder(b, "..");
    CFileNode* f4 = tree.File(dots, "f4.txt");
    CFileNode* x = other.Folder(other.Root(), "X");
    CFileNode* x1 = other.File(x, "x1.txt");
    CFileNode* orphan = CFileNode::Create().release();  // no partition root above
    // Takes over the record released above, so it is freed although no partition tree owns it.
    FileNodeTreePtr orphanOwner(orphan);

    Holder h;
    h.root->AddSource(tree.Root());
    struct Case {
        CFileNode* record;
        bool makesNode;
        const char* parentPath;  // nullptr: nothing taken
    } cases[] = {
        {a, true, ""},      {f1, false, ""},       {b, true, "/A"},       {f2, false, "/A"},
        {f3, false, "/A/B"}, {dots, true, "/A/B"}, {f4, false, "/A/B/_"}, {x, false, nullptr}, {x1, false, nullptr}, {orphan, false, nullptr},
    };
    for (const Case& c : cases) {
        // Starts as a bogus non-null address, so the null check below proves that AddRecord itself
        // clears the output when it refuses a record.
        CBindingNode* parent = reinterpret_cast<CBindingNode*>(1);
        CBindingNode* node = h.root->AddRecord(c.record, &parent);
        SCOPED_TRACE(c.record->GetProperties() ? c.record->GetProperties()->GetName() : "orphan");
        EXPECT_EQ(node != nullptr, c.makesNode);
        if (c.parentPath == nullptr) {
            EXPECT_EQ(parent, nullptr);
        } else {
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(PathOf(parent), c.parentPath);
            // AddRecord hands out the parent with a reference of its own, which the caller must
            // release, just like the returned node.
            parent->Release();
        }
        if (node) node->Release();
    }
    // Root: A and f1; A: B and f2; B: f3 and "..". The other partition changed nothing.
    EXPECT_EQ(h.root->Count(), 2);
    CDirectoryNode* nodeA = h.root->FindChild(a);
    ASSERT_NE(nodeA, nullptr);
    EXPECT_EQ(nodeA->Count(), 2);
    ASSERT_NE(nodeA->FindChild(b), nullptr);
    EXPECT_EQ(nodeA->FindChild(b)->Count(), 2);
    // FindNode is asked at the root for a node two levels down, whereas FindChild is asked level
    // by level; both must lead to the same node.
    EXPECT_EQ(h.root->FindNode(b), nodeA->FindChild(b));
    EXPECT_EQ(h.root->FindNode(x), nullptr);
}

// AddRecord does not look for an earlier node of the same record, so a caller that repeats a
// folder gets a second node and a count of 2. A folder whose parent has no node yet is refused,
// and later adding the parent does not bring it in.
TEST(PathTree, FolderAddedTwiceGivesTwoNodesAndAFolderBeforeItsParentIsRefused) {
    RecordTree tree;
    CFileNode* a = tree.Folder(tree.Root(), "A");
    CFileNode* b = tree.Folder(a, "B");
    Holder h;
    h.root->AddSource(tree.Root());
    CBindingNode* parent = nullptr;
    // B before A: no chain of nodes yet.
    EXPECT_EQ(h.root->AddRecord(b, &parent), nullptr);
    EXPECT_EQ(parent, nullptr);
    for (int i = 0; i < 2; ++i) {
        CBindingNode* node = h.root->AddRecord(a, &parent);
        ASSERT_NE(node, nullptr);
        node->Release();
        parent->Release();
    }
    EXPECT_EQ(h.root->ChildCount(), 2u);
    EXPECT_EQ(h.root->Count(), 2);
}

TEST(PathTree, LostPartitionsAreNumberedInOrderAndCaptionedWithTheirFileSystem) {
    struct Case {
        FileSystemTypeCode type;
        const char* name;
    } cases[] = {{FsType::kFat12, "FAT12"}, {FsType::kFat32, "FAT32"}, {FsType::kNtfs, "NTFS"}, {FsType::kExt3, "EXT3"},
                 {FsType::kRaw, "RAW"},     {FsType::kExFat, "EXFAT"}, {FsType::kUnallocated, "UNKNOWN"},
                 {FsType::kUnknown, "UNKNOWN"}};
    Holder h;
    // The trees stay alive through the loop because the root's nodes refer to their records;
    // holding them by pointer lets the vector grow without moving a tree.
    std::vector<std::unique_ptr<RecordTree>> trees;
    int number = 0;
    for (const Case& c : cases) {
        trees.push_back(std::make_unique<RecordTree>(c.type));
        CBindingNode* parent = nullptr;
        CSystemDirectory* node = h.root->AddLostPartition(trees.back()->Root(), &parent);
        ASSERT_NE(node, nullptr);
        // A lost partition sits directly below the root, and the root is handed out with a
        // reference that is released below.
        EXPECT_EQ(parent, h.root);
        EXPECT_EQ(node->Number(), ++number);
        // The caption is the text, the number and the file system in brackets, so the first case
        // ends in "1(FAT12)" and the last in "8(UNKNOWN)".
        EXPECT_EQ(node->GetCaption(), LostPartitionText() + std::to_string(number) + "(" + c.name + ")");
        EXPECT_TRUE(node->IsGroupNode());
        node->Release();
        parent->Release();
    }
    // A quick-scan source restarts the numbering.
    RecordTree quick, lost;
    h.root->AddSource(quick.Root());
    // Eight lost partitions were numbered 1 to 8 above, yet this one gets 1 again because
    // AddSource came in between. A caller that does not need the parent may pass null.
    CSystemDirectory* next = h.root->AddLostPartition(lost.Root(), nullptr);
    EXPECT_EQ(next->Number(), 1);
    next->Release();
}

// The root a deep pass marked as the scanned partition's own is named as the
// partition (the scan's caption, "Local Disk" for one without a label) and
// takes no lost partition's number; the others are numbered without it.
TEST(PathTree, TheScannedPartitionItselfIsNamedAsThePartitionAndNotNumbered) {
    // The two vectors run in parallel, one entry per root. In the second case the marked root
    // comes in the middle and the numbers around it are still 1 and 2.
    struct Case {
        const char* scanCaption;
        std::vector<bool> marked;  // per root, in the order found
        std::vector<std::string> captions;
    } cases[] = {
        {"CARD (*:FAT32)", {true, false}, {"CARD (*:FAT32)", "Lost Partition1(FAT32)"}},
        {" (*:FAT32)", {false, true, false}, {"Lost Partition1(FAT32)", "Local Disk (*:FAT32)", "Lost Partition2(FAT32)"}},
        {"", {true}, {"Local Disk (*:FAT32)"}},
        {"Disk 2 (*:FAT32)", {false}, {"Lost Partition1(FAT32)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanCaption);
        CSystemRootNode* root = new CSystemRootNode(c.scanCaption);
        std::vector<std::unique_ptr<RecordTree>> trees;
        for (std::size_t i = 0; i < c.marked.size(); ++i) {
            trees.push_back(std::make_unique<RecordTree>(FsType::kFat32));
            IFileProperties* p = trees.back()->Root()->GetProperties();
            // The mark must be on the root's properties before AddLostPartition, because caption
            // and number are settled there. The cast brings the promoted int back to the 16 bits
            // of the state.
            if (c.marked[i]) p->SetState(static_cast<std::uint16_t>(p->GetState() | kStateScannedVolume));
            CSystemDirectory* node = root->AddLostPartition(trees.back()->Root(), nullptr);
            std::string expected = c.captions[i];
            // The table spells the text in English, and its 14 characters are swapped for the text
            // in use, so "Lost Partition1(FAT32)" keeps its "1(FAT32)" whatever LostPartitionText
            // returns.
            if (expected.starts_with("Lost Partition")) expected.replace(0, 14, LostPartitionText());
            EXPECT_EQ(node->GetCaption(), expected);
            node->Release();
        }
        root->Release();
    }
}

TEST(PathTree, DeepInsertionFilesBelowTheLostPartitionNode) {
    RecordTree tree;
    CFileNode* a = tree.Folder(tree.Root(), "A");
    CFileNode* f = tree.File(a, "f.txt");
    CFileNode* g = tree.File(tree.Root(), "g.txt");
    Holder h;
    // Gives back the caller's reference at once; the root keeps the node as its child.
    h.root->AddLostPartition(tree.Root(), nullptr)->Release();
    // The tree was made without a type, and its lost partition is expected to be captioned as
    // NTFS.
    const std::string lostPath = "/" + LostPartitionText() + "1(NTFS)";
    struct Case {
        CFileNode* record;
        bool makesNode;
        std::string parentPath;
    } cases[] = {{a, true, lostPath}, {f, false, lostPath + "/A"}, {g, false, lostPath}};
    // Folder A goes in first, since f is filed at A's node; g lies at the top and lands at the
    // lost partition's node itself.
    for (const Case& c : cases) {
        CBindingNode* parent = nullptr;
        CBindingNode* node = h.root->AddRecordDeep(c.record, &parent);
        EXPECT_EQ(node != nullptr, c.makesNode);
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(PathOf(parent), c.parentPath);
        parent->Release();
        if (node) node->Release();
    }
}

TEST(PathTree, RemovingASourceDropsItsNodesAndCounts) {
    // Quick layout: two top folders and three top files of one source.
    RecordTree quick;
    CFileNode* q1 = quick.Folder(quick.Root(), "Q1");
    quick.Folder(quick.Root(), "Q2");
    for (int i = 0; i < 3; ++i) quick.File(quick.Root(), "t" + std::to_string(i));
    // Lies below Q1, so the loop over the root's direct children does not add it and it has no
    // part in the counts.
    quick.File(q1, "inner");
    // Deep layout: two lost partitions.
    RecordTree lost1, lost2;
    lost1.Folder(lost1.Root(), "L");

    struct Case {
        const char* what;
        CFileNode* removed;
        int countBefore;
        int countAfter;
        std::size_t childrenAfter;
    };
    {
        Holder h;
        h.root->AddSource(quick.Root());
        // Five records are added: two folders, which become child nodes, and three files, which
        // just count. That gives a count of 5 with 2 children.
        for (CFileNode* r = quick.Root()->GetFirstChild(); r != nullptr; r = r->GetNextSibling()) {
            CBindingNode* parent = nullptr;
            if (CBindingNode* node = h.root->AddRecord(r, &parent)) node->Release();
            if (parent) parent->Release();
        }
        RecordTree stranger;
        // Both cases work on the same root in this order, so the second one's count of 5 before
        // removal also shows that the first left everything as it was.
        const Case cases[] = {{"a partition it does not hold", stranger.Root(), 5, 5, 2},
                              {"the quick-scan source", quick.Root(), 5, 0, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(h.root->Count(), c.countBefore);
            h.root->RemoveSource(c.removed);
            EXPECT_EQ(h.root->Count(), c.countAfter);
            EXPECT_EQ(h.root->ChildCount(), c.childrenAfter);
        }
        EXPECT_TRUE(h.root->GetSourceRecords().empty());
    }
    {
        Holder h;
        CSystemDirectory* held = h.root->AddLostPartition(lost1.Root(), nullptr);  // a tree item would hold it
        // Released at once, unlike the node above, so that lost2's node has no holder besides the
        // root.
        h.root->AddLostPartition(lost2.Root(), nullptr)->Release();
        std::vector<NodeRef> collected;
        // Collecting must come before RemoveSource, while the node can still be found below the
        // root. It picks up nodes that someone besides the tree holds.
        h.root->CollectSourceNodes(lost1.Root(), collected);
        ASSERT_EQ(collected.size(), 1u);
        EXPECT_EQ(collected[0].get(), held);
        std::vector<NodeRef> none;
        h.root->CollectSourceNodes(lost2.Root(), none);
        EXPECT_TRUE(none.empty()) << "nodes no tree item holds are not collected";
        h.root->RemoveSource(lost1.Root());
        EXPECT_EQ(h.root->ChildCount(), 1u);
        EXPECT_EQ(h.root->FindChild(lost1.Root()), nullptr);
        EXPECT_NE(h.root->FindChild(lost2.Root()), nullptr);
        // Before the removal there were three references: the root's, held and the entry in
        // collected. Removing the source drops the root's one.
        EXPECT_EQ(held->GetRefCount(), 2) << "the collected list and the holder keep the removed node alive";
        held->Release();
    }
}
