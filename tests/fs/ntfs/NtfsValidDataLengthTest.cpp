// A file whose initialized size (valid data length) is below its size reads
// as zeros past it, whatever its clusters hold: a volume made by mkntfs with
// four 1 MiB files copied in by ntfscp, their initialized size then set in
// their MFT records to 64 KiB or to a size inside a cluster (one record of
// each also marked not in use), recovered by qvscan quick and deep.
#include "fs/ntfs/NtfsPropertyBuilder.h"
#include "tests/fs/ntfs/NtfsTestVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace ntfstest;

namespace {

TEST(NtfsValidDataLength, ExtentsPastTheKeptClustersBecomeSparse) {
    CNTFSRunList runs;
    runs.Append({100, 0, 4});
    runs.Append({-1, 4, 2});
    runs.Append({300, 6, 10});
    const struct {
        std::int64_t kept;
        std::vector<NtfsExtent> expected;
    } cases[] = {
        {16, {{100, 0, 4}, {-1, 4, 2}, {300, 6, 10}}},           // all initialized
        {9, {{100, 0, 4}, {-1, 4, 2}, {300, 6, 3}, {-1, 9, 7}}},  // split inside an extent
        {6, {{100, 0, 4}, {-1, 4, 2}, {-1, 6, 10}}},              // at an extent's start
        {2, {{100, 0, 2}, {-1, 2, 2}, {-1, 4, 2}, {-1, 6, 10}}},
        {0, {{-1, 0, 4}, {-1, 4, 2}, {-1, 6, 10}}},               // nothing initialized
    };
    for (const auto& c : cases) EXPECT_EQ(ZeroPastCluster(runs, c.kept).Extents(), c.expected) << c.kept;
}

#ifdef QVSCAN_PATH

constexpr std::size_t kFileBytes = 1u << 20;

// Bytes that are never zero, different for each seed.
ByteVec Content(std::uint8_t seed) {
    ByteVec out(kFileBytes);
    std::uint32_t x = 0x9E3779B9u * (seed + 1u);
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(1 + (x >> 24) % 255);
    }
    return out;
}

struct TestFile {
    std::uint8_t seed;
    std::uint64_t initialized;
    bool deleted;
};

// On clusters of 4096 bytes: 64 KiB ends on a cluster's boundary, 66,536
// bytes 1,000 bytes into a cluster whose rest was never written.
const std::map<std::string, TestFile> kFiles = {
    {"grow.bin", {1, 64u << 10, false}},
    {"gone.bin", {2, 64u << 10, true}},
    {"part.bin", {3, (64u << 10) + 1000, false}},
    {"partgone.bin", {4, (64u << 10) + 1000, true}},
};

// The content as the file system gives it: zeros past the initialized size.
ByteVec AsRead(const TestFile& file) {
    ByteVec content = Content(file.seed);
    std::fill(content.begin() + static_cast<std::ptrdiff_t>(file.initialized), content.end(), 0);
    return content;
}

std::string MakeVolume(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mkntfs", "ntfscp"}); !missing.empty()) return missing;
    if (!qvtest::MakeSparseFile(image, 16u << 20)) return "cannot make the image file";
    if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-f", "-c", "4096", image.string()}).Ok()) return "mkntfs failed";
    for (const auto& [name, file] : kFiles) {
        qvtest::WriteFileBytes(work / name, Content(file.seed));
        if (!qvtest::RunTool({"ntfscp", image.string(), (work / name).string(), name}).Ok()) return "ntfscp failed";
    }
    ByteVec bytes = qvtest::ReadFileBytes(image);
    Volume v(bytes);
    if (!v.ok) return "the volume does not read";
    for (const auto& [name, file] : kFiles) {
        const std::int64_t record = v.FindRecord(std::u16string(name.begin(), name.end()));
        if (record < 0) return name + " has no record";
        const ByteVec recordBytes = v.Record(record);
        const CNTFSRecordView view{ntfs::Bytes(recordBytes)};  // holds the bytes the attribute points into
        const auto data = view.FindAttribute(0x80, 0);
        if (!data || !CNTFSFileRecordAttribute::IsNonResident(data->bytes)) return name + " has no non-resident data";
        const std::size_t at = static_cast<std::size_t>(v.SectorOf(record)) * 512;
        // The initialized size at 56 of the attribute, clear of the fix-up words.
        if (data->offset + 64 > 510) return "the data attribute lies too far into the record";
        Put(bytes, at + data->offset + 56, file.initialized, 8);
        if (file.deleted && !v.DeleteRecordIn(bytes, record)) return name + " could not be deleted";
    }
    qvtest::WriteFileBytes(image, bytes);
    return {};
}

// Every file written below `dir`, by name.
std::map<std::string, ByteVec> WrittenFiles(const fs::path& dir) {
    std::map<std::string, ByteVec> out;
    if (!fs::is_directory(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().filename().string()] = qvtest::ReadFileBytes(e.path());
    return out;
}

TEST(NtfsValidDataLength, BytesPastTheInitializedSizeAreWrittenAsZeros) {
    const qvtest::MadeImage& made = qvtest::CachedImage("ntfs: four 1 MiB files initialized to 64 KiB or inside a cluster", MakeVolume);
    if (!made.Ok()) GTEST_SKIP() << made.skipReason;
    for (const char* command : {"quick", "deep"}) {
        SCOPED_TRACE(command);
        qvtest::TempDir dir;
        const qvtest::ToolRun run =
            qvtest::RunTool({QVSCAN_PATH, command, made.path.string(), "--recover", (dir.path() / "out").string()});
        ASSERT_TRUE(run.Ok()) << run.Describe();
        const auto written = WrittenFiles(dir.path() / "out");
        for (const auto& [name, file] : kFiles) {
            SCOPED_TRACE(name);
            ASSERT_EQ(written.count(name), 1u) << run.out;
            const ByteVec& bytes = written.at(name);
            ASSERT_EQ(bytes.size(), kFileBytes);
            const ByteVec want = AsRead(file);
            const auto firstWrong = std::mismatch(bytes.begin(), bytes.end(), want.begin()).first - bytes.begin();
            EXPECT_EQ(static_cast<std::size_t>(firstWrong), bytes.size())
                << "the first wrong byte; the initialized size is " << file.initialized;
        }
    }
}

#endif

}  // namespace
