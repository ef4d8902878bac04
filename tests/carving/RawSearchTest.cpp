#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "FakeAnalysers.h"
#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/search/CRAWSearchController.h"
#include "engine/ScanSettings.h"
#include "engine/search/CRawFileStore.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

constexpr std::int64_t kBatch = 8192;                     // 4 MiB of 512-byte sectors
constexpr std::int64_t kSectors = 100LL * 1024 * 1024 / 512;  // a 100 MiB image

struct RawSearch : ::testing::Test {
    RawAnalyserRegistry registry{kFakeMagic, kFakeSlowPath, kFakeAll};
    ScanContext context;
    CRawFileStore store;
    std::unique_ptr<CMemoryStorageDevice> device;
    std::unique_ptr<CRAWSearchController> search;

    void SetUp() override { FakeCounts::analyses = 0; }

    void Make(std::int64_t sectors, const std::map<std::int64_t, std::vector<std::uint8_t>>& heads) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors) * 512, 0);
        for (const auto& [sector, head] : heads)
            std::memcpy(&bytes[static_cast<std::size_t>(sector) * 512], head.data(), head.size());
        device = std::make_unique<CMemoryStorageDevice>(std::move(bytes));
        search = std::make_unique<CRAWSearchController>(registry);
        search->SetDevice(device.get());
        search->SetBatchSectors(static_cast<int>(kBatch));
        search->BeginSearch(context);
        search->SetRawFileStore(&store);
    }
    void Batch(std::int64_t index) {
        const std::int64_t first = index * kBatch;
        search->AnalyzeSectors(first, std::min(kBatch, device->GetSectorCount() - first));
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

TEST_F(RawSearch, JpegHeadersOfA100MiBImageBecomeRecordsSizedOnceTheRingIsFull) {
    const std::int64_t jpegs[] = {7, 70000, 150000, kSectors - 1};
    std::map<std::int64_t, std::vector<std::uint8_t>> heads;
    for (const std::int64_t s : jpegs) heads[s] = kJpeg;
    Make(kSectors, heads);
    const std::int64_t batches = (kSectors + kBatch - 1) / kBatch;  // 25
    for (std::int64_t b = 0; b < CRAWSearchController::kWindowBatches; ++b) Batch(b);
    EXPECT_EQ(FakeCounts::analyses, 0);  // twenty batches: only buffered
    EXPECT_EQ(search->PendingCount(), 3u);
    Batch(CRAWSearchController::kWindowBatches);  // the first drain: records up to this batch's end
    EXPECT_EQ(FakeCounts::analyses, 3);
    for (std::int64_t b = CRAWSearchController::kWindowBatches + 1; b < batches; ++b) Batch(b);
    EXPECT_EQ(FakeCounts::analyses, 4);  // the last batch's own record too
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

TEST_F(RawSearch, AHeaderSizeIsCappedAtTheLargestCarvedFile) {
    const std::int64_t before = ScanSettings::Instance().maxCarvedFileSize;
    ScanSettings::Instance().maxCarvedFileSize = 700;
    Make(kBatch, {{1, kZip}});
    Batch(0);
    ScanSettings::Instance().maxCarvedFileSize = before;
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0]->GetSize(), 700);
}

TEST_F(RawSearch, TheStopFlagEndsTheBatchAndTheBatchStillEntersTheWindow) {
    Make(kBatch * 2, {{1, kJpeg}, {kBatch + 1, kJpeg}});
    context.stop->RequestStop();
    EXPECT_EQ(search->AnalyzeSectors(0, kBatch), 1);
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(search->Window().SectorsHeld(), kBatch);
    context.stop->Clear();
    Batch(1);
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(RawSearch, KindAndQueriesOfASearchWithoutPartitions) {
    Make(kBatch, {});
    std::vector<CSearchedPartitionInfo*> partitions;
    EXPECT_EQ(search->GetFileSystemKind(), SearchKind::kSignature);
    EXPECT_EQ(search->QueryFile(nullptr, nullptr), 1);
    EXPECT_EQ(search->ResolveFileDataRuns(nullptr, nullptr), 1);
    search->GetSearchedPartitions(partitions);
    EXPECT_TRUE(partitions.empty());
    Batch(0);
    EXPECT_TRUE(Records().empty());  // all-zero sectors make no record
}
