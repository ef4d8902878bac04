// The tree builder in deep mode and the partition trees it keeps: the node
// limit, the replacement of scan-time trees by the trees of chosen
// partitions, carved files without a partition, parent choice among folders
// sharing an identifier, filtering an adopted subtree and the node walk.
#include <gtest/gtest.h>

#include <set>

#include "engine/builder/CDirectoryTreeBuilder.h"
#include "engine/builder/PartitionTree.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/scan/ScanFakes.h"

using namespace scan_test;

namespace {

// Runs a builder in kBuilderComplete mode over a blank in-memory device. The recording sink's call
// list is what the tests compare, so the expected strings fix both which notifications come and
// their order.
class DeepTreeBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(builder_.Init("Disk", &sink_, &filter_, kBuilderComplete, &device_, 1));
        // Drops whatever Init reported, so each expected call list starts with the test's own
        // first action.
        sink_.calls.clear();
    }
    // Makes a file, not a folder, with the deleted flag set. Parent 5 in the tests is the
    // identifier given to the NTFS root, so such a node links directly below it.
    FileNodePtr Deleted(const std::string& name, std::int64_t id, std::int64_t parent) {
        return Node(name, id, parent, false, true);
    }
    // Returns an owning raw pointer, which the tests wrap in a unique_ptr because the builder is
    // only lent it. The start sector doubles as the cluster base, so a candidate starting at 1000
    // must later show base 1000 on its tree's root.
    static CSearchedPartitionInfo* Candidate(std::int64_t start, std::int64_t total, std::int32_t spc, int evidence) {
        auto* p = new CSearchedPartitionInfo();
        p->SetType(FsType::kNtfs);
        p->SetStartSector(start);
        p->SetClusterBaseSector(start);
        p->SetTotalSectors(total);
        p->SetSectorsPerCluster(spc);
        p->evidenceScore = evidence;
        return p;
    }

    // Member order matters: the builder is given the addresses of the sink, filter and device in
    // SetUp. Being declared last, it is destroyed first, while all three still exist.
    ScopedTestKinds kinds_{kPropertyKindNtfs, kPropertyKindRaw};
    CMemoryStorageDevice device_{std::vector<std::uint8_t>(1 << 20)};  // 2048 sectors
    RecordingSink sink_;
    NameFilter filter_;
    CDirectoryTreeBuilder builder_;
};

// Lists direct children in sibling order; a null node gives an empty list. New children go to the
// front, so adding f1, f2, f3 yields f3, f2, f1, and the expected lists read newest first.
std::vector<std::string> ChildNames(const CFileNode* node) {
    std::vector<std::string> out;
    for (const CFileNode* c = node ? node->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) out.push_back(Name(c));
    return out;
}

}  // namespace

// Covers the limit in both phases: while scan-time trees grow, and again once BuildTree has put a
// chosen partition's tree in their place.
TEST_F(DeepTreeBuilder, AcceptsNodesUpToTheLimitUntilBuildTree) {
    builder_.SetNodeLimit(3);
    ASSERT_TRUE(builder_.AddRootNode(Root("NTFS", 5, FsType::kNtfs)));
    int error = 0;
    // AddNode answers true for all five, so a node dropped by the limit of 3 is no error to the
    // caller.
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(builder_.AddNode(Deleted("f" + std::to_string(i), 10 + i, 5), TreeKind::kNtfs, &error));
    // Every node is counted, also f4 and f5, but only the first three produce a "nodes"
    // notification. The tree itself is announced with its first node, between the count and the
    // node report of f1.
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"count f1", "tree NTFS 0", "nodes 0 [f1]", "count f2",
                                                     "nodes 0 [f2]", "count f3", "nodes 0 [f3]", "count f4",
                                                     "count f5"}));
    EXPECT_EQ(ChildNames(sink_.roots[0]), (std::vector<std::string>{"f3", "f2", "f1"}));

    std::unique_ptr<CSearchedPartitionInfo> p(Candidate(0, 2048, 8, 10));
    builder_.AddCandidatePartition(p.get());
    builder_.BuildTree();
    // The count starts again: three more fit into the chosen partition's tree.
    for (int i = 6; i <= 9; ++i) builder_.AddNode(Deleted("f" + std::to_string(i), 10 + i, 5), TreeKind::kNtfs, &error);
    // Of f6 to f9 the first three fit and f9 is over the limit again. The root takes no place of
    // its own: three files fit below it. The nodes were offered by kind alone, yet landed in the
    // partition's tree.
    EXPECT_EQ(ChildNames(builder_.FindPartitionRoot(p.get())), (std::vector<std::string>{"f8", "f7", "f6"}));
    // The candidate is a local and dies before the fixture's builder, so the builder has to let go
    // of it here.
    builder_.Finish();
}

// Only an NTFS root was added, so the other kinds have no tree to take a node. Ownership is the
// point: a refused node travels back inside the result instead of being destroyed.
TEST_F(DeepTreeBuilder, NodeOfAKindWithoutTreeIsRefusedAndComesBackToTheCaller) {
    ASSERT_TRUE(builder_.AddRootNode(Root("NTFS", 5, FsType::kNtfs)));
    for (TreeKind kind : {TreeKind::kExt, TreeKind::kFat, TreeKind::kExFat}) {
        FileNodePtr node = Deleted("x", 10, 5);
        // Noted before the move, since the unique pointer is empty afterwards; it proves that the
        // very same node is returned.
        CFileNode* given = node.get();
        int error = 0;
        AddNodeResult result = builder_.AddNode(std::move(node), kind, &error);
        EXPECT_FALSE(result) << static_cast<int>(kind);
        EXPECT_EQ(result.refused.get(), given) << static_cast<int>(kind);
        EXPECT_EQ(error, kErrorNoTreeForKind) << static_cast<int>(kind);
    }
}

TEST_F(DeepTreeBuilder, TwoChosenNtfsPartitionsReplaceTheScanTimeTree) {
    ASSERT_TRUE(builder_.AddRootNode(Root("NTFS", 5, FsType::kNtfs)));
    int error = 0;
    builder_.AddNode(Deleted("seen", 10, 5), TreeKind::kNtfs, &error);
    // The two ranges, sectors 0 to 999 and 1000 to 1999, touch but do not overlap, so both
    // candidates can be chosen. Their cluster sizes differ so that mixed-up roots would show.
    std::unique_ptr<CSearchedPartitionInfo> first(Candidate(0, 1000, 8, 100));
    std::unique_ptr<CSearchedPartitionInfo> second(Candidate(1000, 1000, 4, 90));
    builder_.AddCandidatePartition(first.get());
    builder_.AddCandidatePartition(second.get());
    builder_.BuildTree();
    std::vector<CSearchedPartitionInfo*> best;
    builder_.GetBestPartitions(best);
    ASSERT_EQ(best, (std::vector<CSearchedPartitionInfo*>{first.get(), second.get()}));

    struct Case {
        CSearchedPartitionInfo* p;
        std::int64_t base;
        std::int32_t spc;
        const char* file;
    };
    for (const Case& c : {Case{first.get(), 0, 8, "in1"}, Case{second.get(), 1000, 4, "in2"}}) {
        CFileNode* root = builder_.FindPartitionRoot(c.p);
        ASSERT_NE(root, nullptr);
        // Starts at -1, which no case expects, so a root that leaves the values unset fails the
        // comparisons below.
        std::int64_t base = -1;
        std::int32_t spc = -1;
        root->GetPartitionInfo(&base, &spc);
        EXPECT_EQ(Name(root), "NTFS");
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(spc, c.spc);
        EXPECT_EQ(root->GetFirstChild(), nullptr);  // the search fills it afterwards
        // Both partitions get a node with identifier 20 and parent 5. Passing the candidate
        // selects the tree, so equal identifiers on two volumes do not collide.
        EXPECT_TRUE(builder_.AddPartitionNode(Deleted(c.file, 20, 5), c.p));
        builder_.PlaceLostNodes(c.p);
    }
    builder_.Finish();
    // The scan-time tree is removed before any partition node is counted. The rebuilt trees are
    // announced only by Finish, after all their nodes, and without separate "nodes" notifications.
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"count seen", "tree NTFS 0", "nodes 0 [seen]", "remove NTFS",
                                                     "count in1", "count in2", "tree NTFS 1", "tree NTFS 1"}));
    // The sink keeps the entry of the removed scan-time tree at index 0, so the rebuilt trees
    // follow at 1 and 2.
    EXPECT_EQ(ChildNames(sink_.roots[1]), (std::vector<std::string>{"in1"}));
    EXPECT_EQ(ChildNames(sink_.roots[2]), (std::vector<std::string>{"in2"}));
    // After Finish the builder holds no candidate: the searches may delete them.
    EXPECT_EQ(builder_.FindPartitionRoot(first.get()), nullptr);
    // Deleted while the builder is still alive, so its later destruction must not touch a
    // candidate.
    first.reset();
    second.reset();
}

// With no candidate to rebuild from, BuildTree still discards what the scan had shown. A null
// partition in AddFoundNode then means the tree that stands for the whole disk.
TEST_F(DeepTreeBuilder, WithoutCandidatesScanTreesGoAndCarvedFilesGetTheirOwnTree) {
    ASSERT_TRUE(builder_.AddRootNode(Root("NTFS", 5, FsType::kNtfs)));
    int error = 0;
    builder_.AddNode(Deleted("seen", 10, 5), TreeKind::kNtfs, &error);
    builder_.BuildTree();
    std::vector<CSearchedPartitionInfo*> best;
    builder_.GetBestPartitions(best);
    EXPECT_TRUE(best.empty());

    // The root of the carved tree comes first and has identifier 0; the file that follows names 0
    // as its parent and so hangs directly below it.
    EXPECT_TRUE(builder_.AddFoundNode(Root("More Lost Files", 0, FsType::kRaw, 0, 1, kPropertyKindRaw), nullptr));
    FileNodePtr jpg = CFileNode::Create();
    jpg->SetID(1);
    jpg->SetParentID(0);
    jpg->SetProperties(Props("a.jpg", false, false, 100, kPropertyKindRaw));
    EXPECT_TRUE(builder_.AddFoundNode(std::move(jpg), nullptr));
    builder_.Finish();
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"count seen", "tree NTFS 0", "nodes 0 [seen]", "remove NTFS",
                                                     "count More Lost Files", "count a.jpg",
                                                     "tree More Lost Files 1"}));
    EXPECT_EQ(ChildNames(sink_.roots.back()), (std::vector<std::string>{"a.jpg"}));
}

// A file-type filter can leave the carved files' tree without a file: its
// empty type folders go, and so does the "More Lost Files" root, whether it
// hangs under a rebuilt partition or stands for the disk.
TEST_F(DeepTreeBuilder, ACarvedTreeTheFilterLeftEmptyIsNotListed) {
    struct Case {
        const char* what;
        bool inPartition;
        bool filtered;
    } cases[] = {
        {"disk, a file kept", false, false},
        {"disk, every file filtered", false, true},
        {"partition, a file kept", true, false},
        {"partition, every file filtered", true, true},
    };
    // Each case has its own sink, filter and builder, so no tree or recorded root carries over
    // from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        NameFilter filter;
        if (c.filtered) filter.refused = {"a.jpg", "b.mp3"};
        CDirectoryTreeBuilder builder;
        ASSERT_TRUE(builder.Init("Disk", &sink, &filter, kBuilderComplete, &device_, 1));
        // Declared after the builder and therefore destroyed before it, which is why Finish must
        // run within each pass. The disk cases never hand it over.
        std::unique_ptr<CSearchedPartitionInfo> p(Candidate(0, 2048, 8, 100));
        CSearchedPartitionInfo* partition = nullptr;
        if (c.inPartition) {
            ASSERT_TRUE(builder.AddRootNode(Root("NTFS", 5, FsType::kNtfs)));
            builder.AddCandidatePartition(p.get());
            builder.BuildTree();
            partition = p.get();
            // A file of the partition's own keeps something to list under NTFS even when every
            // carved file is refused.
            ASSERT_TRUE(builder.AddPartitionNode(Deleted("kept.txt", 20, 5), partition));
        }
        EXPECT_TRUE(builder.AddFoundNode(Root("More Lost Files", 0, FsType::kRaw, 0, 1, kPropertyKindRaw), partition));
        // Folders and files share one sequence: JPG is 1, a.jpg 2, MP3 3 and b.mp3 4. Each file
        // names its type folder as parent, and the folders name root 0.
        std::int64_t id = 1;
        for (const char* type : {"JPG", "MP3"}) {
            const std::int64_t folder = id++;
            FileNodePtr typeFolder = CFileNode::Create();
            typeFolder->SetID(folder);
            typeFolder->SetParentID(0);
            typeFolder->SetProperties(Props(type, true, false, 0, kPropertyKindRaw));
            EXPECT_TRUE(builder.AddFoundNode(std::move(typeFolder), partition));
            FileNodePtr file = CFileNode::Create();
            file->SetID(id++);
            file->SetParentID(folder);
            file->SetProperties(Props(std::string(type) == "JPG" ? "a.jpg" : "b.mp3", false, false, 100, kPropertyKindRaw));
            // True is expected in the filtered cases too: a refusal by the filter is not a
            // failure, and its effect shows only in the final listing.
            EXPECT_TRUE(builder.AddFoundNode(std::move(file), partition));
        }
        builder.Finish();
        std::vector<std::string> listed;
        // Goes one level below each root. That is enough to see the type folders of a disk tree
        // and the "More Lost Files" folder of a partition.
        for (const CFileNode* root : sink.roots) {
            listed.push_back(Name(root));
            for (const std::string& child : ChildNames(root)) listed.push_back(Name(root) + "/" + child);
        }
        std::vector<std::string> expected;
        if (c.inPartition) {
            expected = {"NTFS"};
            if (!c.filtered) expected.push_back("NTFS/More Lost Files");
            expected.push_back("NTFS/kept.txt");
        } else if (!c.filtered) {
            expected = {"More Lost Files", "More Lost Files/MP3", "More Lost Files/JPG"};
        }
        // Sorting both sides leaves sibling order out of this test; only presence matters here.
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
    }
}

namespace {

// Sets times[0], the slot taken as creation time when a parent is chosen. The cast is unchecked
// and relies on Node having attached TestFileProperties.
FileNodePtr Timed(const std::string& name, std::int64_t id, std::int64_t parent, bool folder, std::uint64_t created,
                  bool deleted = false) {
    FileNodePtr n = Node(name, id, parent, folder, deleted);
    static_cast<TestFileProperties*>(n->GetProperties())->times[0] = created;
    return n;
}

}  // namespace

TEST(PartitionTree, ParentAmongFoldersSharingAnIdentifierIsTheFirstNotCreatedLater) {
    struct Case {
        std::uint64_t firstCreated, secondCreated, childCreated;
        const char* parent;
    };
    const Case cases[] = {
        {100, 300, 200, "first"},   // first qualifies
        {300, 100, 200, "second"},  // only the second is not later
        {300, 400, 200, "first"},   // none qualifies: the first
        {100, 100, 100, "first"},   // equal times qualify
    };
    // Both folders have identifier 10 and are inserted before the child, so the choice is made as
    // the child arrives. With 300 and 100 against a child of 200, the first is later than the
    // child and is passed over for the second.
    for (const Case& c : cases) {
        PartitionTree tree;
        ASSERT_TRUE(tree.Init(FsType::kNtfs, Root("NTFS", 5, FsType::kNtfs)));
        tree.Insert(Timed("first", 10, 5, true, c.firstCreated), nullptr);
        tree.Insert(Timed("second", 10, 5, true, c.secondCreated), nullptr);
        FileNodePtr owned = Timed("child", 11, 10, false, c.childCreated);
        CFileNode* child = owned.get();
        EXPECT_TRUE(tree.Insert(std::move(owned), nullptr));
        EXPECT_EQ(Name(child->GetParent()), c.parent) << c.firstCreated << "/" << c.secondCreated;
    }
}

// Inserts bottom-up, so nothing can link until the topmost folder arrives and brings the waiting
// chain with it.
TEST(PartitionTree, ChildrenOfDeletedFoldersBecomeDeletedAndOrphansWaitForTheirParent) {
    PartitionTree tree;
    ASSERT_TRUE(tree.Init(FsType::kNtfs, Root("NTFS", 5, FsType::kNtfs)));
    FileNodePtr ownedGrandchild = Node("g", 12, 11, false, false);
    FileNodePtr ownedChild = Node("c", 11, 10, true, false);
    FileNodePtr ownedGone = Node("gone", 10, 5, true, true);
    CFileNode* grandchild = ownedGrandchild.get();
    CFileNode* child = ownedChild.get();
    CFileNode* gone = ownedGone.get();
    std::vector<CFileNode*> linked;
    // False means not linked yet, not refused: the tree keeps the node, and the raw pointer taken
    // above stays usable.
    EXPECT_FALSE(tree.Insert(std::move(ownedGrandchild), &linked));
    EXPECT_FALSE(tree.Insert(std::move(ownedChild), &linked));
    EXPECT_TRUE(linked.empty());
    EXPECT_TRUE(tree.Insert(std::move(ownedGone), &linked));
    // One insertion links all three, and the list gives each parent before its child.
    EXPECT_EQ(linked, (std::vector<CFileNode*>{gone, child, grandchild}));
    // Neither node was created as deleted; the state comes down from "gone", through the child to
    // the grandchild.
    EXPECT_EQ(child->GetProperties()->GetState() & kStateDeleted, kStateDeleted);
    EXPECT_EQ(grandchild->GetProperties()->GetState() & kStateDeleted, kStateDeleted);
    EXPECT_EQ(grandchild->GetParent(), child);
}

TEST(PartitionTree, LostNodesGoUnderLostFilesAndMutualParentsDoNotLoop) {
    ScopedTestKinds kinds{kPropertyKindNtfs};
    PartitionTree tree;
    ASSERT_TRUE(tree.Init(FsType::kNtfs, Root("NTFS", 5, FsType::kNtfs)));
    // X names Y as parent and Y names X, so neither ever reaches the root; "lone" names an
    // identifier that no node has.
    tree.Insert(Node("X", 60, 61, true, true), nullptr);
    tree.Insert(Node("Y", 61, 60, true, true), nullptr);
    tree.Insert(Node("lone", 70, 99, false, true), nullptr);
    tree.PlaceLostNodes();
    CFileNode* lost = tree.GetLostFilesFolder();
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->GetParent(), tree.GetRoot());
    // The loop is cut at one point: Y goes directly under the lost folder and keeps X as its
    // child, while X must not list Y again.
    EXPECT_EQ(ChildNames(lost), (std::vector<std::string>{"lone", "Y"}));
    EXPECT_EQ(ChildNames(lost->GetFirstChild()->GetNextSibling()), (std::vector<std::string>{"X"}));
    EXPECT_EQ(ChildNames(lost->GetFirstChild()->GetNextSibling()->GetFirstChild()), std::vector<std::string>{});
}

// The refused files sit at both ends of their sibling lists: drop.bin, added last, heads the
// root's list, and drop.exe, added first, ends that of dir. Unlinking has to work in either place.
TEST(PartitionTree, AdoptedSubtreeLosesExactlyTheRefusedFiles) {
    // AddChild takes raw pointers, hence the release calls: from then on the subtree's owner is
    // responsible for every node hung below its root.
    FileNodeTreePtr subtree(Root("NTFS", 5, FsType::kNtfs).release());
    CFileNode* root = subtree.get();
    CFileNode* dir = root->AddChild(Node("dir", 10, 5, true, false).release());
    root->AddChild(Node("keep.txt", 11, 5, false, false).release());
    dir->AddChild(Node("drop.exe", 12, 10, false, false).release());
    dir->AddChild(Node("keep2.txt", 13, 10, false, false).release());
    root->AddChild(Node("drop.bin", 14, 5, false, false).release());
    NameFilter filter;
    filter.refused = {"drop.exe", "drop.bin"};
    PartitionTree tree;
    ASSERT_TRUE(tree.Init(FsType::kNtfs, Root("old", 1, FsType::kNtfs)));
    tree.SetRoot(std::move(subtree), &filter);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"keep.txt", "dir"}));
    EXPECT_EQ(ChildNames(dir), (std::vector<std::string>{"keep2.txt"}));
    // The root, dir, keep.txt and keep2.txt; refused files leave the count as well as the sibling
    // lists.
    EXPECT_EQ(tree.NodeCount(), 4);
}

// After a scan for some kinds of files only, a folder whose files were all
// refused is not kept, nor a folder that held only such folders; a folder that
// was empty on the volume is.
TEST(PartitionTree, AdoptedSubtreeLosesTheFoldersTheFilterEmptied) {
    FileNodeTreePtr subtree(Root("FAT32", 5, FsType::kNtfs).release());
    CFileNode* root = subtree.get();
    CFileNode* photos = root->AddChild(Node("photos", 10, 5, true, false).release());
    photos->AddChild(Node("a.jpg", 11, 10, false, false).release());
    photos->AddChild(Node("notes.txt", 12, 10, false, false).release());
    CFileNode* dir0 = root->AddChild(Node("DIR0", 20, 5, true, false).release());
    dir0->AddChild(Node("b.txt", 21, 20, false, false).release());
    // Refusing c.doc empties inner, and only the loss of inner empties outer, so folders must be
    // judged after their children.
    CFileNode* outer = root->AddChild(Node("outer", 30, 5, true, false).release());
    CFileNode* inner = outer->AddChild(Node("inner", 31, 30, true, false).release());
    inner->AddChild(Node("c.doc", 32, 31, false, false).release());
    root->AddChild(Node("empty", 40, 5, true, false).release());
    NameFilter filter;
    filter.refused = {"notes.txt", "b.txt", "c.doc"};
    PartitionTree tree;
    ASSERT_TRUE(tree.Init(FsType::kNtfs, Root("old", 1, FsType::kNtfs)));
    tree.SetRoot(std::move(subtree), &filter);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"empty", "photos"}));
    EXPECT_EQ(ChildNames(photos), (std::vector<std::string>{"a.jpg"}));
    EXPECT_EQ(tree.NodeCount(), 4);
    // Walks by index as well, since a removed folder could be gone from the sibling lists and
    // still be reachable through NodeAt.
    std::set<std::string> walked;
    for (std::int64_t i = 0; i < tree.NodeCount(); ++i) walked.insert(Name(tree.NodeAt(i)));
    EXPECT_EQ(walked, (std::set<std::string>{"FAT32", "photos", "a.jpg", "empty"}));
}

// An adopted exFAT tree is kept whole and only its root is walked; the tree
// owns every node below it too (the leak check of the sanitizer build sees
// any it drops).
TEST(PartitionTree, AdoptedExFatSubtreeIsKeptWholeAndOwned) {
    FileNodeTreePtr subtree(Root("exFAT", 5, FsType::kExFat).release());
    CFileNode* root = subtree.get();
    CFileNode* dir = root->AddChild(Node("dir", 10, 5, true, false).release());
    dir->AddChild(Node("a.txt", 11, 10, false, false).release());
    root->AddChild(Node("b.txt", 12, 5, false, false).release());
    NameFilter filter;
    filter.refused = {"a.txt"};
    PartitionTree tree;
    ASSERT_TRUE(tree.Init(FsType::kExFat, Root("old", 1, FsType::kExFat)));
    tree.SetRoot(std::move(subtree), &filter);
    EXPECT_EQ(tree.GetRoot(), root);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"b.txt", "dir"}));
    EXPECT_EQ(ChildNames(dir), std::vector<std::string>{"a.txt"}) << "the filter does not cut an exFAT tree";
    // Four nodes hang together here, but only the root counts, so a walk by index does not reach
    // the files below it.
    EXPECT_EQ(tree.NodeCount(), 1);
    EXPECT_EQ(tree.NodeAt(0), root);
}

TEST(PartitionTree, NodeAtWalksEveryNodeOnce) {
    PartitionTree tree;
    FileNodePtr root = Root("NTFS", 5, FsType::kNtfs);
    std::set<CFileNode*> all{root.get()};
    ASSERT_TRUE(tree.Init(FsType::kNtfs, std::move(root)));
    // Mixes linked folders and files with waiting ones: parents 90, 91 and 92 do not exist, and o1
    // and o2 wait for the same one. Nodes without a parent must be counted and walked too.
    for (FileNodePtr& n : NodeList(Node("d1", 10, 5, true, false), Node("d2", 11, 5, true, false),
                                   Node("w1", 20, 90, true, false), Node("w2", 21, 91, true, false),
                                   Node("f1", 30, 10, false, false), Node("f2", 31, 11, false, false),
                                   Node("o1", 40, 92, false, false), Node("o2", 41, 92, false, false))) {
        all.insert(n.get());
        tree.Insert(std::move(n), nullptr);
    }
    ASSERT_EQ(tree.NodeCount(), 9);
    // A multiset keeps repeats: comparing as a set finds missed nodes, and comparing the sizes
    // finds any visited twice.
    std::multiset<CFileNode*> walked;
    for (std::int64_t i = 0; i < tree.NodeCount(); ++i) walked.insert(tree.NodeAt(i));
    EXPECT_EQ(std::set<CFileNode*>(walked.begin(), walked.end()), all);
    EXPECT_EQ(walked.size(), all.size());
    // Out of order and out of range.
    EXPECT_EQ(tree.NodeAt(4), tree.NodeAt(4));
    // With nine nodes the valid indexes are 0 to 8; one past the end and negative ones give null.
    EXPECT_EQ(tree.NodeAt(9), nullptr);
    EXPECT_EQ(tree.NodeAt(-1), nullptr);
}
