// Tree utilities of the builder: detaching empty files and folders, and the
// pairing of recycle-bin entries as they are linked.
#include <gtest/gtest.h>

#include <list>

#include "engine/builder/RecycleBin.h"
#include "engine/builder/RemoveEmptyEntries.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/scan/ScanFakes.h"

using namespace scan_test;

// The tree is built so that emptiness travels upwards: zero1 is the only child of b and b the only
// child of a, so removing the file empties b, and removing b empties a. Folder c loses zero2 but
// stays, because data has 7 bytes.
TEST(RemoveEmptyFilesAndFolders, DetachesEmptyFilesAndTheFoldersTheyLeaveEmpty) {
    FileNodeTreePtr owner(Root("NTFS", 5, FsType::kNtfs).release());
    CFileNode* root = owner.get();
    // The caller must hand the returned raw pointer to AddChild at once, since nothing else owns
    // the node until then.
    auto file = [](const char* name, std::int64_t size) {
        FileNodePtr n = Node(name, 0, 0, false, false);
        static_cast<TestFileProperties*>(n->GetProperties())->size = size;
        return n.release();  // the tree under `owner` holds it
    };
    CFileNode* a = root->AddChild(Node("a", 1, 5, true, false).release());
    CFileNode* b = a->AddChild(Node("b", 2, 1, true, false).release());
    b->AddChild(file("zero1", 0));             // b and then a become empty
    CFileNode* c = root->AddChild(Node("c", 3, 5, true, false).release());
    c->AddChild(file("data", 7));
    c->AddChild(file("zero2", 0));
    root->AddChild(Node("emptydir", 4, 5, true, false).release());
    // Takes ownership of what is detached, so the names and parents can still be read once the
    // nodes have left the tree.
    std::vector<FileNodePtr> removed;
    ASSERT_TRUE(RemoveEmptyFilesAndFolders(root, removed));
    std::vector<std::string> names;
    for (const FileNodePtr& n : removed) names.push_back(Name(n.get()));
    // The order is part of the check: it is the depth-first order read backwards, so a child comes
    // before its parent. A folder can only be judged empty after its children have been dealt
    // with.
    EXPECT_EQ(names, (std::vector<std::string>{"emptydir", "zero2", "zero1", "b", "a"}));
    for (const FileNodePtr& n : removed) EXPECT_EQ(n->GetParent(), nullptr) << Name(n.get());
    std::vector<std::string> left;
    for (CFileNode* n = root->GetFirstChild(); n; n = n->GetNextSibling()) left.push_back(Name(n));
    EXPECT_EQ(left, (std::vector<std::string>{"c"}));

    // A root alone is never removed.
    std::vector<FileNodePtr> none;
    // This root has no children, yet it is neither removed nor counted as a failure. The call
    // answers false for a null root.
    FileNodeTreePtr lone(Root("FAT32", 2, FsType::kFat32).release());
    EXPECT_TRUE(RemoveEmptyFilesAndFolders(lone.get(), none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(RemoveEmptyFilesAndFolders(nullptr, none));
}

// The list carries state from call to call. An entry with a marker and no partner yet is queued
// and gives null; a later partner gets the queued node back and takes it off the list.
TEST(RecycleBinPartner, PairsInformationAndDataEntriesByNameWhateverTheirCase) {
    // Owns the nodes, as the pending list holds plain pointers. Growing the vector moves the
    // owners, not the nodes, so pointers taken earlier stay valid.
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
    // Two and not three, because notes.txt was not queued.
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_EQ(FindRecycleBinPartner(pending, make("$Iab1.DOC")), first);  // any case after the letter
    EXPECT_EQ(FindRecycleBinPartner(pending, make("$RXY2.txt")), info2);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(FindRecycleBinPartner(pending, nullptr), nullptr);
    CFileNode* tooShort = make("$");
    // Put back by hand so that the short name meets a list that is not empty. It must neither pair
    // nor be queued, which leaves the size at 1.
    pending.push_back(first);
    EXPECT_EQ(FindRecycleBinPartner(pending, tooShort), nullptr);
    EXPECT_EQ(pending.size(), 1u);
}

// One rule, two strictnesses: linking pairs whole names in any case, the
// end of a quick scan pairs the code and extension byte for byte over the
// shorter name.
TEST(RecycleBinPartner, NamesPairByTheirCodeAndExtension) {
    constexpr auto kWhole = RecyclePairing::kWholeName;
    constexpr auto kCode = RecyclePairing::kCodeOnward;
    struct Case {
        const char* name;
        const char* candidate;
        RecyclePairing rule;
        bool partners;
    };
    const Case cases[] = {
        {"$RAB1.doc", "$IAB1.doc", kWhole, true},   {"$IAB1.doc", "$RAB1.doc", kWhole, true},
        {"$Iab1.DOC", "$RAB1.doc", kWhole, true},   {"$rAB1.doc", "$IAB1.doc", kWhole, true},
        {"$iAB1.doc", "$RAB1.doc", kWhole, false},  // a lower-case i is no information name: it asks for an R
        {"$RAB1.doc", "#IAB1.doc", kWhole, false},  {"$RAB1.doc", "$IAB1.docx", kWhole, false},
        {"$RAB1.doc", "$IAB2.doc", kWhole, false},  {"$", "$I", kWhole, false},
        {"$RAB1.doc", "$IAB1.doc", kCode, true},    {"$RAB1.doc", "#IAB1.doc", kCode, true},
        {"$RAB1.docx", "$IAB1.doc", kCode, true},   {"$RAB1.doc", "$Iab1.doc", kCode, false},
        {"$RAB1.doc", "$IAB2.doc", kCode, false},   {"$R", "$I", kCode, true},
        {"$RAB1.doc", "$", kCode, false},           {"$", "$IAB1.doc", kCode, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRecycleBinPartnerName(c.name, c.candidate, c.rule), c.partners)
            << c.name << " / " << c.candidate << (c.rule == kWhole ? " whole" : " code");
}

TEST(RecycledFileName, InformationFileIsReadWithItsOwnRootsGeometry) {
    // The -1 values show that the reader was not called, as no geometry used here is negative.
    struct Seen {
        std::int64_t base = -1;
        std::int32_t spc = -1;
    } seen;
    // A reader standing in for the file system's own (data held in a record).
    SetFoundFileHeadReader([&seen](IStorageDevice*, CFileNode*, std::int64_t base, std::int32_t spc,
                                   std::span<std::uint8_t> out) -> std::optional<std::size_t> {
        seen = {base, spc};
        const std::u16string text = u"D:\\old\\plan.xls";
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The path starts at byte 24, each UTF-16 unit stored low byte first.
            out[24 + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
            out[25 + 2 * i] = static_cast<std::uint8_t>(text[i] >> 8);
        }
        return out.size();
    });
    // The reader is set for the whole process and refers to the local seen. Declared after it,
    // this guard is destroyed first, so the reader is gone before seen is, even if the test leaves
    // early.
    struct ResetReader {
        ~ResetReader() { SetFoundFileHeadReader({}); }
    } reset;
    CMemoryStorageDevice device(std::vector<std::uint8_t>(4096));
    // The two roots differ in base and cluster size, so the values seen tell whose root was asked:
    // 2048 and 8 belong to the information file, 999 and 1 to the data file being renamed.
    FileNodeTreePtr first(Root("VOL1", 5, FsType::kNtfs, 2048, 8).release());
    FileNodeTreePtr second(Root("VOL2", 5, FsType::kNtfs, 999, 1).release());
    CFileNode* info = first->AddChild(Node("$I1.xls", 7, 5, false, false).release());
    CFileNode* data = second->AddChild(Node("$R1.xls", 8, 5, false, false).release());
    RestoreRecycledFileName(&device, data, info);
    EXPECT_EQ(Name(data), "plan.xls");
    EXPECT_EQ(seen.base, 2048);
    EXPECT_EQ(seen.spc, 8);

    // Without a root there is no geometry: nothing is read or renamed.
    std::unique_ptr<CFileNode> loose(Node("$I2.xls", 9, 5, false, false));
    // Clears what the first call recorded; otherwise its 2048 would hide whether the reader ran
    // again.
    seen = {};
    RestoreRecycledFileName(&device, data, loose.get());
    EXPECT_EQ(seen.base, -1);
}

TEST(RecycledFileName, DefaultReaderFollowsClusterRunsAndRefusesRunsPast64Bits) {
    CMemoryStorageDevice device(std::vector<std::uint8_t>(64 * 512));
    const std::u16string text = u"C:\\x\\two-runs.txt";
    // 40 bytes of header in cluster 5, the rest of the text in cluster 2 (one sector per cluster, base 4).
    std::vector<std::uint8_t> content(1024, 0);
    // The text starts at byte 500, so its first six characters fill the first cluster up to byte
    // 512 and the others open the second. The full name comes out only if both runs are read, in
    // order.
    for (std::size_t i = 0; i < text.size(); ++i) {
        content[500 + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        content[501 + 2 * i] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    // With base 4, cluster 5 is sector 9 and cluster 2 is sector 6. The second run lies before the
    // first, so reading straight on from sector 9 would find only zeros.
    std::copy(content.begin(), content.begin() + 512, device.Bytes().begin() + (4 + 5) * 512);
    std::copy(content.begin() + 512, content.end(), device.Bytes().begin() + (4 + 2) * 512);
    auto infoWithRuns = [](std::vector<DataRun> runs) {
        FileNodePtr n = Node("$Iab.txt", 1, 5, false, false);
        auto* p = static_cast<TestFileProperties*>(n->GetProperties());
        // Covers both one-sector clusters, 2 * 512 bytes.
        p->size = 1024;
        CRAWDataRunList list;
        for (const DataRun& r : runs) list.AddRunFromValues(r.start, r.length);
        p->runs = PackedDataRuns::Pack(&list);
        return n;
    };
    std::unique_ptr<CFileNode> data(Node("$Rab.txt", 2, 5, false, false));
    auto good = infoWithRuns({{5, 1}, {2, 1}});
    RestoreRecycledFileNameEx(&device, data.get(), good.get(), 4, 1);
    EXPECT_EQ(Name(data.get()), "two-runs.txt");

    std::unique_ptr<CFileNode> untouched(Node("$Rcd.txt", 3, 5, false, false));
    // The start is 2^62 - 1, and four sectors per cluster make it 2^64 - 4, past the signed 64-bit
    // range. Wrapped around, it would be -4, and base 4 would turn that into sector 0, which does
    // read.
    auto huge = infoWithRuns({{INT64_MAX / 2, 1}});
    RestoreRecycledFileNameEx(&device, untouched.get(), huge.get(), 4, 4);
    EXPECT_EQ(Name(untouched.get()), "$Rcd.txt");
}
