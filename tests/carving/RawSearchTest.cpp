#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "FakeAnalysers.h"
#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/search/CRAWSearchController.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/DeepBlockFeed.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/CStorageDeviceWithCache.h"

namespace {

constexpr std::int64_t kBatch = 8192;                     // 4 MiB of 512-byte sectors
constexpr std::int64_t kSectors = 100LL * 1024 * 1024 / 512;  // a 100 MiB image

struct RawSearch : ::testing::Test {
    RawAnalyserRegistry registry{kFakeMagic, kFakeSlowPath, kFakeAll};
    ScanContext context;
    CRawFileStore store;
    std::unique_ptr<CMemoryStorageDevice> device;
    // The deep scan's read-ahead device over it, which the search reads.
    std::unique_ptr<CStorageDeviceWithCache> cache;
    std::unique_ptr<DeepBlockFeed> feed;
    std::unique_ptr<CRAWSearchController> search;
    std::int64_t batch = kBatch;

    void SetUp() override { FakeCounts::analyses = 0; }
    void TearDown() override {
        if (cache) cache->StopReadAhead();
    }

    void Make(std::int64_t sectors, const std::map<std::int64_t, std::vector<std::uint8_t>>& heads,
              std::int64_t batchSectors = kBatch) {
        batch = batchSectors;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors) * 512, 0);
        for (const auto& [sector, head] : heads)
            std::memcpy(&bytes[static_cast<std::size_t>(sector) * 512], head.data(), head.size());
        device = std::make_unique<CMemoryStorageDevice>(std::move(bytes));
        cache = std::make_unique<CStorageDeviceWithCache>(device.get());
        cache->SetBlockSize(static_cast<std::uint32_t>(batch));
        cache->StartReadAhead(0);
        feed = std::make_unique<DeepBlockFeed>(*cache, sectors - 1);
        search = std::make_unique<CRAWSearchController>(registry);
        search->Attach({cache.get(), nullptr, &store});
        search->BeginSearch(context);
    }
    void Batch(std::int64_t index) {
        const DeepBlock* block = feed->Load(index);
        ASSERT_NE(block, nullptr);
        search->AnalyzeBlock(*block);
    }
    std::vector<CRawFileInfo*> Records() {
        std::vector<CRawFileInfo*> all;
        auto* it = store.GetIterator();
        for (it->First(); !it->IsDone(); it->Next()) all.push_back(it->Current());
        return all;
    }
};

const std::vector<std::uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
const std::vector<std::uint8_t> kZip = {'P', 'K', 3, 4, 0x14};
const std::vector<std::uint8_t> kZipRejected = {'P', 'K', 3, 4, 0xEE};

}  // namespace

TEST_F(RawSearch, JpegHeadersOfA100MiBImageBecomeRecordsSizedAtTheEndOfTheirBlock) {
    const std::int64_t jpegs[] = {7, 70000, 150000, kSectors - 1};
    std::map<std::int64_t, std::vector<std::uint8_t>> heads;
    for (const std::int64_t s : jpegs) heads[s] = kJpeg;
    Make(kSectors, heads);
    const std::int64_t batches = (kSectors + kBatch - 1) / kBatch;  // 25: more than twenty
    std::vector<int> analysesAfter;
    for (std::int64_t b = 0; b < batches; ++b) {
        Batch(b);
        EXPECT_EQ(search->PendingCount(), 0u);
        analysesAfter.push_back(FakeCounts::analyses);
    }
    // Sectors 7, 70000 and 150000 lie in blocks 0, 8 and 18; the last in block 24.
    EXPECT_EQ(analysesAfter[0], 1);
    EXPECT_EQ(analysesAfter[7], 1);
    EXPECT_EQ(analysesAfter[8], 2);
    EXPECT_EQ(analysesAfter[18], 3);
    EXPECT_EQ(analysesAfter[23], 3);
    EXPECT_EQ(analysesAfter[24], 4);
    search->EndSearch();

    const std::vector<CRawFileInfo*> records = Records();
    ASSERT_EQ(records.size(), std::size(jpegs));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CRawFileInfo& r = *records[i];
        EXPECT_EQ(r.GetStartSector(), jpegs[i]);
        EXPECT_EQ(r.GetTypeId(), 35);
        EXPECT_EQ(r.GetAnalyserType(), 35);
        EXPECT_EQ(r.GetSize(), FakeCounts::analyseSize);
        EXPECT_EQ(store.FindByStartSector(jpegs[i]), records[i]);
        EXPECT_EQ(CRawFileStore::BucketOf(jpegs[i]), static_cast<std::size_t>((jpegs[i] >> 16) % 4096));
    }
    EXPECT_EQ(CRawFileStore::BucketOf(150000), 2u);
}

TEST_F(RawSearch, ASmallDeviceSizesFilesFromTheBlocksTheScanRead) {
    // Twenty blocks: the files are sized at their block's end all the same,
    // so a disk that stops answering after the scan read them loses none.
    constexpr std::int64_t kBlocks = 20;
    Make(kBatch * kBlocks, {{7, kJpeg}, {kBatch * 19 + 5, kJpeg}});
    for (std::int64_t b = 0; b < kBlocks; ++b) Batch(b);
    search->EndSearch();
    EXPECT_EQ(FakeCounts::analyses, 2);
    ASSERT_EQ(Records().size(), 2u);
    for (const CRawFileInfo* r : Records()) EXPECT_EQ(r->GetSize(), FakeCounts::analyseSize);
}

TEST_F(RawSearch, MapThenSlowPathAndTheAnalysersTypeIsKept) {
    Make(kBatch, {{1, kZip}, {2, kZipRejected}, {3, {'B', 'M', 0}}, {4, {'P', 'K', 9, 9}}, {5, {1, 2, 3, 4}}});
    Batch(0);
    const std::vector<CRawFileInfo*> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->GetStartSector(), 1);
    EXPECT_EQ(records[0]->GetTypeId(), 73);        // the analyser's sub-type
    EXPECT_EQ(records[0]->GetAnalyserType(), 72);  // the type by which it is found again
    EXPECT_EQ(records[0]->GetSize(), 1000);
    EXPECT_EQ(records[1]->GetStartSector(), 3);
    EXPECT_EQ(records[1]->GetTypeId(), 11);
    EXPECT_EQ(search->PendingCount(), 0u);  // both sized by their headers
    // Sector 2: the map's ZIP rejected it and no slow-path analyser took it.
    EXPECT_EQ(store.FindByStartSector(2), nullptr);
}

// The largest carved file bounds what a walk finds, not what a file's own
// header states (a mailbox or a video sized from its header stays whole).
TEST_F(RawSearch, AHeaderSizeStaysWholeAboveTheLargestCarvedFileAndAWalkedOneIsCut) {
    context.limits.maxCarvedFileSize = 700;  // taken at the search's start
    constexpr std::int64_t kSmallBatch = 16;
    Make(kSmallBatch * 21, {{1, kZip}, {2, kJpeg}}, kSmallBatch);
    for (std::int64_t b = 0; b <= 20; ++b) Batch(b);
    ASSERT_EQ(FakeCounts::analyses, 1);
    const std::vector<CRawFileInfo*> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->GetSize(), 1000);  // from the header
    EXPECT_EQ(records[1]->GetSize(), 700);   // walked: 3000, cut
}

TEST_F(RawSearch, AStopEndsTheWalksButNotTheMatchingOfABlockAlreadyRead) {
    // The block's bytes were read before the stop, and matching them reads
    // nothing: its candidates are found and sized from what the scan holds
    // (the scan's device refuses reads past it), not left for a disk that may
    // have gone.
    Make(kBatch * 2, {{1, kJpeg}, {kBatch + 1, kJpeg}});
    context.stop->RequestStop();
    Batch(0);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0]->GetStartSector(), 1);
    EXPECT_EQ(Records()[0]->GetSize(), 3000);  // walked
    context.stop->Clear();
    Batch(1);
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(RawSearch, KindOfASearchWithoutPartitions) {
    Make(kBatch, {});
    EXPECT_EQ(search->GetFileSystemKind(), SearchKind::kSignature);
    EXPECT_EQ(dynamic_cast<IPartitionRebuilder*>(search.get()), nullptr) << "it rebuilds no partition";
    Batch(0);
    EXPECT_TRUE(Records().empty());  // all-zero sectors make no record
}
