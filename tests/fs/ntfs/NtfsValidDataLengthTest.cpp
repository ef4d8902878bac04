// A file whose initialized size (valid data length) is below its size reads
// as zeros past it, whatever its clusters hold: a volume made by mkntfs with
// two 1 MiB files copied in by ntfscp, their initialized size then set to
// 64 KiB in their MFT records (one record also marked not in use), recovered
// by qvscan quick and deep.
#include "fs/ntfs/NtfsPropertyBuilder.h"
#include "tests/fs/ntfs/NtfsTestVolume.h"

#include <gtest/gtest.h>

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
constexpr std::uint64_t kInitialized = 64u << 10;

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

// The content as the file system gives it: zeros past the initialized size.
ByteVec AsRead(ByteVec content) {
    std::fill(content.begin() + static_cast<std::ptrdiff_t>(kInitialized), content.end(), 0);
    return content;
}

const std::map<std::string, std::uint8_t> kFiles = {{"grow.bin", 1}, {"gone.bin", 2}};

std::string MakeVolume(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mkntfs", "ntfscp"}); !missing.empty()) return missing;
    if (!qvtest::MakeSparseFile(image, 16u << 20)) return "cannot make the image file";
    if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-f", "-c", "4096", image.string()}).Ok()) return "mkntfs failed";
    for (const auto& [name, seed] : kFiles) {
        qvtest::WriteFileBytes(work / name, Content(seed));
        if (!qvtest::RunTool({"ntfscp", image.string(), (work / name).string(), name}).Ok()) return "ntfscp failed";
    }
    ByteVec bytes = qvtest::ReadFileBytes(image);
    Volume v(bytes);
    if (!v.ok) return "the volume does not read";
    for (const auto& [name, seed] : kFiles) {
        const std::int64_t record = v.FindRecord(std::u16string(name.begin(), name.end()));
        if (record < 0) return name + " has no record";
        const ByteVec recordBytes = v.Record(record);
        const CNTFSRecordView view{ntfs::Bytes(recordBytes)};  // holds the bytes the attribute points into
        const auto data = view.FindAttribute(0x80, 0);
        if (!data || !CNTFSFileRecordAttribute::IsNonResident(data->bytes)) return name + " has no non-resident data";
        const std::size_t at = static_cast<std::size_t>(v.SectorOf(record)) * 512;
        // The initialized size at 56 of the attribute, clear of the fix-up words.
        if (data->offset + 64 > 510) return "the data attribute lies too far into the record";
        Put(bytes, at + data->offset + 56, kInitialized, 8);
        if (name == "gone.bin") bytes[at + 22] &= static_cast<std::uint8_t>(~1u);  // no longer in use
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
    const qvtest::MadeImage& made = qvtest::CachedImage("ntfs: two 1 MiB files initialized to 64 KiB", MakeVolume);
    if (!made.Ok()) GTEST_SKIP() << made.skipReason;
    for (const char* command : {"quick", "deep"}) {
        SCOPED_TRACE(command);
        qvtest::TempDir dir;
        const qvtest::ToolRun run =
            qvtest::RunTool({QVSCAN_PATH, command, made.path.string(), "--recover", (dir.path() / "out").string()});
        ASSERT_TRUE(run.Ok()) << run.Describe();
        const auto written = WrittenFiles(dir.path() / "out");
        for (const auto& [name, seed] : kFiles) {
            SCOPED_TRACE(name);
            ASSERT_EQ(written.count(name), 1u) << run.out;
            const ByteVec& bytes = written.at(name);
            ASSERT_EQ(bytes.size(), kFileBytes);
            EXPECT_TRUE(bytes == AsRead(Content(seed))) << "the first 64 KiB as written, then zeros";
        }
    }
}

#endif

}  // namespace
