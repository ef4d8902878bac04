// Found-file nodes: links, geometry look-ups, cloning, check states passed up
// and down the tree and the statistics that follow them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CFileNode.h"
#include "tests/engine/TestFileProperties.h"

namespace {

// Makes a node with test properties and hands it to the parent, whose tree then deletes it. With a
// null parent the caller has to delete it. AddChild prepends, so siblings end up in the reverse of
// the order they were made in.
CFileNode* File(CFileNode* parent, const char* name, std::int64_t size, std::uint16_t attributes = 0) {
    auto* n = CreateFileNode().release();
    n->SetProperties(TestFileProperties::Make(name, size, attributes));
    if (parent) parent->AddChild(n);
    return n;
}
// The size of 4096 is not zero, so a total that took in folder sizes would come out wrong in the
// statistics tests.
CFileNode* Folder(CFileNode* parent, const char* name) { return File(parent, name, 4096, kAttrFolder); }

// Follows the sibling links from the first child, so the names come in list order. Each child must
// have properties, as their name is read without a null check.
std::vector<std::string> ChildNames(const CFileNode* n) {
    std::vector<std::string> names;
    for (const CFileNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) names.push_back(c->GetProperties()->GetName());
    return names;
}

TEST(FileNodeLinks, AddChildPrependsAndRemoveChildUnlinks) {
    FileNodeTreePtr root(CreateFileSystemNode().release());
    CFileNode* first = File(root.get(), "first", 1);
    CFileNode* second = File(root.get(), "second", 1);
    File(root.get(), "third", 1);
    EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(first->GetParent(), root.get());

    // RemoveChild only unlinks: it clears the node's parent and sibling links and leaves the node
    // alive. It returns 0 when the argument is not a direct child, as with the second removal and
    // with a parent passed to its own child.
    EXPECT_EQ(root->RemoveChild(second), 1);
    EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"third", "first"}));
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_EQ(second->GetNextSibling(), nullptr);
    EXPECT_EQ(root->RemoveChild(second), 0);   // no longer a child
    EXPECT_EQ(first->RemoveChild(root.get()), 0);
    // The root no longer reaches this node, so deleting the tree would not free it.
    DeleteFileNode(second);
}

// A look-up climbs from the node to the first file system node above it. With one file system
// nested in a folder of another, the folder answers with the outer geometry (2048, 8) and the leaf
// with the inner one (999, 1).
TEST(FileNodeLinks, GeometryAndTypeComeFromTheNearestFileSystemNode) {
    FileNodeTreePtr outer(CreateFileSystemNode().release());
    auto* outerFs = static_cast<CFileSystemNode*>(outer.get());
    outerFs->SetPartitionInfo(2048, 8);
    outerFs->SetFileSystemType(FsType::kNtfs);
    CFileNode* folder = Folder(outer.get(), "dir");
    auto* inner = CreateFileSystemNode().release();
    inner->SetPartitionInfo(999, 1);
    inner->SetFileSystemType(FsType::kRaw);
    folder->AddChild(inner);
    CFileNode* deep = File(File(inner, "sub", 0, kAttrFolder), "leaf", 5);

    std::int64_t start = -1;
    std::int32_t spc = -1;
    EXPECT_EQ(folder->GetPartitionInfo(&start, &spc), 1);
    EXPECT_EQ(start, 2048);
    EXPECT_EQ(spc, 8);
    EXPECT_EQ(deep->GetPartitionInfo(&start, &spc), 1);
    EXPECT_EQ(start, 999);
    EXPECT_EQ(spc, 1);
    EXPECT_EQ(folder->GetFileSystemType(), FsType::kNtfs);
    EXPECT_EQ(deep->GetFileSystemType(), FsType::kRaw);

    // With no file system node above, the look-up returns 0 and also writes zeros, replacing the
    // 999 and 1 left by the call before. Callers never see old values in the outputs.
    FileNodeTreePtr lone(CreateFileNode().release());
    EXPECT_EQ(lone->GetPartitionInfo(&start, &spc), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(spc, 0);
    EXPECT_EQ(lone->GetFileSystemType(), FsType::kUnknown);
    FileNodeTreePtr bareFs(CreateFileSystemNode().release());
    EXPECT_EQ(bareFs->GetFileSystemType(), FsType::kUnknown);
}

// A plain node's clone shares the reference-counted properties object of its source. A file system
// node's clone gets new properties built from its type, along with its own copies of the label,
// the extra block and the partition values.
TEST(FileNodeClone, PlainCloneSharesPropertiesFileSystemCloneGetsFreshRootProperties) {
    ScopedTestKinds kinds({kPropertyKindNtfs});
    const int alive = TestFileProperties::liveCount;
    {
        FileNodeTreePtr node(CreateFileNode().release());
        node->SetProperties(TestFileProperties::Make("a", 1, 0));
        node->SetID(42);
        node->SetParentID(5);
        node->SetRecordSector(777);
        node->SetCheckState(kUnchecked);
        // The record lives on the stack and goes before the node does, so the node may only point
        // to it and must not touch it while being destroyed.
        struct SearchRecord : NodeRecordItem {} record;
        node->SetRecordItem(&record);
        EXPECT_EQ(node->GetRecordItem(), &record);
        // The clone takes over the IDs and the record sector but not everything: it starts checked
        // although its source is unchecked, and it has no record item.
        FileNodePtr copy = node->Clone();
        EXPECT_EQ(copy->GetProperties(), node->GetProperties());
        EXPECT_EQ(node->GetProperties()->GetRefCount(), 2);
        EXPECT_EQ(copy->GetID(), 42);
        EXPECT_EQ(copy->GetParentID(), 5);
        EXPECT_EQ(copy->GetRecordSector(), 777);
        EXPECT_EQ(copy->GetCheckState(), kChecked);
        EXPECT_EQ(copy->GetRecordItem(), nullptr);
    }
    EXPECT_EQ(TestFileProperties::liveCount, alive);  // shared object released exactly once

    auto* fs = CreateFileSystemNode().release();
    FileNodeTreePtr owner(fs);
    fs->SetFileSystemType(FsType::kNtfs);
    fs->SetPartitionInfo(63, 16);
    fs->SetVolumeLabel("Data");
    // This name differs from the type's name on purpose: finding "NTFS" on the clone proves that
    // its properties were built from the type and not copied.
    fs->SetProperties(TestFileProperties::Make("not the root name", 0, 0));
    std::uint8_t block[CFileSystemNode::kExtraBlockSize];
    // Neighbouring bytes differ, so a shifted or cut copy of the block would show.
    for (std::size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<std::uint8_t>(i);
    fs->SetExtraBlock(block);
    FileNodePtr copy = fs->Clone();
    auto* fsCopy = static_cast<CFileSystemNode*>(copy.get());
    ASSERT_NE(fsCopy->GetProperties(), nullptr);
    EXPECT_NE(fsCopy->GetProperties(), fs->GetProperties());
    EXPECT_STREQ(fsCopy->GetProperties()->GetName(), "NTFS");
    EXPECT_TRUE(fsCopy->GetProperties()->IsFolder());
    EXPECT_STREQ(fsCopy->GetVolumeLabel(), "Data");
    // Compares the addresses, not the text: the clone needs label storage of its own, or it would
    // depend on the source staying alive.
    EXPECT_NE(fsCopy->GetVolumeLabel(), fs->GetVolumeLabel());
    std::uint8_t back[CFileSystemNode::kExtraBlockSize] = {};
    fsCopy->GetExtraBlock(back);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + sizeof back), std::vector<std::uint8_t>(block, block + sizeof block));
    std::int64_t start = 0;
    std::int32_t spc = 0;
    fsCopy->GetPartitionInfo(&start, &spc);
    EXPECT_EQ(start, 63);
    EXPECT_EQ(spc, 16);
}

// The type alone decides the name and kind of the root properties, and the only attribute set is
// the folder one. The three FAT types share one kind but keep separate names. Types without a
// maker give an empty reference, which callers must check for.
TEST(FileSystemNode, RootPropertiesNamedAfterTheType) {
    ScopedTestKinds kinds({kPropertyKindNtfs, kPropertyKindFat, kPropertyKindRaw, kPropertyKindExFat});
    struct Case {
        FileSystemTypeCode type;
        const char* name;  // null: no properties for this type
        int kind;
    };
    const Case cases[] = {
        {FsType::kFat12, "FAT12", kPropertyKindFat}, {FsType::kFat16, "FAT16", kPropertyKindFat},
        {FsType::kFat32, "FAT32", kPropertyKindFat}, {FsType::kNtfs, "NTFS", kPropertyKindNtfs},
        {FsType::kRaw, "RAW", kPropertyKindRaw},     {FsType::kExFat, "EXFAT", kPropertyKindExFat},
        {FsType::kExt2, nullptr, 0},                 {FsType::kUnknown, nullptr, 0},
    };
    for (const Case& c : cases) {
        FileNodeTreePtr owner(CreateFileSystemNode().release());
        auto* fs = static_cast<CFileSystemNode*>(owner.get());
        fs->SetFileSystemType(c.type);
        FilePropertiesRef p = fs->CreateRootProperties();
        if (!c.name) {
            EXPECT_FALSE(p) << ToStoredCode(c.type);
            continue;
        }
        ASSERT_TRUE(p) << ToStoredCode(c.type);
        EXPECT_STREQ(p->GetName(), c.name);
        EXPECT_EQ(p->GetFileSystemKind(), c.kind);
        EXPECT_EQ(p->GetAttributes(), kAttrFolder);
    }
    // With its maker set to null, even NTFS, which worked in the loop above, gives no properties.
    ScopedFileSystemMaker<PropertyCreator> noNtfs(FsType::kNtfs, &FileSystemMakers::createProperties, nullptr);
    FileNodeTreePtr owner(CreateFileSystemNode().release());
    static_cast<CFileSystemNode*>(owner.get())->SetFileSystemType(FsType::kNtfs);
    EXPECT_FALSE(static_cast<CFileSystemNode*>(owner.get())->CreateRootProperties());
}

// root(fs) -> A(folder) -> {a1 100, a2 200 compressed}, B(folder) -> {b1 50 (0x4000)}, c 7, E(empty folder)
struct Tree {
    // Must stay declared before root: members are initialised in declaration order, and root takes
    // its pointer from owner.
    FileNodeTreePtr owner{CreateFileSystemNode().release()};
    CFileSystemNode* root = static_cast<CFileSystemNode*>(owner.get());
    // Plain pointers into the tree that owner holds; they are valid only as long as the Tree
    // object lives.
    CFileNode *A, *a1, *a2, *B, *b1, *c, *E;
    Tree() {
        root->SetProperties(TestFileProperties::Make("root", 0, kAttrFolder));
        // Children are made last to first because AddChild prepends. The finished order is A, B,
        // c, E under the root and a1, a2 under A.
        E = Folder(root, "E");
        c = File(root, "c", 7);
        B = Folder(root, "B");
        b1 = File(B, "b1", 50, kAttrCounted4000);
        A = Folder(root, "A");
        a2 = File(A, "a2", 200, kAttrCompressed);
        a1 = File(A, "a1", 100);
        // Adding nodes is followed by one full count. From here on ToggleCheck only adjusts these
        // counters, so a node added later would need another recount.
        root->RecountStatistics();
    }
};

// Fixes the order of the state columns in the tests below: root, A, a1, a2, B, b1, c, E. 0 is
// unchecked, 1 partly checked and 2 checked.
std::vector<int> States(const Tree& t) {
    return {t.root->GetCheckState(), t.A->GetCheckState(), t.a1->GetCheckState(), t.a2->GetCheckState(),
            t.B->GetCheckState(),    t.b1->GetCheckState(), t.c->GetCheckState(),  t.E->GetCheckState()};
}

TEST(CheckStates, TogglingPassesStatesDownAndUpAndStatisticsFollow) {
    Tree t;
    // A reference, not a copy, so each check in the loop below sees the counters as the latest
    // toggle left them.
    const FileTreeStatistics& s = t.root->Statistics();
    // Folder sizes never count; the 0x4000 and compressed files count twice.
    EXPECT_EQ(s.fileCount, 4);
    // 100 + 200 + 50 + 7; the 4096 of each folder is left out.
    EXPECT_EQ(s.totalSize, 357);
    EXPECT_EQ(s.checkedFileCount, 4);
    EXPECT_EQ(s.checkedSize, 357);
    EXPECT_EQ(s.compressedCount, 1);
    EXPECT_EQ(s.checkedCompressedCount, 1);
    EXPECT_EQ(s.count4000, 1);
    EXPECT_EQ(s.checkedCount4000, 1);

    struct Step {
        const char* what;
        // Names the node by a pointer to a Tree member. The root cannot be named this way because
        // its member has the type CFileSystemNode*, so null stands for it.
        CFileNode* Tree::*node;
        std::vector<int> states;  // root A a1 a2 B b1 c E
        int checkedFiles;
        std::int64_t checkedSize;
        int checkedCompressed;
        int checked4000;
    };
    // The steps build on one another and cannot be reordered. A toggle turns a fully checked node
    // off and an unchecked or partly checked one on, as the last step shows for A. A folder is 2
    // when all its children are 2, 0 when all are 0, and otherwise 1. Checking the empty folder E
    // changes its state but no counter, since only files are counted.
    const Step steps[] = {
        {"uncheck root: whole tree off", nullptr, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
        {"check a1: A and root partly", &Tree::a1, {1, 1, 2, 0, 0, 0, 0, 0}, 1, 100, 0, 0},
        {"check a2: A full, root partly", &Tree::a2, {1, 2, 2, 2, 0, 0, 0, 0}, 2, 300, 1, 0},
        {"uncheck A: subtree off, root off", &Tree::A, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
        {"check b1", &Tree::b1, {1, 0, 0, 0, 2, 2, 0, 0}, 1, 50, 0, 1},
        {"check c", &Tree::c, {1, 0, 0, 0, 2, 2, 2, 0}, 2, 57, 0, 1},
        {"check E (empty folder)", &Tree::E, {1, 0, 0, 0, 2, 2, 2, 2}, 2, 57, 0, 1},
        {"check A: every child checked, root full", &Tree::A, {2, 2, 2, 2, 2, 2, 2, 2}, 4, 357, 1, 1},
        {"uncheck a1", &Tree::a1, {1, 1, 0, 2, 2, 2, 2, 2}, 3, 257, 1, 1},
        {"partly checked A becomes checked", &Tree::A, {2, 2, 2, 2, 2, 2, 2, 2}, 4, 357, 1, 1},
    };
    for (const Step& step : steps) {
        CFileNode* node = step.node ? t.*step.node : t.root;
        // The second argument 0 passes the new state down to the whole subtree, derives the
        // ancestors again and updates the statistics; 1 changes this node alone.
        t.root->ToggleCheck(node, 0);
        EXPECT_EQ(States(t), step.states) << step.what;
        EXPECT_EQ(s.checkedFileCount, step.checkedFiles) << step.what;
        EXPECT_EQ(s.checkedSize, step.checkedSize) << step.what;
        EXPECT_EQ(s.checkedCompressedCount, step.checkedCompressed) << step.what;
        EXPECT_EQ(s.checkedCount4000, step.checked4000) << step.what;
        // The running counters always agree with a fresh count.
        FileTreeStatistics fresh;
        ComputeSubtreeStatistics(t.root, fresh, 0, 0);
        EXPECT_EQ(fresh, s) << step.what;
        EXPECT_EQ(s.fileCount, 4) << step.what;
        EXPECT_EQ(s.totalSize, 357) << step.what;
    }
}

// With the second argument 1, A goes to 0 while its files and the root stay at 2, and no counter
// moves. Such a toggle can leave states that do not fit together, until a full toggle or a refresh
// derives them again.
TEST(CheckStates, OnlyThisNodeTouchesNothingElse) {
    Tree t;
    const FileTreeStatistics before = t.root->Statistics();
    t.root->ToggleCheck(t.A, 1);
    EXPECT_EQ(States(t), (std::vector<int>{2, 0, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(t.root->Statistics(), before);

    // A removal takes away only what the walk found checked: with a1 alone
    // unchecked beforehand, unchecking A removes a2 only.
    t.root->ToggleCheck(t.A, 1);
    // This toggle leaves A at 2 and the counters at 4 files and 357 bytes, though a1 is now off.
    // The next one therefore unchecks A and takes off only a2: one file, 200 bytes and one
    // compressed file, which leaves 3 files and 157 bytes.
    t.root->ToggleCheck(t.a1, 1);
    t.root->ToggleCheck(t.A, 0);
    EXPECT_EQ(t.root->Statistics().checkedFileCount, before.checkedFileCount - 1);
    EXPECT_EQ(t.root->Statistics().checkedSize, before.checkedSize - 200);
    EXPECT_EQ(t.root->Statistics().checkedCompressedCount, before.checkedCompressedCount - 1);
}

TEST(CheckStates, RefreshRederivesFoldersFromTheirFiles) {
    Tree t;
    // Sets each state directly, with nothing passed up or down, so folders and files contradict
    // each other before the refresh. a2 is not touched and keeps the checked state it was made
    // with.
    for (CFileNode* n : std::initializer_list<CFileNode*>{t.root, t.A, t.B, t.E}) n->SetCheckState(kChecked);
    for (CFileNode* n : std::initializer_list<CFileNode*>{t.a1, t.b1, t.c}) n->SetCheckState(kUnchecked);
    // The refresh trusts the files, overwrites the folder states and brings the statistics into
    // line, so only a2 with its 200 bytes remains. An empty folder always ends at 0 here, although
    // ToggleCheck can set one to 2.
    t.root->RefreshCheckStates();
    // A: one of two files checked -> partly; B: none -> 0; empty E -> 0; root: A partly -> partly.
    EXPECT_EQ(States(t), (std::vector<int>{1, 1, 0, 2, 0, 0, 0, 0}));
    EXPECT_EQ(t.root->Statistics().checkedFileCount, 1);
    EXPECT_EQ(t.root->Statistics().checkedSize, 200);
    EXPECT_EQ(RecomputeCheckStates(nullptr), 0);
}

// A node without properties adds no file and no size, but the walks still go through it to its
// children. Unchecking it turns x off too, and the root follows because bare is its only child.
TEST(CheckStates, NodeWithoutPropertiesCountsNothingAndFollowsItsChildren) {
    FileNodeTreePtr owner(CreateFileSystemNode().release());
    auto* root = static_cast<CFileSystemNode*>(owner.get());
    CFileNode* bare = root->AddChild(CreateFileNode().release());
    File(bare, "x", 10);
    root->RecountStatistics();
    EXPECT_EQ(root->Statistics().fileCount, 1);
    EXPECT_EQ(root->Statistics().totalSize, 10);
    root->ToggleCheck(bare, 0);
    EXPECT_EQ(root->GetCheckState(), kUnchecked);
    EXPECT_EQ(root->Statistics().checkedFileCount, 0);
    // A mark needs properties to be stored in, so a node without them is refused with 0, just like
    // null.
    EXPECT_EQ(root->SetFileMark(bare, 3), 0);
    EXPECT_EQ(root->SetFileMark(nullptr, 3), 0);
}

TEST(FileNodeTree, VeryDeepChainsAreWalkedWithoutRecursion) {
    // Deep enough to overflow the stack of a recursive walk under ASan.
    constexpr int kDepth = 200000;
    const int alive = TestFileProperties::liveCount;
    {
        FileNodeTreePtr owner(CreateFileSystemNode().release());
        auto* root = static_cast<CFileSystemNode*>(owner.get());
        root->SetProperties(TestFileProperties::Make("root", 0, kAttrFolder));
        CFileNode* at = root;
        // Each folder becomes the parent of the next, so the tree is one chain and its depth
        // equals the number of folders.
        for (int i = 0; i < kDepth; ++i) at = Folder(at, "d");
        CFileNode* leaf = File(at, "leaf", 9);
        root->RecountStatistics();
        EXPECT_EQ(root->Statistics().fileCount, 1);
        // The change at the leaf has to climb through all 200000 folders. Each has a single child
        // and so takes that child's state, which brings the root straight to unchecked and, with
        // the second toggle, back to checked.
        root->ToggleCheck(leaf, 0);
        EXPECT_EQ(root->GetCheckState(), kUnchecked);
        EXPECT_EQ(root->Statistics().checkedFileCount, 0);
        root->ToggleCheck(leaf, 0);
        EXPECT_EQ(root->GetCheckState(), kChecked);
        EXPECT_EQ(root->RefreshCheckStates(), 1);
        EXPECT_EQ(root->GetCheckState(), kChecked);
        // One properties object for each folder in the chain, plus those of the root and the leaf.
        // The block ends right after this, so the deletion of the chain by owner has to manage the
        // same depth.
        EXPECT_EQ(TestFileProperties::liveCount, alive + kDepth + 2);
    }
    EXPECT_EQ(TestFileProperties::liveCount, alive);  // every node and its properties went
}

}  // namespace
