// Compressed NTFS files through the NTFS content reader: the cut into
// compression units, the writer asking the NTFS descriptor for the reader and
// the reader expanding LZNT1 units, writing zero and plain units, keeping later
// units in place after a damaged one, and refusing clusters above 4 KiB.
#include <gtest/gtest.h>

#include "engine/writer/CRecoveredFileWriter.h"
#include "fs/ntfs/NtfsCompressionUnits.h"
#include "fs/ntfs/NtfsContentReader.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/fs/ntfs/Lznt1TestCompressor.h"

using namespace writer_test;
using ntfs::CompressionPiece;

namespace {

constexpr std::int64_t kBase = 64;

// The fake files are of the NTFS kind; the NTFS reader serves them.
class NtfsCompressedContent : public ::testing::Test {
    ScopedContentReader reader_{std::make_shared<CNtfsContentReader>()};
};

TEST(CompressionUnits, SplitGivesEveryPieceTheKindOfItsUnit) {
    using P = CompressionPiece;
    struct Case {
        const char* what;
        std::vector<DataRun> runs;
        std::vector<P> expect;
    } cases[] = {
        {"5 data clusters and a hole of 11: compressed", {{100, 5}, {-1, 11}}, {{100, 5, 1}, {-1, 11, 1}}},
        {"a hole of 16: a unit of zeros", {{-1, 16}}, {{-1, 16, 2}}},
        {"16 data clusters: plain", {{200, 16}}, {{200, 16, 0}}},
        {"data across two runs, then a hole", {{10, 3}, {50, 4}, {-1, 9}}, {{10, 3, 1}, {50, 4, 1}, {-1, 9, 1}}},
        {"a run crossing units is cut at the boundary",
         {{300, 20}, {-1, 12}},
         {{300, 16, 0}, {316, 4, 1}, {-1, 12, 1}}},
        {"a hole inside a unit that data completes is plain", {{1, 4}, {-1, 2}, {9, 10}}, {{1, 4, 0}, {-1, 2, 0}, {9, 10, 0}}},
        {"the last incomplete unit is plain", {{-1, 16}, {40, 3}}, {{-1, 16, 2}, {40, 3, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<P> pieces;
        EXPECT_TRUE(ntfs::SplitIntoCompressionUnits(c.runs, pieces)) << c.what;
        EXPECT_EQ(pieces, c.expect) << c.what;
    }
    std::vector<P> pieces;
    EXPECT_FALSE(ntfs::SplitIntoCompressionUnits({{1, 16}}, pieces, [] { return false; })) << "cancelled";
    EXPECT_TRUE(ntfs::SplitIntoCompressionUnits({{5, INT64_MAX / 4}}, pieces, {}, 20));
    EXPECT_EQ(pieces.size(), 2u) << "a damaged run length is cut to the units the file needs";
}

TEST_F(NtfsCompressedContent, CompressedFileDecodesUnitByUnit) {
    // 512-byte sectors, 2 sectors per cluster: units of 16 KiB. The file is a
    // compressed unit, a unit of zeros, a plain unit and a short last unit.
    constexpr std::size_t kCluster = 1024, kUnit = 16 * kCluster;
    std::vector<std::uint8_t> content(3 * kUnit + 3000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>((i * 31) >> 6);
    std::fill(content.begin() + kUnit, content.begin() + 2 * kUnit, 0);
    const auto packed = CompressLznt1Unit(std::span<const std::uint8_t>(content.data(), kUnit));
    const std::int64_t packedClusters = static_cast<std::int64_t>((packed.size() + kCluster - 1) / kCluster);
    ASSERT_LT(packedClusters, 16);

    const auto packedTail = CompressLznt1Unit(std::span<const std::uint8_t>(content.data() + 3 * kUnit, 3000));
    const std::int64_t tailClusters = static_cast<std::int64_t>((packedTail.size() + kCluster - 1) / kCluster);

    std::vector<std::uint8_t> image(2 << 20, 0xCC);
    // Places bytes at a cluster; the rest of the last cluster is zero, as
    // NTFS leaves it, so the chunk walk meets a header of 0.
    auto place = [&](std::int64_t cluster, const std::uint8_t* p, std::size_t n) {
        const auto at = image.begin() + static_cast<long>(kBase * 512 + cluster * kCluster);
        std::copy(p, p + n, at);
        std::fill(at + static_cast<long>(n), at + static_cast<long>((n + kCluster - 1) / kCluster * kCluster), 0);
    };
    place(10, packed.data(), packed.size());
    place(200, content.data() + 2 * kUnit, kUnit);
    place(400, packedTail.data(), packedTail.size());
    CMemoryStorageDevice device(image);

    auto f = FakeFile::Make("c", static_cast<std::int64_t>(content.size()), kAttrCompressed);
    f->runs = {{10, packedClusters}, {-1, 16 - packedClusters}, {-1, 16}, {200, 16}, {400, tailClusters}, {-1, 16 - tailClusters}};
    RecordingCallback cb;
    const Recovered r = RecoverOne(device, f, 2, &cb);
    EXPECT_EQ(r.result, kRecoverDone);
    ASSERT_EQ(r.bytes.size(), content.size());
    EXPECT_EQ(r.bytes, content);
    EXPECT_EQ(cb.bytesDone, static_cast<std::int64_t>(content.size()));
}

TEST_F(NtfsCompressedContent, DamagedUnitKeepsLaterUnitsInPlace) {
    constexpr std::size_t kCluster = 512, kUnit = 16 * kCluster;
    std::vector<std::uint8_t> image(1 << 20, 0);
    // Unit 0: a chunk that declares 4096 bytes but whose data stops early.
    image[kBase * 512 + 0] = 0xFF;
    image[kBase * 512 + 1] = 0xBF;
    // Unit 1: plain, at cluster 100.
    for (std::size_t i = 0; i < kUnit; ++i) image[kBase * 512 + 100 * kCluster + i] = static_cast<std::uint8_t>(i | 1);
    CMemoryStorageDevice device(image);
    auto f = FakeFile::Make("c", 2 * kUnit, kAttrCompressed);
    f->runs = {{0, 1}, {-1, 15}, {100, 16}};
    const Recovered r = RecoverOne(device, f, 1);
    EXPECT_EQ(r.result, kRecoverDone);
    ASSERT_EQ(r.bytes.size(), 2 * kUnit);
    EXPECT_TRUE(std::equal(r.bytes.begin() + kUnit, r.bytes.end(), image.begin() + kBase * 512 + 100 * kCluster));
}

TEST_F(NtfsCompressedContent, AFullTargetFailsTheFileOnEveryUnitKind) {
    if (!FullTargetAvailable()) GTEST_SKIP() << "/dev/full is not available";
    CMemoryStorageDevice device(storage_test::StampedBytes(256));
    struct Case {
        const char* what;
        std::uint16_t attributes;
        std::vector<DataRun> runs;
    } cases[] = {
        {"compressed: plain unit", kAttrCompressed, {{1, 16}}},
        {"compressed: compressed unit", kAttrCompressed, {{1, 1}, {-1, 15}}},
    };
    for (const Case& c : cases) ExpectFullTargetFailsTheFile(device, c.attributes, c.runs, c.what);
}

TEST_F(NtfsCompressedContent, ClustersAbove4KiBAreRefused) {
    CMemoryStorageDevice device(storage_test::StampedBytes(64));
    for (std::int32_t spc : {9, 16}) {
        auto f = FakeFile::Make("c", 10, kAttrCompressed);
        f->runs = {{1, 1}};
        const Recovered r = RecoverOne(device, f, spc);
        EXPECT_EQ(r.result, kRecoverFailed) << spc << " sectors per cluster";
        EXPECT_FALSE(r.exists) << "a file failed before its first byte leaves nothing";
    }
    auto f = FakeFile::Make("c", 10, kAttrCompressed);
    f->runs = {{1, 1}, {-1, 15}};
    EXPECT_EQ(RecoverOne(device, f, 8).result, kRecoverDone) << "4 KiB clusters";
}

}  // namespace
