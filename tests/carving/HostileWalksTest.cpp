// The deep pass (raw search, then the carved-file tree) over images whose every
// sector begins a record that chains into the next one or is followed by
// zeros: each walk stops where the next record of its kind begins or is not
// walked at all, so the pass costs time in proportion to the image and no
// listed file runs over a following file of its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/search/CRAWSearchController.h"
#include "engine/search/DeepBlockFeed.h"
#include "carving/tree/CLostFileTree.h"
#include "engine/IDataRunList.h"
#include "engine/builder/NullTreeBuilder.h"
#include "engine/search/CRawFileStore.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/support/HostileImages.h"

using qvtest::HostileImage;

namespace {

struct Listed {
    std::int64_t start = 0;  // sector
    std::int64_t size = 0;
};

// The carved files the tree lists, by type.
class ListingBuilder final : public NullTreeBuilder {
public:
    AddNodeResult AddFoundNode(FileNodePtr node, CSearchedPartitionInfo*) override {
        const IFileProperties* p = node->GetProperties();
        if (p->GetAttributes() == kAttrArchive) {
            const auto runs = p->CreateDataRunList();
            files[node->GetParentID()].push_back({runs && runs->GetRunCount() ? runs->Runs()[0].start : -1, p->GetFileSize()});
        }
        nodes.push_back(std::move(node));
        return AddNodeResult::Taken();
    }
    std::map<std::int64_t, std::vector<Listed>> files;
    std::vector<FileNodePtr> nodes;
};

// Batches of 16 sectors: past the twentieth the read-ahead ring is full and
// the raw search sizes records as it goes; the last twenty batches' records
// are sized by the tree, so both callers of the walks are in the pass.
constexpr std::int64_t kBatch = 16;

std::map<std::int64_t, std::vector<Listed>> DeepPass(std::vector<std::uint8_t> image, std::int64_t largestFile) {
    ScanContext context;
    context.limits.maxCarvedFileSize = largestFile;
    CMemoryStorageDevice device(std::move(image));
    RawAnalyserRegistry registry;
    CRawFileStore store;
    CRAWSearchController search(registry);
    search.Attach({&device, nullptr, &store});
    search.BeginSearch(context);
    AnalyzeInBlocks(device, kBatch, {&search});
    search.EndSearch();
    ListingBuilder builder;
    CLostFileTree tree(registry);
    tree.SetScanContext(context);
    EXPECT_EQ(tree.AddRawFiles(&device, store.GetIterator(), &builder, nullptr, nullptr), 1);
    return builder.files;
}

TEST(HostileWalks, RecordsOnEverySectorAreSizedOnceAndNeverOverlapTheNextOfTheirKind) {
    constexpr std::int64_t kSectors = 1024;  // 512 KiB; 64 batches
    constexpr std::int64_t kImageBytes = kSectors * qvtest::kHostileSectorBytes;
    constexpr std::int64_t kSector = qvtest::kHostileSectorBytes;
    struct Case {
        HostileImage kind;
        int type;
        // The listing expected: every sector a file of one sector, one file
        // over the whole image, or nothing.
        enum { EverySector, One, None } listing;
    } cases[] = {
        {HostileImage::JpegHeaders, 35, Case::None},       // no segment after the header
        {HostileImage::JpegScans, 35, Case::EverySector},  // coded data up to the next start of image
        {HostileImage::ZipMembers, 72, Case::One},         // one archive of 1,024 members
        {HostileImage::OggPages, 82, Case::One},           // one stream
        {HostileImage::OggStreams, 82, Case::EverySector}, // a stream of one page each
        {HostileImage::PdfText, 50, Case::EverySector},
        // Walks that end at the next file of their kind, known when they run
        // or found after (the file walked before is cut there).
        {HostileImage::GifBlocks, 30, Case::EverySector},
        {HostileImage::MovAtoms, 42, Case::EverySector},
        {HostileImage::HtmlText, 33, Case::EverySector},
        {HostileImage::RtfText, 60, Case::EverySector},
    };
    // A small largest file, so that a walk which runs on stops at its limit
    // inside the image (and shows in the listing) rather than at its end.
    constexpr std::int64_t kLargestFile = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(qvtest::HostileImageName(c.kind));
        const auto listed = DeepPass(qvtest::MakeHostileImage(c.kind, kSectors), kLargestFile);
        std::vector<Listed> files = listed.contains(c.type) ? listed.at(c.type) : std::vector<Listed>{};
        std::sort(files.begin(), files.end(), [](const Listed& a, const Listed& b) { return a.start < b.start; });
        std::int64_t total = 0;
        std::size_t overlaps = 0;  // files that run over the next one
        for (std::size_t i = 0; i < files.size(); ++i) {
            total += files[i].size;
            if (i + 1 < files.size() && files[i].start * kSector + files[i].size > files[i + 1].start * kSector)
                ++overlaps;
        }
        EXPECT_EQ(overlaps, 0u);
        EXPECT_LE(total, kImageBytes);
        switch (c.listing) {
            case Case::None: EXPECT_TRUE(files.empty()); break;
            case Case::One:
                EXPECT_EQ(files.size(), 1u);
                if (!files.empty()) {
                    EXPECT_EQ(files[0].start, 0);
                    EXPECT_EQ(files[0].size, kImageBytes);
                }
                break;
            case Case::EverySector:
                // (A PDF in the device's last sector is dropped: its header
                // search reads past the end.)
                EXPECT_GE(files.size(), static_cast<std::size_t>(kSectors - 1));
                EXPECT_EQ(std::count_if(files.begin(), files.end(), [&](const Listed& f) { return f.size != kSector; }), 0);
                break;
        }
    }
}

// Every hostile kind at 2 MiB, through the whole pass with the program's
// largest carved file: whatever the records claim, the files listed add up
// to at most twice the image.
TEST(HostileWalks, CarvedFilesOfEveryKindAddUpToAtMostTwiceTheImage) {
    constexpr std::int64_t kSectors = 4096;
    constexpr std::int64_t kImageBytes = kSectors * qvtest::kHostileSectorBytes;
    for (const HostileImage kind : qvtest::AllHostileImages()) {
        SCOPED_TRACE(qvtest::HostileImageName(kind));
        const auto listed = DeepPass(qvtest::MakeHostileImage(kind, kSectors), ScanSettings::kDefaultMaxCarvedFileSize);
        std::int64_t total = 0;
        for (const auto& [type, files] : listed)
            for (const Listed& f : files) total += f.size;
        EXPECT_LE(total, 2 * kImageBytes);
    }
}

}  // namespace
