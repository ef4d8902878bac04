// The found-file tree section: trees saved breadth first with children in
// reverse, loaded back in their sibling order, with progress, cancel and the
// refusal of records that cannot be placed.
#include <gtest/gtest.h>

#include "engine/CFileNode.h"
#include "engine/CMemoryRSData.h"
#include "engine/rsf/CRSDataEx.h"
#include "engine/rsf/FileNodeTreeSection.h"
#include "engine/rsf/TreeSectionProgress.h"
#include "tests/engine/rsf/RsfTestFiles.h"
#include "tests/engine/rsf/TestPropertyKinds.h"

#include <functional>
#include <string>

namespace {

using namespace rsf_test;

// Builds node trees in memory, saves them with SaveFileNodeTrees, loads them back with
// LoadFileNodeTrees and compares both as text. The builders link raw nodes; the fixture keeps the
// trees to be saved in original and frees them in TearDown, while a test frees the trees it loaded
// itself. Dump turns a tree into one line a node, so a lost, moved or altered node shows as a text
// difference. Recorder is the progress callback and can stop the work at a chosen percent or call.
// The shared count g_liveProperties shows whether a failed load freed its nodes, so SetUp zeroes
// it before any node exists.
platform::RefPtr<TestProperties> Props(int kind, const std::string& name, std::uint16_t attributes, std::int64_t size,
                                       std::uint64_t time) {
    auto p = platform::MakeRef<TestProperties>(kind);
    p->SetName(name.c_str());
    p->Set(attributes, size, time);
    return p;
}

// Links children so that they end up first to last in the order given.
void AddChildren(CFileNode* parent, const std::vector<CFileNode*>& children) {
    // AddChild puts a node in front of those already linked, so the list is walked from its end:
    // for {p, q, r} it links r, q, p, and p becomes the first child.
    for (auto it = children.rbegin(); it != children.rend(); ++it) parent->AddChild(*it);
}

CFileNode* File(int kind, const std::string& name, std::int64_t size, std::uint64_t time) {
    // release() gives up the smart pointer's hold, so the raw node has no owner until it is linked
    // into a tree that DeleteFileNodeTree later frees.
    CFileNode* n = CFileNode::Create().release();
    // Sizes divisible by 3 also get bit 0x800, so a tree holds files with and without it: size 12
    // gives 0x820, size 77 gives 0x20.
    n->SetProperties(Props(kind, name, 0x20 | (size % 3 == 0 ? 0x800 : 0), size, time));
    return n;
}
CFileNode* Folder(int kind, const std::string& name, std::uint64_t time) {
    CFileNode* n = CFileNode::Create().release();
    n->SetProperties(Props(kind, name, 0x10, 0, time));
    return n;
}

// A root of the kind with three levels below it: folders with folders and
// files, an empty folder, and a nested file-system node with its own tree.
CFileSystemNode* MakeTree(int kind, FileSystemTypeCode fsType, const std::string& tag) {
    CFileSystemNode* root = CFileSystemNode::Create().release();
    root->SetFileSystemType(fsType);
    // The start depends on the type code, so roots of different types carry different numbers and
    // a mix-up between them shows in Dump.
    root->SetPartitionInfo(2048 * (ToStoredCode(fsType) + 1), 8);
    root->SetVolumeLabel(("Vol " + tag).c_str());
    root->SetProperties(Props(kind, tag, 0x10, 0, 1000));
    // Nodes below the root take their time by ++t, so no two of them in one tree share a value.
    std::uint64_t t = 5000;
    std::vector<CFileNode*> level1;
    for (int i = 0; i < 3; ++i) {
        CFileNode* f1 = Folder(kind, tag + "-d" + std::to_string(i), ++t);
        std::vector<CFileNode*> level2;
        for (int j = 0; j < 2; ++j) {
            CFileNode* f2 = Folder(kind, tag + "-d" + std::to_string(i) + "-s" + std::to_string(j), ++t);
            // A braced list is evaluated left to right, so the x file takes the lower time
            // whatever the compiler.
            AddChildren(f2, {File(kind, tag + "-x" + std::to_string(i * 10 + j), 100 + i * 7 + j, ++t),
                             File(kind, tag + "-y" + std::to_string(i * 10 + j), 3 * (i + j + 1), ++t)});
            level2.push_back(f2);
        }
        level2.push_back(File(kind, tag + "-f" + std::to_string(i), 4096 * (i + 1), ++t));
        AddChildren(f1, level2);
        level1.push_back(f1);
    }
    level1.push_back(Folder(kind, tag + "-empty", ++t));
    // The nested node gets a type and a label but no partition info, so it is saved with the
    // partition values it was created with.
    CFileSystemNode* inner = CFileSystemNode::Create().release();
    inner->SetFileSystemType(fsType);
    inner->SetVolumeLabel("inner");
    inner->SetProperties(Props(kind, tag + "-lost", 0x10, 0, ++t));
    AddChildren(inner, {File(kind, tag + "-lost-a", 12, ++t)});
    level1.push_back(inner);
    level1.push_back(File(kind, tag + "-top", 77, ++t));
    AddChildren(root, level1);
    // Runs after the last link so that it sees the finished tree: 17 files, 10 folders and the
    // nested file-system node below the root.
    root->RecountStatistics();
    return root;
}

// Every node with its path, place among its siblings and saved facts, in
// depth-first sibling order.
std::string Dump(CFileNode* root) {
    std::string out;
    // The lambda calls itself through this std::function, which it captures by reference; that
    // holds because it runs only while Dump is active.
    std::function<void(CFileNode*, const std::string&)> walk = [&](CFileNode* n, const std::string& path) {
        // The cast is unchecked, so a node given to Dump must carry TestProperties or none at all.
        // One without properties prints as "?" and "none".
        auto* p = static_cast<TestProperties*>(n->GetProperties());
        std::string here = path + "/" + (p ? p->GetName() : "?");
        out += here + " [" + (p ? p->Describe() : "none") + "]";
        if (n->IsFileSystemNode()) {
            auto* fs = static_cast<CFileSystemNode*>(n);
            FileTreeStatistics s;
            fs->GetStatistics(s);
            std::int64_t start = 0;
            std::int32_t spc = 0;
            fs->GetPartitionInfo(&start, &spc);
            // The label may be null, and a std::string must not be built from a null pointer. Null
            // and empty labels therefore print alike, and Dump cannot tell them apart.
            out += " fs " + std::to_string(ToStoredCode(fs->GetFileSystemType())) + " " + std::to_string(start) + " " +
                   std::to_string(spc) + " '" + (fs->GetVolumeLabel() ? fs->GetVolumeLabel() : "") + "' " +
                   std::to_string(s.fileCount) + " " + std::to_string(s.totalSize) + " " +
                   std::to_string(s.compressedCount) + " " + std::to_string(s.count4000);
        }
        out += "\n";
        for (CFileNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) walk(c, here);
    };
    walk(root, "");
    return out;
}

// Frees whole trees and then empties the vector, so the same vector can take another load or be
// passed in again without freeing a tree twice.
void DeleteAll(std::vector<CFileNode*>& roots) {
    for (CFileNode* r : roots) DeleteFileNodeTree(r);
    roots.clear();
}

// Notes the reported percents and stops the work on request. A negative cancelAfter or refuseAt
// switches that kind of stop off, which is the default.
struct Recorder : IDIRBuildCallback {
    std::vector<int> percents;
    int cancelAfter = -1;   // IsCancelled answers -1 from this call on
    int refuseAt = -1;      // SetProgress answers -1 from this percent on
    int isCancelledCalls = 0;
    int SetTotal(int) override { return 0; }
    int AddProgress(int) override { return 0; }
    int SetProgress(int n) override {
        // Noted before the refusal is decided, so a refused percent is in the list too.
        percents.push_back(n);
        return refuseAt >= 0 && n >= refuseAt ? -1 : 0;
    }
    int SetDone() override { return 0; }
    // The calls are counted only while cancelAfter is set. With cancelAfter 10 the first ten calls
    // answer 0, the eleventh and later ones -1.
    int IsCancelled() override { return cancelAfter >= 0 && ++isCancelledCalls > cancelAfter ? -1 : 0; }
};

// The member kinds is constructed before SetUp and destroyed after TearDown, so it outlives the
// saving, loading and freeing of the trees in original.
class FileNodeTreeSection : public testing::Test {
protected:
    void SetUp() override { g_liveProperties = 0; }
    // gtest runs this after a failed ASSERT as well, so a test that stops early still frees its
    // original trees.
    void TearDown() override { DeleteAll(original); }

    void MakeThreeRoots() {
        original = {MakeTree(kPropertyKindNtfs, FsType::kNtfs, "N"), MakeTree(kPropertyKindFat, FsType::kFat32, "F"),
                    MakeTree(kPropertyKindExFat, FsType::kExFat, "X")};
    }
    std::vector<std::uint8_t> SaveToMemory(IDIRBuildCallback* cb = nullptr) {
        CMemoryRSData s;
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns bytes.
        EXPECT_TRUE(SaveFileNodeTrees(original, s, cb));
        return s.Bytes();
    }

    TestKindsRegistered kinds;
    std::vector<CFileNode*> original;
};

TEST_F(FileNodeTreeSection, ThreeRootsOfThreeKindsRoundTripThroughAFile) {
    MakeThreeRoots();
    qvtest::TempDir dir;
    fs::path file = dir / "trees.rsf";
    {
        // The writer has its own block, so it is closed and destroyed before the reader opens the
        // same file.
        CRSDataEx w(CRSData::kWrite);
        ASSERT_EQ(w.Open(file.c_str(), 1), 1);
        RsfFileHeader h;
        h.version = 1;
        ASSERT_EQ(w.WriteHeader(h), 1);
        ASSERT_TRUE(SaveFileNodeTrees(original, w, nullptr));
        ASSERT_EQ(w.Close(), 1);
    }
    CRSDataEx r(CRSData::kRead);
    ASSERT_EQ(r.Open(file.c_str(), 0), 1);
    std::vector<CFileNode*> loaded;
    ASSERT_TRUE(LoadFileNodeTrees(r, nullptr, loaded));
    ASSERT_EQ(loaded.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Dump(loaded[i]), Dump(original[i])) << "root " << i;
        EXPECT_TRUE(loaded[i]->IsFileSystemNode());
        for (CFileNode* c = loaded[i]->GetFirstChild(); c; c = c->GetNextSibling()) {
            // Dump prints neither check state, ID nor parent, so they are tested here: a loaded
            // child comes back checked, with ID -1 and linked to its root.
            EXPECT_EQ(c->GetCheckState(), kChecked);
            EXPECT_EQ(c->GetID(), -1);
            EXPECT_EQ(c->GetParent(), loaded[i]);
        }
    }
    EXPECT_NE(Dump(original[0]).find("d2-s1"), std::string::npos);  // the dump reaches the third level
    DeleteAll(loaded);
}

TEST_F(FileNodeTreeSection, ChildrenAreWrittenLastFirstAndFoldersBreadthFirst) {
    CFileSystemNode* root = CFileSystemNode::Create().release();
    root->SetProperties(Props(kPropertyKindFat, "root", 0x10, 0, 1));
    CFileNode* p = Folder(kPropertyKindFat, "P-folder", 2);
    CFileNode* q = File(kPropertyKindFat, "Q-file", 5, 3);
    CFileNode* r = Folder(kPropertyKindFat, "R-folder", 4);
    AddChildren(root, {p, q, r});
    AddChildren(p, {File(kPropertyKindFat, "P-child", 1, 5), Folder(kPropertyKindFat, "P-sub", 6)});
    AddChildren(r, {File(kPropertyKindFat, "R-child", 1, 7)});
    // The second child of p is P-sub, because AddChildren keeps the order given.
    AddChildren(p->GetFirstChild()->GetNextSibling(), {File(kPropertyKindFat, "grandchild", 1, 8)});
    original = {root};
    auto bytes = SaveToMemory();
    // The names lie in the stream as readable text and none is part of another, so the first hit
    // of find is the right node.
    std::string text(bytes.begin(), bytes.end());
    auto at = [&](const char* name) { return text.find(name); };
    // The root's group: R, Q, P. Then R's group (R was written first), then
    // P's, then P-sub's.
    const char* order[] = {"R-folder", "Q-file", "P-folder", "R-child", "P-sub", "P-child", "grandchild"};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        ASSERT_NE(at(order[i]), std::string::npos) << order[i];
        EXPECT_LT(at(order[i]), at(order[i + 1])) << order[i] << " before " << order[i + 1];
    }
    CMemoryRSData in(bytes);
    std::vector<CFileNode*> loaded;
    ASSERT_TRUE(LoadFileNodeTrees(in, nullptr, loaded));
    EXPECT_EQ(Dump(loaded[0]), Dump(root));
    // The loader must consume the stream to its last end marker; a rest would mean that saving and
    // loading disagree on the layout.
    EXPECT_EQ(in.Remaining(), 0u);
    DeleteAll(loaded);
}

TEST_F(FileNodeTreeSection, RootCountsOutsideOneToSixWriteNoTree) {
    CMemoryRSData none;
    EXPECT_FALSE(SaveFileNodeTrees({}, none, nullptr));
    // Without a root not even the count is written.
    EXPECT_TRUE(none.Bytes().empty());

    for (int i = 0; i < 7; ++i) {
        auto* root = CFileSystemNode::Create().release();
        root->SetProperties(Props(kPropertyKindNtfs, "r" + std::to_string(i), 0x10, 0, 1));
        // Kept in original so that TearDown frees the roots although the save is refused.
        original.push_back(root);
    }
    CMemoryRSData seven;
    EXPECT_FALSE(SaveFileNodeTrees(original, seven, nullptr));
    // The count goes out before it is judged: seven roots leave a little-endian 7 in four bytes,
    // then the save returns false.
    EXPECT_EQ(seven.Bytes(), (std::vector<std::uint8_t>{7, 0, 0, 0}));
}

TEST_F(FileNodeTreeSection, ChildlessRootIsItsRecordsAndOneEndMarker) {
    auto* root = CFileSystemNode::Create().release();
    root->SetProperties(Props(kPropertyKindFat, "alone", 0x10, 0, 1));
    original = {root};
    auto bytes = SaveToMemory();
    // Save and SaveFileProperties produce the expected middle part themselves, so this test fixes
    // the frame and the order, node record before properties, but not the inner layout of the
    // records.
    CMemoryRSData records;
    root->Save(records);
    SaveFileProperties(*root->GetProperties(), records);
    // The number of roots, 1, then the marker 1 that precedes a root, both as four little-endian
    // bytes.
    std::vector<std::uint8_t> expect = {1, 0, 0, 0, 1, 0, 0, 0};
    expect.insert(expect.end(), records.Bytes().begin(), records.Bytes().end());
    expect.insert(expect.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(bytes, expect);
}

TEST_F(FileNodeTreeSection, ProgressStartsAt41AndOnlyRises) {
    MakeThreeRoots();
    Recorder saving;
    auto bytes = SaveToMemory(&saving);
    Recorder loading;
    CMemoryRSData in(bytes);
    std::vector<CFileNode*> loaded;
    ASSERT_TRUE(LoadFileNodeTrees(in, &loading, loaded));
    DeleteAll(loaded);
    for (const auto* r : {&saving, &loading}) {
        // A shorter list must stop the test here, since begin() + 5 would run past its end.
        ASSERT_GE(r->percents.size(), 5u);
        EXPECT_EQ(std::vector<int>(r->percents.begin(), r->percents.begin() + 5), (std::vector<int>{41, 42, 43, 44, 45}));
        // The later values may pass 100 as the queue empties: the callback
        // holds them below its total.
        for (std::size_t i = 1; i < r->percents.size(); ++i) EXPECT_GT(r->percents[i], r->percents[i - 1]);
    }
}

TEST(TreeSectionProgressFormula, FromFortyFiveTheQueueDecides) {
    struct Case {
        std::uint32_t largest;
        std::uint64_t counter, queue;
        bool saving;
        std::uint32_t expect;
    };
    // Below 45 the candidate is the largest value plus one, whatever the counter and queue: 44
    // gives 45. From 45 on it is 40 plus 50 times the counter over a divisor. In these rows the
    // divisor is twice the queue when saving (2 * 5 = 10) and counter plus queue when loading (10
    // + 5 = 15). The division drops the fraction, so 500 / 15 adds 33.
    const Case cases[] = {
        {40, 1, 1, true, 41},  {44, 4, 9, false, 45},
        {45, 10, 5, true, 90},   // 40 + 500 / 10
        {45, 10, 5, false, 73},  // 40 + 500 / 15
        {45, 6, 20, true, 47},   // 40 + 300 / 40
        {60, 6, 20, false, 51},  // 40 + 300 / 26; below the largest, so never reported
    };
    for (const auto& c : cases)
        EXPECT_EQ(TreeSectionProgress::Candidate(c.largest, c.counter, c.queue, c.saving), c.expect)
            << c.counter << "/" << c.queue;
}

TEST_F(FileNodeTreeSection, CancelledOrBrokenLoadLeavesNothingBehind) {
    MakeThreeRoots();
    const auto bytes = SaveToMemory();
    // Taken while the original trees are alive, so a later difference can only come from nodes of
    // the failed load.
    const int liveBefore = g_liveProperties;

    struct Case {
        const char* what;
        std::function<std::vector<std::uint8_t>()> input;
        int cancelAfter, refuseAt;
        int code;
    };
    // The two ways to stop a load raise different codes: IsCancelled leads to kRSLoadCancelled, a
    // refused SetProgress to kRSSaveCancelled even though this is a load.
    const Case cases[] = {
        {"IsCancelled in the second tree", [&] { return bytes; }, 40, -1, kRSLoadCancelled},
        {"SetProgress refused", [&] { return bytes; }, -1, 44, kRSSaveCancelled},
        {"stream ends inside the third tree", [&] { return std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 30); },
         -1, -1, kRSBadData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryRSData in(c.input());
        Recorder cb;
        cb.cancelAfter = c.cancelAfter;
        cb.refuseAt = c.refuseAt;
        std::vector<CFileNode*> loaded;
        // Stays -1 when nothing is raised, so a load that ends normally fails the comparison
        // below.
        int code = -1;
        try {
            LoadFileNodeTrees(in, &cb, loaded);
        } catch (const IRSException& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, c.code);
        // A load that raises hands out no tree, not even those it had completed before the error.
        EXPECT_TRUE(loaded.empty());
        EXPECT_EQ(g_liveProperties, liveBefore) << "properties of loaded nodes still alive";
    }
}

TEST_F(FileNodeTreeSection, CancelledSaveRaisesZero) {
    MakeThreeRoots();
    // When saving, both ways to stop raise the same code, unlike loading. One pass refuses 43, the
    // third percent reported; the other cancels at the eleventh IsCancelled call.
    for (int refuse : {0, 1}) {
        Recorder cb;
        if (refuse) cb.refuseAt = 43;
        else cb.cancelAfter = 10;
        CMemoryRSData out;
        int code = -1;
        try {
            SaveFileNodeTrees(original, out, &cb);
        } catch (const IRSException& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, kRSSaveCancelled);
    }
}

TEST_F(FileNodeTreeSection, ChildOfAnUnknownKindFailsTheLoad) {
    // A folder of kind 9 (no descriptor has it) with children: a loader that
    // dropped it would hang its group on the next folder.
    constexpr int kOther = 9;
    auto* root = CFileSystemNode::Create().release();
    root->SetProperties(Props(kPropertyKindFat, "root", 0x10, 0, 1));
    CFileNode* odd = Folder(kOther, "odd", 2);
    AddChildren(odd, {File(kPropertyKindFat, "inside-odd", 1, 3)});
    CFileNode* normal = Folder(kPropertyKindFat, "normal", 4);
    AddChildren(normal, {File(kPropertyKindFat, "inside-normal", 1, 5)});
    // The order matters. Children are written last first, so the stream holds odd, normal, then
    // the group of odd, then that of normal. With odd dropped, normal would be the first folder
    // waiting and would receive inside-odd.
    AddChildren(root, {normal, odd});
    original = {root};
    // Saving accepts the unknown kind, as SaveToMemory expects success; the refusal comes only on
    // loading.
    auto bytes = SaveToMemory();

    const int liveBefore = g_liveProperties;
    CMemoryRSData in(bytes);
    std::vector<CFileNode*> loaded;
    int code = -1;
    try {
        LoadFileNodeTrees(in, nullptr, loaded);
    } catch (const IRSException& e) {
        code = e.GetCode();
    }
    EXPECT_EQ(code, kRSBadData);
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(g_liveProperties, liveBefore);
}

TEST_F(FileNodeTreeSection, RootWithoutPropertiesAndABadSecondRootMarker) {
    auto* bare = CFileSystemNode::Create().release();  // e.g. a file system of an unknown type
    bare->SetFileSystemType(FsType::kUnknown);
    AddChildren(bare, {File(kPropertyKindNtfs, "kept", 9, 1)});
    auto* second = CFileSystemNode::Create().release();
    second->SetProperties(Props(kPropertyKindNtfs, "second", 0x10, 0, 2));
    original = {bare, second};
    auto bytes = SaveToMemory();

    std::vector<CFileNode*> loaded;
    {
        CMemoryRSData in(bytes);
        ASSERT_TRUE(LoadFileNodeTrees(in, nullptr, loaded));
        ASSERT_EQ(loaded.size(), 2u);
        // Absent properties come back as null and not as an empty object, and the child below such
        // a root is still loaded.
        EXPECT_EQ(loaded[0]->GetProperties(), nullptr);
        EXPECT_EQ(Dump(loaded[0]), Dump(bare));
        EXPECT_EQ(Dump(loaded[1]), Dump(second));
        DeleteAll(loaded);
    }
    // Break the marker of the second root: the first root stays, the result is false.
    CMemoryRSData first;
    // Saved alone, the first root gives a stream as long as the part before the second root's
    // marker. The leading count differs, 1 against 2, but has the same width, so the length serves
    // as the offset.
    SaveFileNodeTrees({bare}, first, nullptr);
    auto broken = bytes;
    std::size_t secondMarker = first.Bytes().size();  // same bytes up to the end of the first tree
    // Confirms that the offset hits a marker before that byte is changed.
    ASSERT_EQ(broken[secondMarker], 1);
    broken[secondMarker] = 2;
    CMemoryRSData in(broken);
    // A bad root marker ends the load with false and no exception. Trees finished before it stay
    // in the vector, so the caller must free them even then.
    EXPECT_FALSE(LoadFileNodeTrees(in, nullptr, loaded));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(Dump(loaded[0]), Dump(bare));
    DeleteAll(loaded);
}

TEST_F(FileNodeTreeSection, MissingSectionRaisesSeven) {
    qvtest::TempDir dir;
    fs::path file = dir / "empty.rsf";
    {
        CRSDataEx w(CRSData::kWrite);
        ASSERT_EQ(w.Open(file.c_str(), 1), 1);
        // The file gets a valid header and no section, so the error comes from the section lookup
        // and not from the header.
        ASSERT_EQ(w.WriteHeader(RsfFileHeader{}), 1);
        ASSERT_EQ(w.Close(), 1);
    }
    CRSDataEx r(CRSData::kRead);
    ASSERT_EQ(r.Open(file.c_str(), 0), 1);
    std::vector<CFileNode*> loaded;
    int code = -1;
    try {
        LoadFileNodeTrees(r, nullptr, loaded);
    } catch (const IRSException& e) {
        code = e.GetCode();
    }
    EXPECT_EQ(code, kRSSectionMissing);
}

}  // namespace
