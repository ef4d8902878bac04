// Content of recovered files: plain runs with holes, compression units,
// data inside the record, failures of the target, unreadable sectors.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>

#include "engine/content/RecordContentReaders.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/CompressionUnits.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/writer/Lznt1TestCompressor.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/TempDir.h"

using namespace writer_test;
using writer::CompressionPiece;

namespace {

constexpr std::int64_t kBase = 64;

struct Recovered {
    int result;
    std::vector<std::uint8_t> bytes;
    bool exists;  // the output file is still there
};

// Recovers one file node below the tree's root into a fresh file.
Recovered RecoverOne(IStorageDevice& device, FakeFile* file, std::int32_t spc, RecordingCallback* cb = nullptr) {
    TreeMaker t("NTFS", kBase, spc);
    CFileNode* node = nullptr;
    t.Add(t.root(), file, kChecked, &node);
    qvtest::TempDir dir;
    const std::string path = (dir.path() / "out").string();
    CRecoveredFileWriter w(cb, &device);
    const int result = w.RecoverFile(node, path);
    return {result, ReadAll(path), std::filesystem::exists(path)};
}

TEST(WriterDataPaths, PlainRunsHolesAndCuts) {
    CMemoryStorageDevice device(storage_test::StampedBytes(2048));
    struct Case {
        const char* what;
        std::int32_t spc;
        std::vector<DataRun> runs;
        std::int64_t size;
        std::vector<std::vector<std::uint8_t>> parts;  // expected, before the cut to size
    } cases[] = {
        {"runs with a hole, cut to the size", 1, {{10, 4}, {-1, 4}, {20, 4}}, 5000,
         {Units(kBase + 10, 4), std::vector<std::uint8_t>(2048), Units(kBase + 20, 4)}},
        {"100 bytes in one 4096-byte cluster", 8, {{3, 1}}, 100, {Units(kBase + 24, 8)}},
        {"runs ending before the size leave the file shorter", 2, {{5, 1}}, 4000, {Units(kBase + 10, 2)}},
        {"runs beyond the size are not written", 1, {{1, 1}, {2, 1}, {3, 1}}, 512, {Units(kBase + 1, 1)}},
        {"huge run length from a damaged list", 1, {{7, INT64_MAX / 2}}, 700, {Units(kBase + 7, 2)}},
        {"file ending in a hole", 1, {{9, 1}, {-1, 3}}, 2048, {Units(kBase + 9, 1), std::vector<std::uint8_t>(1536)}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> want;
        for (const auto& p : c.parts) want.insert(want.end(), p.begin(), p.end());
        if (want.size() > static_cast<std::size_t>(c.size)) want.resize(static_cast<std::size_t>(c.size));
        FakeFile* f = FakeFile::Make("f", c.size);
        f->runs = c.runs;
        RecordingCallback cb;
        const Recovered r = RecoverOne(device, f, c.spc, &cb);
        EXPECT_EQ(r.result, kRecoverDone) << c.what;
        EXPECT_EQ(r.bytes, want) << c.what;
        EXPECT_EQ(cb.bytesDone, static_cast<std::int64_t>(want.size())) << c.what;
        EXPECT_EQ(cb.filesDone, 1) << c.what;
    }
}

TEST(WriterDataPaths, UnreadableSectorsBecomeZerosAndTheRestIsKept) {
    CMemoryStorageDevice device(storage_test::StampedBytes(512));
    device.SetUnreadable(kBase + 12, 1);
    FakeFile* f = FakeFile::Make("f", 3 * 512);
    f->runs = {{10, 1}, {12, 1}, {14, 1}};
    const Recovered r = RecoverOne(device, f, 1);
    std::vector<std::uint8_t> want = Units(kBase + 10, 1);
    want.resize(1024, 0);
    const auto last = Units(kBase + 14, 1);
    want.insert(want.end(), last.begin(), last.end());
    EXPECT_EQ(r.result, kRecoverDone);
    EXPECT_EQ(r.bytes, want);
}

TEST(WriterDataPaths, FilesWithoutContentOrGeometry) {
    CMemoryStorageDevice device(storage_test::StampedBytes(64));
    FakeFile* empty = FakeFile::Make("empty", 0);
    empty->hasRuns = false;
    const Recovered emptyOut = RecoverOne(device, empty, 1);
    EXPECT_EQ(emptyOut.result, kRecoverDone);
    EXPECT_TRUE(emptyOut.exists) << "an empty file recovered is kept";
    // Files that fail before their first byte leave nothing behind.
    FakeFile* noRuns = FakeFile::Make("norun", 10);
    noRuns->hasRuns = false;
    const Recovered noRunsOut = RecoverOne(device, noRuns, 1);
    EXPECT_EQ(noRunsOut.result, kRecoverFailed);
    EXPECT_FALSE(noRunsOut.exists);
    FakeFile* bigCluster = FakeFile::Make("c", 10, kAttrCompressed);
    bigCluster->runs = {{1, 1}};
    const Recovered bigOut = RecoverOne(device, bigCluster, 16);
    EXPECT_EQ(bigOut.result, kRecoverFailed) << "compressed, 8 KiB clusters";
    EXPECT_FALSE(bigOut.exists);

    // A node outside any file system has no geometry.
    CFileNode* lone = CFileNode::Create();
    lone->SetProperties(FakeFile::Make("lone", 10));
    qvtest::TempDir dir;
    CRecoveredFileWriter w(nullptr, &device);
    EXPECT_EQ(w.RecoverFile(lone, (dir.path() / "x").string()), kRecoverFailed);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
    delete lone;
}

TEST(WriterDataPaths, ResidentDataComesFromTheRecordReaderOfTheKind) {
    CMemoryStorageDevice device(storage_test::StampedBytes(64));
    const std::string content = "data held inside the record";
    auto recordReader = MakeResidentReader(content);
    FakeFile* f = FakeFile::Make("r", static_cast<std::int64_t>(content.size()));
    f->resident = true;
    const Recovered r = RecoverOne(device, f, 1);
    EXPECT_EQ(r.result, kRecoverDone);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), content);

    recordReader.reset();
    FakeFile* g = FakeFile::Make("r", 10);
    g->resident = true;
    EXPECT_EQ(RecoverOne(device, g, 1).result, kRecoverFailed) << "no reader for the kind";
}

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
        EXPECT_TRUE(writer::SplitIntoCompressionUnits(c.runs, pieces)) << c.what;
        EXPECT_EQ(pieces, c.expect) << c.what;
    }
    std::vector<P> pieces;
    EXPECT_FALSE(writer::SplitIntoCompressionUnits({{1, 16}}, pieces, [] { return false; })) << "cancelled";
    EXPECT_TRUE(writer::SplitIntoCompressionUnits({{5, INT64_MAX / 4}}, pieces, {}, 20));
    EXPECT_EQ(pieces.size(), 2u) << "a damaged run length is cut to the units the file needs";
}

TEST(WriterDataPaths, CompressedFileDecodesUnitByUnit) {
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

    FakeFile* f = FakeFile::Make("c", static_cast<std::int64_t>(content.size()), kAttrCompressed);
    f->runs = {{10, packedClusters}, {-1, 16 - packedClusters}, {-1, 16}, {200, 16}, {400, tailClusters}, {-1, 16 - tailClusters}};
    RecordingCallback cb;
    const Recovered r = RecoverOne(device, f, 2, &cb);
    EXPECT_EQ(r.result, kRecoverDone);
    ASSERT_EQ(r.bytes.size(), content.size());
    EXPECT_EQ(r.bytes, content);
    EXPECT_EQ(cb.bytesDone, static_cast<std::int64_t>(content.size()));
}

TEST(WriterDataPaths, DamagedUnitKeepsLaterUnitsInPlace) {
    constexpr std::size_t kCluster = 512, kUnit = 16 * kCluster;
    std::vector<std::uint8_t> image(1 << 20, 0);
    // Unit 0: a chunk that declares 4096 bytes but whose data stops early.
    image[kBase * 512 + 0] = 0xFF;
    image[kBase * 512 + 1] = 0xBF;
    // Unit 1: plain, at cluster 100.
    for (std::size_t i = 0; i < kUnit; ++i) image[kBase * 512 + 100 * kCluster + i] = static_cast<std::uint8_t>(i | 1);
    CMemoryStorageDevice device(image);
    FakeFile* f = FakeFile::Make("c", 2 * kUnit, kAttrCompressed);
    f->runs = {{0, 1}, {-1, 15}, {100, 16}};
    const Recovered r = RecoverOne(device, f, 1);
    EXPECT_EQ(r.result, kRecoverDone);
    ASSERT_EQ(r.bytes.size(), 2 * kUnit);
    EXPECT_TRUE(std::equal(r.bytes.begin() + kUnit, r.bytes.end(), image.begin() + kBase * 512 + 100 * kCluster));
}

TEST(WriterDataPaths, AFullTargetFailsTheFileOnEveryPath) {
    const int probe = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (probe < 0) GTEST_SKIP() << "/dev/full is not available";
    ::close(probe);
    CMemoryStorageDevice device(storage_test::StampedBytes(256));
    struct Case {
        const char* what;
        std::uint16_t attributes;
        std::vector<DataRun> runs;
    } cases[] = {
        {"plain runs", 0, {{1, 8}}},
        {"compressed: plain unit", kAttrCompressed, {{1, 16}}},
        {"compressed: compressed unit", kAttrCompressed, {{1, 1}, {-1, 15}}},
    };
    for (const Case& c : cases) {
        TreeMaker t("NTFS", 0, 1);
        CFileNode* node = nullptr;
        FakeFile* f = t.Add(t.root(), FakeFile::Make("f", 4096, c.attributes), kChecked, &node);
        f->runs = c.runs;
        RecordingCallback cb;
        CRecoveredFileWriter w(&cb, &device);
        writer::OutputFile full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
        EXPECT_EQ(w.RecoverFileInto(node, full, "/dev/full"), kRecoverFailed) << c.what;
        EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "only an empty regular file of ours is removed";
        EXPECT_EQ(cb.filesDone, 0) << c.what;
        // The same file to a target with room is written.
        qvtest::TempDir dir;
        EXPECT_EQ(w.RecoverFile(node, (dir.path() / "f").string()), kRecoverDone) << c.what;
    }
}

}  // namespace

namespace {

// The controller of the last scan knows where a rebuilt partition lies; its
// answer wins over the node's own root.
struct GeometryController : IRecoveryController {
    int GetScanType() override { return kScanQuick; }
    int SetRecoveryFilter(IRecoveryFilter*) override { return 1; }
    int DoScan(IStorageDevice*, IProgress*, IDirectoryTree*, const char*, int) override { return 0; }
    void Release() override {}
    void SetFileSystemType(int, const char*) override {}
    int GetFilePartitionInfo(CFileNode*, std::int64_t* base, std::int32_t* spc) override {
        if (!answers) return 0;
        *base = 200;
        *spc = 1;
        return 1;
    }
    void Stop() override {}
    bool answers = true;
};

TEST(WriterDataPaths, ClustersLieWhereTheScanControllerSays) {
    CMemoryStorageDevice device(storage_test::StampedBytes(512));
    GeometryController controller;
    CurrentRecoveryController = &controller;
    for (bool answers : {true, false}) {
        controller.answers = answers;
        FakeFile* f = FakeFile::Make("f", 512);
        f->runs = {{3, 1}};
        EXPECT_EQ(RecoverOne(device, f, 1).bytes, Units(answers ? 200 + 3 : kBase + 3, 1)) << answers;
    }
    CurrentRecoveryController = nullptr;
}

}  // namespace
