// Three-state check marks of path nodes: recomputation from the records,
// clicks that carry a state down the subtree and up through the ancestors.
#include <gtest/gtest.h>

#include <vector>

#include "browser/model/CSystemRootNode.h"
#include "tests/browser/RecordTree.h"

using namespace FileSelCtrl;
using browsertest::RecordTree;

namespace {

// Quick-scan layout: Root > F (folder under test) > files and an optional subfolder S.
struct Layout {
    RecordTree tree;
    CFileNode* folder = nullptr;
    CFileNode* sub = nullptr;
    std::vector<CFileNode*> files;
    CSystemRootNode* root = new CSystemRootNode("Root");

    Layout(std::uint8_t folderState, std::vector<std::uint8_t> fileStates, int subState) {
        folder = tree.Folder(tree.Root(), "F");
        folder->SetCheckState(folderState);
        for (std::uint8_t s : fileStates) {
            files.push_back(tree.File(folder, "f"));
            files.back()->SetCheckState(s);
        }
        if (subState >= 0) {
            sub = tree.Folder(folder, "S");
            sub->SetCheckState(static_cast<std::uint8_t>(subState));
            tree.File(sub, "g")->SetCheckState(static_cast<std::uint8_t>(subState));
        }
        root->AddSource(tree.Root());
        Insert(folder);
        if (sub) Insert(sub);
    }
    ~Layout() { root->Release(); }
    void Insert(CFileNode* record) {
        CBindingNode* parent = nullptr;
        if (CBindingNode* node = root->AddRecord(record, &parent)) node->Release();
        if (parent) parent->Release();
    }
    CDirectoryNode* FolderNode() const { return root->FindChild(folder); }
};

}  // namespace

TEST(CheckStates, FolderStateIsRecomputedFromWhatItHolds) {
    struct Case {
        const char* what;
        std::uint8_t folderState;
        std::vector<std::uint8_t> files;
        int subState;  // -1: no subfolder
        int expected;  // node numbering: 1 unchecked, 2 partly, 3 checked
    } cases[] = {
        {"one checked and one unchecked file", kChecked, {kChecked, kUnchecked}, -1, 2},
        {"same mix, folder marked unchecked before", kUnchecked, {kUnchecked, kChecked}, -1, 2},
        {"all files checked", kUnchecked, {kChecked, kChecked}, -1, 3},
        {"all files unchecked", kChecked, {kUnchecked, kUnchecked}, -1, 1},
        {"empty folder keeps checked", kChecked, {}, -1, 3},
        {"empty folder keeps partly", kPartlyChecked, {}, -1, 2},
        {"checked files, unchecked subfolder", kChecked, {kChecked}, kUnchecked, 2},
        {"checked files and subfolder", kUnchecked, {kChecked}, kChecked, 3},
        {"only a partly checked subfolder", kChecked, {}, kPartlyChecked, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l(c.folderState, c.files, c.subState);
        l.root->RecomputeCheckStates();
        ASSERT_NE(l.FolderNode(), nullptr);
        EXPECT_EQ(l.FolderNode()->GetCheckState(), c.expected);
        EXPECT_EQ(l.folder->GetCheckState() + 1, c.expected) << "the record carries the node's state";
        // The root sees the one top-level folder's state.
        EXPECT_EQ(l.root->GetCheckState(), c.expected);
    }
}

TEST(CheckStates, ClickCarriesTheStateDownAndTheAncestorsFollow) {
    Layout l(kChecked, {kChecked, kChecked}, kChecked);
    RecordTree& t = l.tree;
    // A second top-level folder stays checked.
    CFileNode* other = t.Folder(t.Root(), "Other");
    other->SetCheckState(kChecked);
    l.Insert(other);
    CDirectoryNode* sub = l.FolderNode()->FindChild(l.sub);
    ASSERT_NE(sub, nullptr);

    sub->ApplyCheckState(1, true, true);  // uncheck S
    EXPECT_EQ(l.sub->GetCheckState(), kUnchecked);
    EXPECT_EQ(l.sub->GetFirstChild()->GetCheckState(), kUnchecked) << "files below follow";
    EXPECT_EQ(l.FolderNode()->GetCheckState(), 2) << "F holds checked files and an unchecked folder";
    EXPECT_EQ(l.root->GetCheckState(), 2);

    l.FolderNode()->ApplyCheckState(3, true, true);  // check F again
    for (CFileNode* f : l.files) EXPECT_EQ(f->GetCheckState(), kChecked);
    EXPECT_EQ(l.sub->GetCheckState(), kChecked);
    EXPECT_EQ(l.root->GetCheckState(), 3);

    l.root->ApplyCheckState(1, true, true);  // uncheck everything
    EXPECT_EQ(other->GetCheckState(), kUnchecked);
    EXPECT_EQ(l.folder->GetCheckState(), kUnchecked);
    EXPECT_EQ(t.Root()->GetCheckState(), kUnchecked) << "the root stores into its sources";
    EXPECT_EQ(l.root->GetCheckState(), 1);
}
