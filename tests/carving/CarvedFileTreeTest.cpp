#include <gtest/gtest.h>

#include <map>

#include <string>
#include <vector>

#include "CarvedFileLimit.h"
#include "FakeAnalysers.h"
#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/tree/CLostFileTree.h"
#include "carving/tree/CRAWFileProperties.h"
#include "engine/CMemoryRSData.h"
#include "engine/IDataRunList.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/FileClusterLocator.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <iterator>
#include "engine/ScanSettings.h"
#include "engine/builder/NullTreeBuilder.h"
#include "engine/search/CClusterUseBitMap.h"
#include "engine/search/CRawFileStore.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

struct Added {
    std::int64_t id, parent;
    std::string name;
    std::int64_t size;
    std::uint16_t attributes;
    std::int64_t start = -1;  // first sector of a file's run
    std::uint16_t state = 0;
};

class RecordingBuilder final : public NullTreeBuilder {
public:
    AddNodeResult AddFoundNode(FileNodePtr node, CSearchedPartitionInfo*) override {
        const IFileProperties* p = node->GetProperties();
        const auto runs = p->CreateDataRunList();
        added.push_back({node->GetID(), node->GetParentID(), p->GetName(), p->GetFileSize(), p->GetAttributes(),
                         runs && runs->GetRunCount() ? runs->Runs()[0].start : -1, p->GetState()});
        if (refuseAfter >= 0 && static_cast<int>(added.size()) > refuseAfter) return AddNodeResult::Refused(std::move(node));
        nodes.push_back(std::move(node));
        return AddNodeResult::Taken();
    }
    std::vector<Added> added;
    std::vector<FileNodePtr> nodes;
    int refuseAfter = -1;
};

class UsedBelow final : public IIsClusterUsed {
public:
    explicit UsedBelow(std::uint64_t s) : limit_(s) {}
    int IsClusterUsed(std::uint64_t sector) override { return sector < limit_ ? 1 : 0; }

private:
    std::uint64_t limit_;
};

struct CarvedTree : ::testing::Test {
    RawAnalyserRegistry registry{kFakeMagic, kFakeSlowPath, kFakeAll};
    CRawFileStore store;
    CMemoryStorageDevice device{std::vector<std::uint8_t>(4096 * 512, 0)};
    RecordingBuilder builder;

    ScanContext context;
    CRawFileInfo* Carve(std::int64_t sector, int type, std::int64_t size, int analyserType = -2,
                        const std::string& text = "") {
        auto r = std::make_unique<CRawFileInfo>();
        r->SetStartSector(sector);
        r->SetTypeId(type);
        r->SetAnalyserType(analyserType == -2 ? type : analyserType);
        r->SetSize(size);
        r->SetExtraText(text);
        return store.Add(std::move(r));
    }
    int Run(IIsClusterUsed* inUse = nullptr) {
        CLostFileTree tree(registry);
        tree.SetScanContext(context);
        return tree.AddRawFiles(&device, store.GetIterator(), &builder, nullptr, inUse);
    }
    std::vector<std::string> FileNames() const {
        std::vector<std::string> names;
        for (const Added& a : builder.added)
            if (a.attributes == kAttrArchive) names.push_back(a.name);
        return names;
    }
};

}  // namespace

TEST_F(CarvedTree, RootFoldersAndNamedFilesWithRunningIds) {
    Carve(10, 35, 5000, 35);
    Carve(500, 35, 7000, 35, "EOS 5D");
    Carve(900, 72, 100);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(builder.added.size(), 6u);
    EXPECT_EQ(builder.added[0].name, "More Lost Files");
    EXPECT_EQ(builder.added[0].id, 0);
    EXPECT_EQ(builder.added[0].parent, -1);
    EXPECT_EQ(builder.added[1].name, "JPEG Graphics file");
    EXPECT_EQ(builder.added[1].id, 35);
    EXPECT_EQ(builder.added[1].parent, 0);
    EXPECT_EQ(builder.added[2].id, 2001);
    EXPECT_EQ(builder.added[2].parent, 35);
    EXPECT_EQ(builder.added[3].id, 2002);
    EXPECT_EQ(builder.added[5].id, 2003);
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"Plenmoreth_000.JPG", "EOS 5D001.JPG", "Plenmoreth_000.ZIP"}));
}

// A tree that files no carved file lists no empty "More Lost Files" folder.
TEST_F(CarvedTree, NoRootWithoutACarvedFile) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> starts;  // JPEG records of 5000 bytes
    };
    const Case cases[] = {
        {"no records", {}},
        {"every record in used clusters", {10, 50}},
        {"every record past the device's end", {4096, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        builder.added.clear();
        CRawFileStore local;
        for (std::int64_t start : c.starts) {
            auto r = std::make_unique<CRawFileInfo>();
            r->SetStartSector(start);
            r->SetTypeId(35);
            r->SetAnalyserType(35);
            r->SetSize(5000);
            local.Add(std::move(r));
        }
        UsedBelow used(100);
        CLostFileTree tree(registry);
        tree.SetScanContext(context);
        EXPECT_EQ(tree.AddRawFiles(&device, local.GetIterator(), &builder, nullptr, &used), 1);
        EXPECT_TRUE(builder.added.empty()) << builder.added.front().name;
    }
}

TEST_F(CarvedTree, JpegsInsideTheLastOneAreDroppedWhenTheyLookLikeItsThumbnailOrCopy) {
    Carve(1000, 35, 100000);  // ends before sector 1196
    Carve(1010, 35, 5000);    // below a tenth: a thumbnail
    Carve(1001, 35, 95000);   // above nine tenths: a copy
    Carve(1010, 35, 50000);   // kept, and the new reference
    Carve(1200, 35, 5000);    // ends after the reference
    ASSERT_EQ(Run(), 1);
    std::vector<std::int64_t> sizes;
    for (const Added& a : builder.added)
        if (a.attributes == kAttrArchive) sizes.push_back(a.size);
    EXPECT_EQ(sizes, (std::vector<std::int64_t>{100000, 50000, 5000}));
}

TEST_F(CarvedTree, FilesInsideTheLastOfTheirFamilyOrOverTwoListedFilesAreLeftOut) {
    constexpr std::int64_t kSector = 512;
    const struct {
        std::int64_t sector;
        int type;  // 11 (no check finds it whole) and 72: families of their own; 35: photos, own rule
        std::int64_t sectors;
        bool listed;
        bool damaged = false;  // its walk was cut
    } cases[] = {
        {100, 11, 100, true},
        {150, 11, 10, false},  // inside the last bitmap: a piece of it
        {200, 11, 1, true},    // where it ends
        {300, 72, 100, true},  // the top layer up to 400
        {310, 35, 20, true},   // a second layer over it up to 330
        {320, 11, 1, false},   // where two files lie
        {340, 11, 1, true},    // inside the top file only
        {390, 35, 50, true},   // over the top file's end: the new top, two layers up to 400
        {395, 11, 1, false},
        {405, 11, 1, true},
        // Files that may not be whole lie as no layer: a bitmap (its length
        // only what its header says) and a cut archive under a photo. They
        // still take the pieces of their own family.
        {500, 11, 100, true},
        {510, 72, 50, true, true},
        {520, 35, 1, true},
        {530, 72, 1, false},
        {540, 11, 1, false},
    };
    std::vector<std::int64_t> expected;
    for (const auto& c : cases) {
        Carve(c.sector, c.type, c.sectors * kSector);
        if (c.damaged) registry.Session().NoteCut(c.sector);
        if (c.listed) expected.push_back(c.sector);
    }
    ASSERT_EQ(Run(), 1);
    std::vector<std::int64_t> listed;
    for (const Added& a : builder.added)
        if (a.attributes == kAttrArchive) listed.push_back(a.start);
    EXPECT_EQ(listed, expected);
}

TEST_F(CarvedTree, ALengthOnlyClaimedEndsWhereTheNextFileFoundStarts) {
    // The bitmap at 100 says it is 300 sectors long, and nothing bears that
    // out: it ends at the next record (whatever its kind, listed or not)
    // and is listed damaged; one whose claim stops before the next record,
    // or the last one, keeps its length.
    Carve(100, 11, 300 * 512);
    registry.Session().NoteClaimOnly(100);
    Carve(140, 35, 2 * 512);
    Carve(150, 72, 512);
    registry.Session().NoteClaimOnly(150);
    Carve(160, 11, 900 * 512);
    registry.Session().NoteClaimOnly(160);
    ASSERT_EQ(Run(), 1);
    std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
    std::vector<std::uint16_t> states;
    for (const Added& a : builder.added)
        if (a.attributes == kAttrArchive) {
            sizes.emplace_back(a.start, a.size);
            states.push_back(a.state);
        }
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
        {100, 40 * 512}, {140, 2 * 512}, {150, 512}, {160, 900 * 512}};
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(states, (std::vector<std::uint16_t>{kStateDamaged, 0, 0, 0}));
}

TEST_F(CarvedTree, AFileWhoseWalkTheBudgetCutIsListedDamaged) {
    Carve(40, 11, 512);
    Carve(50, 11, 512);
    registry.Session().NoteCut(50);
    ASSERT_EQ(Run(), 1);
    std::vector<std::uint16_t> states;
    for (const Added& a : builder.added)
        if (a.attributes == kAttrArchive) states.push_back(a.state);
    EXPECT_EQ(states, (std::vector<std::uint16_t>{0, kStateDamaged}));
}

TEST_F(CarvedTree, UnsizedRecordsAreSizedByTheirAnalyserAndLeftUnsized) {
    // A largest carved file that the device can hold, so the cap shows.
    constexpr std::int64_t kLimit = 1 << 20;
    registry.BeginSearch(CarveLimits{kLimit});
    FakeCounts::analyseSize = kLimit + 5;
    CRawFileInfo* r = Carve(40, 35, 0, 35);
    Carve(50, 1000, 0, -1);  // no analyser of its own: left out
    Carve(60, 11, 0, 11);
    ASSERT_EQ(Run(), 1);
    FakeCounts::analyseSize = 3000;
    EXPECT_EQ(r->GetSize(), 0);  // for the next caller
    ASSERT_EQ(FileNames(), (std::vector<std::string>{"Cam_40000.JPG"}));  // Analyse's text, cleaned
    EXPECT_EQ(builder.added.back().size, kLimit);
}

TEST_F(CarvedTree, SizesAreClippedAtTheLastSectorOfTheDevice) {
    // The device has 4096 sectors.
    struct Case {
        std::int64_t start, size, analysed, listed;
    } cases[] = {
        {4000, 200000000, 0, 96 * 512},   // a header's size, far past the end
        {4000, 0, 150000, 96 * 512},      // a size the analyser found, past the end
        {4095, 513, 0, 512},              // one byte past the end
        {100, 5000, 0, 5000},             // inside: as it is
        {4096, 5000, 0, -1},              // starts past the end: left out
    };
    for (const Case& c : cases) {
        builder.added.clear();
        CRawFileStore local;
        auto r = std::make_unique<CRawFileInfo>();
        r->SetStartSector(c.start);
        r->SetTypeId(35);
        r->SetAnalyserType(35);
        r->SetSize(c.size);
        local.Add(std::move(r));
        FakeCounts::analyseSize = c.analysed;
        CLostFileTree tree(registry);
        ASSERT_EQ(tree.AddRawFiles(&device, local.GetIterator(), &builder, nullptr, nullptr), 1);
        FakeCounts::analyseSize = 3000;
        std::vector<std::int64_t> sizes;
        for (const Added& a : builder.added)
            if (a.attributes == kAttrArchive) sizes.push_back(a.size);
        EXPECT_EQ(sizes, c.listed < 0 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{c.listed}) << c.start;
        if (!builder.nodes.empty() && c.listed > 0) {
            const auto runs = builder.nodes.back()->GetProperties()->CreateDataRunList();
            ASSERT_NE(runs, nullptr);
            EXPECT_EQ(c.start + runs->Runs()[0].length, std::min<std::int64_t>(4096, c.start + (c.listed + 511) / 512));
        }
    }
}

// Sectors [from, to) in use, the rest free.
class UsedBetween final : public IIsClusterUsed {
public:
    UsedBetween(std::uint64_t from, std::uint64_t to) : from_(from), to_(to) {}
    int IsClusterUsed(std::uint64_t sector) override { return sector >= from_ && sector < to_ ? 1 : 0; }

private:
    std::uint64_t from_, to_;
};

// A carved file, sized by its header or by a walk, that would run into the
// used clusters of the volume the scan rebuilt ends before them and is
// listed as damaged; one that ends before them stays whole.
TEST_F(CarvedTree, ACarvedFileEndsBeforeTheVolumesUsedClusters) {
    Carve(10, 35, 200 * 512);   // runs from 10 to 210 over the used 50..60
    Carve(20, 72, 30 * 512);    // ends at 50
    Carve(70, 72, 1000 * 512);  // after them
    UsedBetween used(50, 60);
    ASSERT_EQ(Run(&used), 1);
    std::map<std::int64_t, std::pair<std::int64_t, std::uint16_t>> files;  // start -> size, state
    for (const Added& a : builder.added)
        if (a.attributes == kAttrArchive) files[a.start] = {a.size, a.state};
    EXPECT_EQ(files[10], std::make_pair(std::int64_t{40 * 512}, std::uint16_t{kStateDamaged}));
    EXPECT_EQ(files[20], std::make_pair(std::int64_t{30 * 512}, std::uint16_t{0}));
    EXPECT_EQ(files[70], std::make_pair(std::int64_t{1000 * 512}, std::uint16_t{0}));
}

TEST_F(CarvedTree, UsedClustersAndTheRawSwitchAndRefusals) {
    Carve(10, 35, 5000);
    Carve(3000, 35, 5000);
    UsedBelow used(100);
    ASSERT_EQ(Run(&used), 1);
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"Plenmoreth_000.JPG"}));  // the counter did not move

    builder.added.clear();
    context.switches.rawSearch = false;
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(builder.added.empty());
    context.switches.rawSearch = true;

    builder.refuseAfter = 1;  // the root, then nothing
    EXPECT_EQ(Run(), 0);
}

namespace {

// Carved runs count 512-byte sectors from the device's start.
struct WholeDevice : writer::IFileClusterLocator {
    bool Locate(CFileNode*, writer::ClusterGeometry& out) override {
        out = {0, 1};
        return true;
    }
};

}  // namespace

TEST_F(CarvedTree, ACarvedFileIsRecoveredThroughTheWriter) {
    for (std::size_t i = 0; i < device.Bytes().size(); ++i) device.Bytes()[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
    Carve(100, 35, 1300, 35);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(builder.nodes.size(), 3u);
    CFileNode* file = builder.nodes.back().get();
    WholeDevice locator;
    CRecoveredFileWriter writer(nullptr, &device, &locator);
    qvtest::TempDir dir;
    const auto path = dir.path() / file->GetProperties()->GetName();
    ASSERT_EQ(writer.RecoverFile(file, path.string()), kRecoverDone);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<std::uint8_t> want(device.Bytes().begin() + 100 * 512, device.Bytes().begin() + 100 * 512 + 1300);
    EXPECT_EQ(got, want);
}

TEST_F(CarvedTree, LongTextsKeepTheNumberAndExtension) {
    CLostFileTree tree(registry);
    const std::string name = tree.FormatFileName(35, std::string(300, 'n'));
    EXPECT_EQ(name.size(), kMaxCarvedTextBytes);
    EXPECT_EQ(name.substr(name.size() - 7), "000.JPG");
}

TEST(RawFileProperties, RunsCoverTheSizeIn512ByteSectors) {
    struct Case {
        std::int64_t start, size, runLength;
    } cases[] = {{100, 1, 1}, {100, 512, 1}, {100, 513, 2}, {100, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        CRAWFileProperties p;
        CRawFileInfo r;
        r.SetStartSector(c.start);
        r.SetSize(c.size);
        p.InitFromRecord(r);
        const auto runs = p.CreateDataRunList();
        ASSERT_NE(runs, nullptr);
        ASSERT_EQ(runs->GetRunCount(), 1u);
        EXPECT_EQ(runs->Runs()[0].start, c.start);
        EXPECT_EQ(runs->Runs()[0].length, c.runLength) << c.size;
        EXPECT_EQ(p.GetFileSize(), c.size);
    }
}

TEST(RawFileProperties, SaveAndLoadGiveTheSameFields) {
    const auto made = CreateRAWFileProperties();
    CRAWFileProperties* p = made.get();
    CRawFileInfo r;
    r.SetStartSector(77);
    r.SetSize(1500);
    p->InitFromRecord(r);
    p->SetNameText("IMG_0001.JPG");
    p->SetAttributes(kAttrArchive);
    p->SetState(5);
    p->SetMark(9);
    p->SetExtraName("dropped");
    CMemoryRSData stream;
    ASSERT_EQ(p->Save(stream), 1);
    stream.Rewind();
    CRAWFileProperties back;
    ASSERT_EQ(back.Load(stream), 1);
    EXPECT_STREQ(back.GetName(), "IMG_0001.JPG");
    EXPECT_EQ(back.GetFileSize(), 1500);
    EXPECT_EQ(back.GetAttributes(), kAttrArchive);
    EXPECT_EQ(back.GetState(), 5);
    EXPECT_EQ(back.GetMark(), 0);
    EXPECT_EQ(back.GetExtraName(), "");
    EXPECT_EQ(back.GetFileSystemKind(), 3);
    EXPECT_EQ(back.GetValidFieldMask(), 0x1CF);
    ASSERT_NE(back.CreateDataRunList(), nullptr);
    EXPECT_EQ(back.CreateDataRunList()->Runs()[0].start, 77);
    // Folder properties without runs come back without runs.
    CRAWFileProperties folder;
    folder.SetNameText(std::string(300, 'f'));
    EXPECT_EQ(folder.GetNameLength(), 254);
    CMemoryRSData folderStream;
    folder.Save(folderStream);
    folderStream.Rewind();
    CRAWFileProperties folderBack;
    folderBack.Load(folderStream);
    EXPECT_EQ(folderBack.GetNameLength(), 254);
    EXPECT_EQ(folderBack.CreateDataRunList(), nullptr);
}
