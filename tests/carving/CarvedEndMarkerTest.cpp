// Carved files whose walk ends without their format's end: listed damaged;
// RIFF files end exactly where their length says. The images are built byte
// by byte, each file at a sector boundary, and sized by the real analysers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/tree/CLostFileTree.h"
#include "engine/builder/NullTreeBuilder.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/ScanContext.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/carving/ContentCheckCases.h"

namespace {

using qvtest::FileBytes;
constexpr std::int64_t kSector = 512;

struct Listed {
    std::int64_t size;
    std::uint16_t state;
};

class ListingBuilder final : public NullTreeBuilder {
public:
    AddNodeResult AddFoundNode(FileNodePtr node, CSearchedPartitionInfo*) override {
        const IFileProperties* p = node->GetProperties();
        if (p->GetAttributes() == kAttrArchive) files.push_back({p->GetFileSize(), p->GetState()});
        nodes.push_back(std::move(node));
        return AddNodeResult::Taken();
    }
    std::vector<Listed> files;
    std::vector<FileNodePtr> nodes;
};

struct Placed {
    FileBytes bytes;
    int analyser;  // the analyser's type id
};

// The files one after another, each from a sector boundary, behind a sector
// of zeros, with `tail` zero sectors after them; listed by the carved-file
// tree in their order.
std::vector<Listed> CarveAndList(const std::vector<Placed>& files, std::int64_t tail = 8) {
    FileBytes image(kSector, 0);
    RawAnalyserRegistry registry;
    registry.BeginSearch(CarveLimits{64LL << 20});
    CRawFileStore store;
    for (const Placed& f : files) {
        auto r = std::make_unique<CRawFileInfo>();
        r->SetStartSector(static_cast<std::int64_t>(image.size()) / kSector);
        r->SetTypeId(f.analyser);
        r->SetAnalyserType(f.analyser);
        store.Add(std::move(r));
        image.insert(image.end(), f.bytes.begin(), f.bytes.end());
        image.resize((image.size() + kSector - 1) / kSector * kSector, 0);
    }
    image.resize(image.size() + static_cast<std::size_t>(tail * kSector), 0);
    CMemoryStorageDevice device(image);
    ListingBuilder builder;
    ScanContext context;
    CLostFileTree tree(registry);
    tree.SetScanContext(context);
    EXPECT_EQ(tree.AddRawFiles(&device, store.GetIterator(), &builder, nullptr, nullptr), 1);
    return builder.files;
}

constexpr int kJpegAnalyser = 35;
constexpr int kRiffAnalyser = 59;
constexpr int kPngAnalyser = 51;

TEST(CarvedEndMarker, AJpegCutWhereAnotherStartsIsListedDamaged) {
    const FileBytes first = qvtest::MakeJpegSample(320, 240, false);
    const FileBytes second = qvtest::MakeJpegSample(160, 120, false);
    // Cut at a sector boundary inside its scan data, so the next photo starts
    // at a sector as a camera's next file would.
    const FileBytes cut = qvtest::Cut(first, first.size() / 2 / kSector * kSector);
    const struct {
        const char* what;
        std::vector<Placed> files;
        std::vector<std::uint16_t> states;
    } cases[] = {
        {"both whole", {{first, kJpegAnalyser}, {second, kJpegAnalyser}}, {0, 0}},
        {"the first cut where the second starts", {{cut, kJpegAnalyser}, {second, kJpegAnalyser}}, {kStateDamaged, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Listed> listed = CarveAndList(c.files);
        ASSERT_EQ(listed.size(), c.states.size());
        for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].state, c.states[i]) << i;
    }
}

TEST(CarvedEndMarker, APngWhoseChunksBreakOffBeforeIendIsListedDamaged) {
    const FileBytes png = qvtest::MakePngSample(64, 64, 1024);
    // Its IEND chunk replaced by bytes no chunk length can be.
    const FileBytes broken = qvtest::Followed(qvtest::Cut(png, png.size() - 12), FileBytes(64, 0xFF));
    const struct {
        const char* what;
        FileBytes bytes;
        std::int64_t size;
        std::uint16_t state;
    } cases[] = {
        {"whole", png, static_cast<std::int64_t>(png.size()), 0},
        {"broken off after its image data", broken, static_cast<std::int64_t>(png.size()) - 12, kStateDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Listed> listed = CarveAndList({{c.bytes, kPngAnalyser}});
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].size, c.size);
        EXPECT_EQ(listed[0].state, c.state);
    }
}

TEST(CarvedEndMarker, RiffFilesEndWhereTheirLengthSays) {
    const struct {
        std::uint32_t dataBytes;
    } cases[] = {{1000}, {1001}, {4095}, {4097}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataBytes);
        const FileBytes wave = qvtest::MakeWavSample(c.dataBytes);
        // Another file's bytes after it in its last sector.
        FileBytes withSlack = qvtest::Followed(wave, FileBytes(kSector, 0xA5));
        const std::vector<Listed> listed = CarveAndList({{withSlack, kRiffAnalyser}});
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].size, static_cast<std::int64_t>(wave.size()));
        EXPECT_EQ(listed[0].state, 0);
    }
}

TEST(CarvedEndMarker, ARiffFileTheDeviceEndsInsideIsListedDamaged) {
    FileBytes wave = qvtest::MakeWavSample(20000);
    const FileBytes cut = qvtest::Cut(wave, 8 * kSector);
    const std::vector<Listed> listed = CarveAndList({{cut, kRiffAnalyser}}, 0);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].size, static_cast<std::int64_t>(cut.size()));
    EXPECT_EQ(listed[0].state, kStateDamaged);
}

}  // namespace
