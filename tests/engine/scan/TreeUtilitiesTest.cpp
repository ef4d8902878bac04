// Tree utilities of the builder: detaching empty files and folders, and the
// pairing of recycle-bin entries as they are linked.
#include <gtest/gtest.h>

#include <list>

#include "engine/builder/RecycleBin.h"
#include "engine/builder/RemoveEmptyEntries.h"
#include "tests/engine/scan/ScanFakes.h"

using namespace scan_test;

TEST(RemoveEmptyFilesAndFolders, DetachesEmptyFilesAndTheFoldersTheyLeaveEmpty) {
    CFileSystemNode* root = Root("NTFS", 5, kFsNtfs);
    FileNodeTreePtr owner(root);
    auto file = [](const char* name, std::int64_t size) {
        CFileNode* n = Node(name, 0, 0, false, false);
        static_cast<TestFileProperties*>(n->GetProperties())->size = size;
        return n;
    };
    CFileNode* a = root->AddChild(Node("a", 1, 5, true, false));
    CFileNode* b = a->AddChild(Node("b", 2, 1, true, false));
    b->AddChild(file("zero1", 0));             // b and then a become empty
    CFileNode* c = root->AddChild(Node("c", 3, 5, true, false));
    c->AddChild(file("data", 7));
    c->AddChild(file("zero2", 0));
    root->AddChild(Node("emptydir", 4, 5, true, false));
    std::vector<CFileNode*> removed;
    ASSERT_EQ(RemoveEmptyFilesAndFolders(root, removed), 1);
    std::vector<std::string> names;
    for (CFileNode* n : removed) names.push_back(Name(n));
    EXPECT_EQ(names, (std::vector<std::string>{"emptydir", "zero2", "zero1", "b", "a"}));
    for (CFileNode* n : removed) EXPECT_EQ(n->GetParent(), nullptr) << Name(n);
    std::vector<std::string> left;
    for (CFileNode* n = root->GetFirstChild(); n; n = n->GetNextSibling()) left.push_back(Name(n));
    EXPECT_EQ(left, (std::vector<std::string>{"c"}));
    for (CFileNode* n : removed) delete n;

    // A root alone is never removed.
    std::vector<CFileNode*> none;
    FileNodeTreePtr lone(Root("FAT32", 2, kFsFat32));
    EXPECT_EQ(RemoveEmptyFilesAndFolders(lone.get(), none), 1);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(RemoveEmptyFilesAndFolders(nullptr, none), 0);
}

TEST(RecycleBinPartner, PairsInformationAndDataEntriesByNameWhateverTheirCase) {
    std::vector<std::unique_ptr<CFileNode>> nodes;
    auto make = [&](const char* name) {
        nodes.emplace_back(Node(name, 0, 0, false, false));
        return nodes.back().get();
    };
    std::list<CFileNode*> pending;
    CFileNode* first = make("$RAB1.doc");
    EXPECT_EQ(FindRecycleBinPartner(pending, first), nullptr);  // an empty list takes it
    CFileNode* other = make("notes.txt");
    EXPECT_EQ(FindRecycleBinPartner(pending, other), nullptr);  // no marker: not queued
    CFileNode* info2 = make("$IXY2.txt");
    EXPECT_EQ(FindRecycleBinPartner(pending, info2), nullptr);
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_EQ(FindRecycleBinPartner(pending, make("$Iab1.DOC")), first);  // any case after the letter
    EXPECT_EQ(FindRecycleBinPartner(pending, make("$RXY2.txt")), info2);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(FindRecycleBinPartner(pending, nullptr), nullptr);
    CFileNode* tooShort = make("$");
    pending.push_back(first);
    EXPECT_EQ(FindRecycleBinPartner(pending, tooShort), nullptr);
    EXPECT_EQ(pending.size(), 1u);
}
