// The found-file tree section of a scan-result file with the property kinds
// the scans really make (NTFS, FAT, exFAT): every fact a properties object
// saves must come back from the file unchanged, node by node, in sibling order.
#include <gtest/gtest.h>

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/PackedDataRuns.h"
#include "engine/rsf/CRSDataEx.h"
#include "engine/rsf/FileNodeTreeSection.h"
#include "fs/fat/CExFatDataRunList.h"
#include "fs/fat/CExFatFileProperties.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/FatFileSystems.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "tests/support/TempDir.h"
#include "fs/ntfs/NtfsFileSystem.h"

#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Readable failure messages (found by argument-dependent lookup, so they live
// beside the types, with internal linkage).
static std::ostream& operator<<(std::ostream& os, const DataRun& r) {
    // Without such an operator gtest prints a value as raw bytes, and a mismatch between two run
    // lists could hardly be read.
    return os << "{" << r.start << "," << r.length << "}";
}
static std::ostream& operator<<(std::ostream& os, const NtfsRecordRef& r) {
    return os << "{" << r.sector << "," << r.recordNumber << "}";
}

namespace {

namespace fs = std::filesystem;

// Picks both the tree TreeFor describes and the branch TreeMaker uses to turn it into properties.
enum class Kind { Ntfs, Fat, ExFat };

// What the test puts into one node; the loaded node must give it back.
struct NodeSpec {
    std::string name;
    std::int64_t size = 0;
    std::uint16_t attributes = kAttrArchive;
    std::uint16_t state = 0;
    std::vector<DataRun> runs;         // never adjoining, so the FAT lists keep them apart
    // Zero also means "not resident", so an offset of 0 cannot be asked for. A resident node still
    // needs one entry in runs.
    std::int32_t residentOffset = 0;   // NTFS only: data inside the record at this offset
    bool extensionRecords = false;     // NTFS only
    std::vector<NodeSpec> children;
};

// The size stays 0 for folders, and ExpectMatchesSpec checks that as well.
NodeSpec FolderSpec(std::string name, std::vector<NodeSpec> children, std::vector<DataRun> runs = {}) {
    NodeSpec s;
    s.name = std::move(name);
    s.attributes = kAttrFolder;
    s.runs = std::move(runs);
    s.children = std::move(children);
    return s;
}

NodeSpec FileSpec(std::string name, std::int64_t size, std::vector<DataRun> runs, std::uint16_t state = 0,
                  std::uint16_t attributes = kAttrArchive) {
    NodeSpec s;
    s.name = std::move(name);
    s.size = size;
    s.attributes = attributes;
    s.state = state;
    s.runs = std::move(runs);
    return s;
}

// Three levels below the root: folders (FAT-family folders have their own
// cluster chains), sub-folders, files with non-ASCII names, a deleted file,
// an empty one, and a wide folder so the section spans several blocks.
std::vector<NodeSpec> TreeFor(Kind kind) {
    const bool fatFamily = kind != Kind::Ntfs;
    // One cluster for each FAT or exFAT folder. Its number matters twice: Add also passes it to
    // the folder's children as their parent cluster.
    auto folderRuns = [&](std::int64_t cluster) {
        return fatFamily ? std::vector<DataRun>{{cluster, 1}} : std::vector<DataRun>{};
    };
    std::vector<NodeSpec> wide;
    for (int i = 0; i < 30; ++i) {
        // Starts lie 50 clusters apart and lengths run from 1 to 4, so no two runs touch. For i =
        // 3 the file gets {20150,4} and {89979,2}.
        std::vector<DataRun> runs{{20000 + 50 * i, 1 + i % 4}};
        if (i % 3 == 0) runs.push_back({90000 - 7 * i, 2});   // a fragment before the first one
        // Sizes differ from file to file, from 4096 for i = 0 to 122851 for i = 29, so files that
        // changed places would be noticed. Every fifth one is marked deleted.
        wide.push_back(FileSpec("daten-" + std::to_string(i) + "-ñ.dat", 4096 * (i + 1) - i, runs,
                                i % 5 == 0 ? kStateDeleted : 0));
    }
    std::vector<NodeSpec> level1{
        FolderSpec("Документы",
                   {FolderSpec("Photos – 2023 ✓",
                               {FileSpec("IMG_0001 ü.jpg", 3145728, {{1000, 300}, {5000, 468}}),
                                FileSpec("ß-gelöscht.tmp", 8000, {{7000, 2}}, kStateDeleted)},
                               folderRuns(300)),
                    FileSpec("résumé.docx", 20480, {{400, 5}}, 0, kAttrArchive | kAttrReadOnly | kAttrHidden),
                    FileSpec("empty.txt", 0, {})},
                   folderRuns(200)),
        FolderSpec("日本語フォルダ",
                   {FolderSpec("😀 emoji", {FileSpec("a.bin", 513, {{12345, 1}}, kStateDeleted)}, folderRuns(600)),
                    FolderSpec("wide", std::move(wide), folderRuns(700))},
                   folderRuns(500)),
        FileSpec("README", 77, {{800, 1}}),
    };
    if (kind == Kind::Ntfs) {
        NodeSpec resident = FileSpec("note ☃.txt", 41, {{123456, 1}});
        // The 41 bytes of this file sit inside its record at offset 152, so MakeNtfs takes the
        // resident run list for it.
        resident.residentOffset = 0x98;
        level1.push_back(resident);
        // Clusters past 32 bits, a sparse run and a run further back.
        NodeSpec sparse = FileSpec("VM disk ä.vhdx", 6LL << 30, {{0x123456789LL, 64}, {DataRun::kSparse, 128}, {0x100, 32}},
                                   0, kAttrArchive | kAttrSparse | kAttrCompressed);
        // Makes MakeNtfs attach a list of further record references, which no other node has.
        sparse.extensionRecords = true;
        level1.push_back(sparse);
    } else {
        // The size of 5 GiB does not fit in 32 bits, and the second run lies before the first on
        // the disk, so the runs must keep their file order and not be sorted.
        level1.push_back(FileSpec("BIG.ISO", 5LL << 30, {{3000000, 40000}, {100, 9}}));
    }
    return level1;
}

// Builds properties the way each file system's search fills them.
class TreeMaker {
public:
    explicit TreeMaker(Kind kind) : m_kind(kind) {}

    FilePropertiesRef Make(const NodeSpec& s, std::uint32_t parentCluster) {
        // Counted before the branch, so the Make functions see numbers from 1 up and derive record
        // numbers, sectors and dates from them. The final total tells the test how many nodes to
        // expect.
        ++m_count;
        switch (m_kind) {
        case Kind::Ntfs: return MakeNtfs(s);
        case Kind::Fat: return MakeFat(s, parentCluster);
        case Kind::ExFat: return MakeExFat(s, parentCluster);
        }
        return nullptr;
    }

    // Builds the tree depth first. Since siblings are taken from the last to the first, numbers
    // run backwards among them: in the NTFS tree "VM disk ä.vhdx" is node 1, with record number
    // 65.
    void Add(CFileNode* parent, const std::vector<NodeSpec>& children, std::uint32_t parentCluster) {
        // AddChild prepends: add the last first so the siblings keep their order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            // Ownership leaves the smart pointer here; once attached, the node is freed together
            // with its root by DeleteFileNodeTree.
            CFileNode* node = CFileNode::Create().release();
            // Read before Make counts the node, so the first ID is 100. IDs are not among the
            // facts compared after the load.
            node->SetID(m_count + 100);
            node->SetProperties(Make(*it, parentCluster));
            // A folder's first run gives the parent cluster of everything directly inside it;
            // without runs it is 0.
            const auto cluster = static_cast<std::uint32_t>(it->runs.empty() ? 0 : it->runs.front().start);
            Add(node, it->children, cluster);
            parent->AddChild(node);
        }
    }

    int Count() const { return m_count; }

private:
    // The step is larger than 32 bits, so both halves of the value move and no two times in a tree
    // are equal. Times that were swapped or cut short in the file would show up.
    std::uint64_t NextTime() { return m_time += 0x0000000A12345679ULL; }

    FilePropertiesRef MakeNtfs(const NodeSpec& s) {
        CNTFSFileInfo info;
        info.name = s.name;
        info.fileSize = s.size;
        info.attributes = s.attributes;
        info.creationTime = NextTime();
        info.lastWriteTime = NextTime();
        info.lastAccessTime = NextTime();
        // Narrowed to one byte here, so a state used in an NTFS spec has to fit in 8 bits;
        // ExpectMatchesSpec would report a lost bit.
        info.state = static_cast<std::uint8_t>(s.state);
        info.recordSector = 6291456 + 2 * m_count;
        info.recordNumber = 64 + m_count;
        if (s.residentOffset) {
            CResidentNTFSDataRunList list;
            list.SetRun(s.runs.front().start, s.runs.front().length, s.residentOffset);
            // The list lives only in this branch; what goes on into info is its packed form.
            info.dataRuns = PackedDataRuns::Pack(&list);
        } else {
            CNoneResidentNTFSDataRunList list;
            // A file without runs still gets a list here, just an empty one, unlike the FAT
            // family, where no list is set at all.
            for (const DataRun& r : s.runs) list.AddRunFromValues(r.start, r.length);
            info.dataRuns = PackedDataRuns::Pack(&list);
        }
        auto p = CreateNTFSFileProperties();
        p->InitFromInfo(std::move(info));
        // A mark other than 0 on purpose: Compare expects 0 after the load, which shows that the
        // mark does not travel through the file.
        p->SetMark(5);
        if (s.extensionRecords) {
            auto refs = std::make_unique<CNTFSRecordRefList>();
            refs->Add({7340032, 901});
            // Covers the extremes: a negative sector and a record number that needs more than 32
            // bits.
            refs->Add({-1, 0xABCDEF012LL});
            p->SetRecordRefList(std::move(refs));
        }
        return p;
    }

    // Works on the concrete class, so it fits any properties type with these setters. The list
    // type is named by the caller because FAT and exFAT each have their own.
    template <typename List, typename Props>
    void FillFatFamily(Props* p, const NodeSpec& s, std::uint32_t parentCluster) {
        p->SetName(s.name.c_str());
        p->SetFileSize(s.size);
        p->SetAttributes(s.attributes);
        p->SetState(s.state);
        p->SetParentCluster(parentCluster);
        // Without runs no list is set, which Facts keeps apart from an empty list through hasRuns.
        if (!s.runs.empty()) {
            auto list = std::make_unique<List>();
            for (const DataRun& r : s.runs) list->AddRun(r);
            p->SetDataRuns(std::move(list));
        }
    }

    FilePropertiesRef MakeFat(const NodeSpec& s, std::uint32_t parentCluster) {
        auto p = CreateFATFileProperties();
        FillFatFamily<CFATDataRunList>(p.get(), s, parentCluster);
        // The start cluster is stored apart from the run list, so it is set and later compared on
        // its own.
        p->SetStartCluster(static_cast<std::uint32_t>(s.runs.empty() ? 0 : s.runs.front().start));
        const int i = m_count;
        // Packed as FAT does it: year since 1980 from bit 9, month from bit 5, then the day. Node
        // 1 gets 2 February 2001. Days end at 26, so the date + 1 and date + 2 below reach 28 at
        // most and stay valid in every month.
        const auto date = static_cast<std::uint16_t>(((2000 + i % 20 - 1980) << 9) | ((1 + i % 12) << 5) | (1 + i % 26));
        // Hour from bit 11, minute from bit 5, then seconds in steps of two: node 1 gets 01:07:02.
        // The write time in the next line is 23:59:58, the last one this format can hold.
        p->SetCreationTime(date, static_cast<std::uint16_t>(((i % 24) << 11) | ((i * 7 % 60) << 5) | (i % 30)));
        p->SetLastWriteTime(static_cast<std::uint16_t>(date + 1), static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29));
        // Every fourth node goes without an access date, so an absent date must come back absent.
        // ExpectMatchesSpec asks for a nonzero value only in the first two times.
        if (i % 4) p->SetLastAccessDate(static_cast<std::uint16_t>(date + 2));  // else no access date: 0
        return p;
    }

    FilePropertiesRef MakeExFat(const NodeSpec& s, std::uint32_t parentCluster) {
        auto p = CreateExFatFileProperties();
        FillFatFamily<CExFatDataRunList>(p.get(), s, parentCluster);
        p->SetFirstCluster(static_cast<std::uint32_t>(s.runs.empty() ? 0 : s.runs.front().start));
        p->SetCreationTime(NextTime());
        p->SetLastWriteTime(NextTime());
        p->SetLastAccessTime(NextTime());
        // Differs from the 0 expected after a load, as in MakeNtfs.
        p->SetMark(3);
        return p;
    }

    Kind m_kind;
    int m_count = 0;
    std::uint64_t m_time = 0x01D7000000000000ULL;
};

// Everything a properties object answers after a load, as one value.
struct Facts {
    // Fields a kind does not have keep their defaults on both sides and so compare equal. That
    // lets one struct serve NTFS, FAT and exFAT.
    std::string name;
    std::int64_t size = 0;
    std::uint16_t attributes = 0;
    std::uint64_t time1 = 0, time2 = 0, time3 = 0;
    std::uint16_t state = 0;
    int validMask = 0;
    int kind = -1;
    // Tells a node without any run list from one whose list is empty; the runs vector alone looks
    // the same for both.
    bool hasRuns = false;
    int runListKind = -1;
    int resident = 0;
    int residentOffset = 0;
    std::vector<DataRun> runs;
    std::int64_t recordSector = 0;
    std::vector<NtfsRecordRef> extensionRefs;
    std::uint32_t startCluster = 0, parentCluster = 0;
};

Facts FactsOf(const IFileProperties& p) {
    Facts f;
    // A null name is turned into an empty one, since a std::string must not be built from null.
    f.name = p.GetName() ? p.GetName() : "";
    f.size = p.GetFileSize();
    f.attributes = p.GetAttributes();
    f.time1 = p.GetTime1();
    f.time2 = p.GetTime2();
    f.time3 = p.GetTime3();
    f.state = p.GetState();
    f.validMask = p.GetValidFieldMask();
    f.kind = p.GetFileSystemKind();
    if (auto list = p.CreateDataRunList()) {
        f.hasRuns = true;
        f.runListKind = list->GetKind();
        f.resident = list->IsResident();
        f.residentOffset = list->GetResidentOffset();
        // The list keeps the position between calls, so the walk starts with GetFirstRun, and each
        // run is copied before the next step.
        for (const DataRun* r = list->GetFirstRun(); r; r = list->GetNextRun()) f.runs.push_back(*r);
    }
    // The remaining facts are not in the common interface, so the concrete class has to be found
    // first. The exFAT first cluster goes into the same field as the FAT start cluster.
    if (auto* ntfs = dynamic_cast<const CNTFSFileProperties*>(&p)) {
        f.recordSector = ntfs->GetRecordSector();
        if (const auto* refs = ntfs->GetRecordRefList()) f.extensionRefs = refs->Items();
    } else if (auto* fat = dynamic_cast<const CFATFileProperties*>(&p)) {
        f.startCluster = fat->GetStartCluster();
        f.parentCluster = fat->GetParentCluster();
    } else if (auto* exfat = dynamic_cast<const CExFatFileProperties*>(&p)) {
        f.startCluster = exfat->GetFirstCluster();
        f.parentCluster = exfat->GetParentCluster();
    }
    return f;
}

// Uses EXPECT throughout, so one run shows every field that differs in a node. A field added to
// Facts is checked only once it is listed here too.
void ExpectSameFacts(const Facts& want, const Facts& got) {
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.attributes, want.attributes);
    EXPECT_EQ(got.time1, want.time1);
    EXPECT_EQ(got.time2, want.time2);
    EXPECT_EQ(got.time3, want.time3);
    EXPECT_EQ(got.state, want.state);
    EXPECT_EQ(got.validMask, want.validMask);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.hasRuns, want.hasRuns);
    EXPECT_EQ(got.runListKind, want.runListKind);
    EXPECT_EQ(got.resident, want.resident);
    EXPECT_EQ(got.residentOffset, want.residentOffset);
    EXPECT_EQ(got.runs, want.runs);
    EXPECT_EQ(got.recordSector, want.recordSector);
    EXPECT_EQ(got.extensionRefs, want.extensionRefs);
    EXPECT_EQ(got.startCluster, want.startCluster);
    EXPECT_EQ(got.parentCluster, want.parentCluster);
}

struct RootSpec {
    // The kind steers how the test builds the tree, while fsType is what the root node itself
    // stores; the two have to agree.
    Kind kind;
    FileSystemTypeCode fsType;
    std::int64_t startSector;
    std::int32_t sectorsPerCluster;
    const char* label;
};

class ScanResultRealKinds : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterNtfsFileSystem();
        RegisterFatFileSystems();
    }
    void SetUp() override { ASSERT_FALSE(m_dir.path().empty()); }
    // Both vectors own their roots. Freeing them here also covers a test that an ASSERT ended
    // halfway.
    void TearDown() override {
        for (CFileNode* r : m_original) DeleteFileNodeTree(r);
        for (CFileNode* r : m_loaded) DeleteFileNodeTree(r);
    }

    CFileSystemNode* MakeRoot(const RootSpec& r) {
        auto* root = CFileSystemNode::Create().release();
        root->SetFileSystemType(r.fsType);
        root->SetPartitionInfo(r.startSector, r.sectorsPerCluster);
        root->SetVolumeLabel(r.label);
        // The properties depend on the type set above, so the type must come first. The result is
        // null when that type is not registered, which the test checks.
        root->SetProperties(root->CreateRootProperties());
        TreeMaker maker(r.kind);
        // The 2 is the parent cluster given to the nodes directly below the root.
        maker.Add(root, TreeFor(r.kind), 2);
        m_made += maker.Count();
        // Has to follow the building of the tree, as it counts the nodes present at that moment.
        root->RecountStatistics();
        return root;
    }

    // Walks both trees together in sibling order, comparing every node; the
    // spec walk checks that the originals hold what the test put in.
    void Compare(CFileNode* want, CFileNode* got, const std::string& path) {
        SCOPED_TRACE(path);
        // Counted before any check. An ASSERT below ends only this call, not the callers, so a
        // subtree skipped that way also shows as a shortfall in the final total.
        ++m_compared;
        ASSERT_EQ(got->IsFileSystemNode(), want->IsFileSystemNode());
        ASSERT_NE(want->GetProperties(), nullptr);
        ASSERT_NE(got->GetProperties(), nullptr);
        ExpectSameFacts(FactsOf(*want->GetProperties()), FactsOf(*got->GetProperties()));
        EXPECT_EQ(got->GetProperties()->GetMark(), 0) << "a loaded object starts unmarked";
        CFileNode* w = want->GetFirstChild();
        CFileNode* g = got->GetFirstChild();
        // Both lists advance together and the loop ends with the shorter one; whichever pointer is
        // not null afterwards names the side with extra nodes.
        for (; w && g; w = w->GetNextSibling(), g = g->GetNextSibling()) {
            EXPECT_EQ(g->GetParent(), got);
            Compare(w, g, path + "/" + want->GetProperties()->GetName());
        }
        EXPECT_EQ(w, nullptr) << "children missing after the load";
        EXPECT_EQ(g, nullptr) << "children added by the load";
    }

    // Looks at the originals before they are saved. Compare only holds two trees against each
    // other, so a fact the builder had already lost would be missing on both sides and pass there.
    void ExpectMatchesSpec(const std::vector<NodeSpec>& specs, CFileNode* parent) {
        CFileNode* n = parent->GetFirstChild();
        for (const NodeSpec& s : specs) {
            ASSERT_NE(n, nullptr) << s.name;
            Facts f = FactsOf(*n->GetProperties());
            EXPECT_EQ(f.name, s.name);
            EXPECT_EQ(f.size, s.size);
            EXPECT_EQ(f.attributes, s.attributes);
            EXPECT_EQ(f.state, s.state);
            EXPECT_EQ(f.runs, s.runs) << s.name;
            EXPECT_EQ(f.resident, s.residentOffset ? 1 : 0);
            EXPECT_EQ(f.residentOffset, s.residentOffset);
            EXPECT_NE(f.time1, 0u) << s.name;
            EXPECT_NE(f.time2, 0u) << s.name;
            ExpectMatchesSpec(s.children, n);
            n = n->GetNextSibling();
        }
        EXPECT_EQ(n, nullptr);
    }

    qvtest::TempDir m_dir{"qv-realkinds"};
    std::vector<CFileNode*> m_original;
    std::vector<CFileNode*> m_loaded;
    int m_made = 0;
    int m_compared = 0;
};

TEST_F(ScanResultRealKinds, NtfsFatAndExFatTreesComeBackFieldByField) {
    const RootSpec roots[] = {
        {Kind::Ntfs, FsType::kNtfs, 2048, 8, "Système ÄÖÜ"},
        {Kind::Fat, FsType::kFat32, 411648, 16, "USB-STICK"},
        {Kind::ExFat, FsType::kExFat, 1050624, 64, "カメラ SD"},
    };
    for (const RootSpec& r : roots) {
        CFileSystemNode* root = MakeRoot(r);
        // Stored before the next ASSERT, so TearDown frees the root even if that check ends the
        // test.
        m_original.push_back(root);
        ASSERT_NE(root->GetProperties(), nullptr) << "kind of file-system type " << ToStoredCode(r.fsType) << " not registered";
        SCOPED_TRACE(r.label);
        // TreeFor has no state, so this second call yields the same specs MakeRoot built the nodes
        // from.
        ExpectMatchesSpec(TreeFor(r.kind), root);
    }

    const fs::path file = m_dir / "scan.rsf";
    {
        CRSDataEx w(CRSData::kWrite);
        ASSERT_EQ(w.Open(file.c_str(), 1), 1);
        RsfFileHeader header;
        header.version = 1;
        ASSERT_EQ(w.WriteHeader(header), 1);
        ASSERT_TRUE(SaveFileNodeTrees(m_original, w, nullptr));
        // The file must be closed before the reader below opens it.
        ASSERT_EQ(w.Close(), 1);
    }
    {
        CRSDataEx r(CRSData::kRead);
        ASSERT_EQ(r.Open(file.c_str(), 0), 1);
        ASSERT_TRUE(LoadFileNodeTrees(r, nullptr, m_loaded));
    }
    // Has to be an ASSERT: the loop below uses one index for roots, m_original and m_loaded.
    ASSERT_EQ(m_loaded.size(), m_original.size());

    for (std::size_t i = 0; i < m_original.size(); ++i) {
        SCOPED_TRACE(roots[i].label);
        auto* want = static_cast<CFileSystemNode*>(m_original[i]);
        // Checked before the cast below, which does not test the type itself.
        ASSERT_TRUE(m_loaded[i]->IsFileSystemNode());
        auto* got = static_cast<CFileSystemNode*>(m_loaded[i]);
        EXPECT_EQ(got->GetFileSystemType(), roots[i].fsType);
        std::int64_t start = 0;
        std::int32_t spc = 0;
        got->GetPartitionInfo(&start, &spc);
        EXPECT_EQ(start, roots[i].startSector);
        EXPECT_EQ(spc, roots[i].sectorsPerCluster);
        ASSERT_NE(got->GetVolumeLabel(), nullptr);
        EXPECT_STREQ(got->GetVolumeLabel(), roots[i].label);
        const FileTreeStatistics& a = want->Statistics();
        const FileTreeStatistics& b = got->Statistics();
        // The wide folder alone has 30 files. This bound keeps the comparisons that follow from
        // passing on two empty statistics.
        EXPECT_GT(a.fileCount, 30);
        EXPECT_EQ(b.fileCount, a.fileCount);
        EXPECT_EQ(b.totalSize, a.totalSize);
        EXPECT_EQ(b.compressedCount, a.compressedCount);
        Compare(want, got, "");
    }
    // Every node made was compared (the roots on top of them).
    EXPECT_EQ(m_compared, m_made + static_cast<int>(m_original.size()));
}

}  // namespace
