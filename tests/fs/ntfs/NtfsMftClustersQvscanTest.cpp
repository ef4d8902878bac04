// The $MFT's clusters through qvscan, on a volume made by mkntfs with
// sixteen 1 MiB files copied in by ntfscp. Copies of the whole $MFT lying in
// its free space (a tool copied the records there), with the boot sectors
// zeroed or kept: the deep scan rebuilds the volume once and writes each file
// once, from the records its $MFT places, not again from every copy under
// "Other lost files". A file whose runs were bent onto the $MFT's clusters is
// listed damaged, quick and deep, and none of those records is written as
// its bytes.
#include "tests/fs/ntfs/NtfsTestVolume.h"
#include "tests/support/QvscanOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

using namespace ntfstest;

namespace {

#ifdef QVSCAN_PATH

constexpr int kFiles = 16;
constexpr std::size_t kFileBytes = std::size_t{1} << 20;
constexpr std::uint64_t kVolumeBytes = std::uint64_t{24} << 20;

std::string FileName(int i) { return "file" + std::to_string(i) + ".bin"; }

ByteVec Content(int seed) {
    ByteVec out(kFileBytes);
    std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

std::string MakeVolume(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mkntfs", "ntfscp"}); !missing.empty()) return missing;
    if (!qvtest::MakeSparseFile(image, kVolumeBytes)) return "cannot make the image file";
    if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-f", "-c", "4096", image.string()}).Ok()) return "mkntfs failed";
    for (int i = 0; i < kFiles; ++i) {
        qvtest::WriteFileBytes(work / FileName(i), Content(i));
        if (!qvtest::RunTool({"ntfscp", image.string(), (work / FileName(i)).string(), FileName(i)}).Ok())
            return "ntfscp failed";
    }
    return {};
}

// The first byte of each 256 KiB block of the volume that holds only zeros.
std::vector<std::size_t> ZeroBlocks(const ByteVec& volume) {
    constexpr std::size_t kBlock = std::size_t{256} << 10;
    std::vector<std::size_t> out;
    for (std::size_t at = 0; at + kBlock <= volume.size(); at += kBlock)
        if (std::all_of(volume.begin() + static_cast<std::ptrdiff_t>(at),
                        volume.begin() + static_cast<std::ptrdiff_t>(at + kBlock), [](std::uint8_t b) { return b == 0; }))
            out.push_back(at);
    return out;
}

TEST(NtfsMftCopiesDeep, CopiesOfTheWholeMftWriteEachFileOnce) {
    const qvtest::MadeImage& made = qvtest::CachedImage("ntfs: 24 MiB, sixteen 1 MiB files", MakeVolume);
    if (!made.Ok()) GTEST_SKIP() << made.skipReason;
    const ByteVec volume = qvtest::ReadFileBytes(made.path);
    // The $MFT: its first cluster from the boot sector, its records up to
    // the first place that holds none.
    const std::size_t mftAt = static_cast<std::size_t>(platform::le64(volume, 0x30).value_or(0)) * 4096;
    std::size_t mftBytes = 0;
    while (mftAt + mftBytes + 4 <= volume.size() && std::equal(volume.begin() + static_cast<std::ptrdiff_t>(mftAt + mftBytes),
                                                             volume.begin() + static_cast<std::ptrdiff_t>(mftAt + mftBytes + 4),
                                                             "FILE"))
        mftBytes += 1024;
    ASSERT_GE(mftBytes, std::size_t{16 + kFiles} * 1024);
    const std::vector<std::size_t> free = ZeroBlocks(volume);
    ASSERT_GE(free.size(), 3u) << "room for three copies";

    struct Case {
        const char* what;
        std::size_t shift;  // bytes from the start of a free block to the copy
        bool zeroBoot;      // both boot sectors
    };
    const Case cases[] = {
        {"cluster-aligned copies, boot sectors zeroed", 0, true},
        {"copies at odd sectors, boot sectors zeroed", 3 * 512, true},
        {"cluster-aligned copies, boot sectors kept", 0, false},
        {"copies at odd sectors, boot sectors kept", 3 * 512, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteVec disk = volume;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t to = free[free.size() - 1 - k] + c.shift;
            std::copy_n(volume.begin() + static_cast<std::ptrdiff_t>(mftAt), mftBytes,
                        disk.begin() + static_cast<std::ptrdiff_t>(to));
        }
        if (c.zeroBoot) {
            std::fill_n(disk.begin(), 512, 0);
            std::fill_n(disk.end() - 512, 512, 0);
        }
        qvtest::TempDir dir;
        const fs::path image = dir.path() / "copies.img", out = dir.path() / "out";
        qvtest::WriteFileBytes(image, disk);
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--recover", out.string()});
        EXPECT_TRUE(run.Ok()) << run.Describe();
        std::int64_t written = 0;
        std::map<std::string, int> count;
        std::map<std::string, ByteVec> bytes;
        if (fs::exists(out))
            for (const auto& e : fs::recursive_directory_iterator(out))
                if (e.is_regular_file()) {
                    written += static_cast<std::int64_t>(e.file_size());
                    const std::string name = e.path().filename().string();
                    if (++count[name] == 1) bytes[name] = qvtest::ReadFileBytes(e.path());
                }
        EXPECT_LE(written, 2 * static_cast<std::int64_t>(disk.size())) << run.out;
        for (int i = 0; i < kFiles; ++i) {
            SCOPED_TRACE(FileName(i));
            EXPECT_EQ(count[FileName(i)], 1) << "written once\n" << run.out;
            EXPECT_TRUE(bytes[FileName(i)] == Content(i)) << "byte for byte";
        }
    }
}

TEST(NtfsMftClusters, AFileWhoseRunsCoverTheMftIsDamagedAndNotWrittenFromIt) {
    const qvtest::MadeImage& made = qvtest::CachedImage("ntfs: 24 MiB, sixteen 1 MiB files", MakeVolume);
    if (!made.Ok()) GTEST_SKIP() << made.skipReason;
    ByteVec bytes = qvtest::ReadFileBytes(made.path);
    const Volume v(bytes);
    ASSERT_TRUE(v.ok);
    // file0.bin's first run moved onto the $MFT's first cluster (the LCN
    // field keeps its width; the fix-up words lie outside it).
    const std::int64_t record = v.FindRecord(u"file0.bin");
    ASSERT_GE(record, 0);
    const ByteVec image = v.Record(record);
    const CNTFSRecordView view{ntfs::Bytes(image)};
    const auto data = view.FindAttribute(0x80, 0);
    ASSERT_TRUE(data && CNTFSFileRecordAttribute::IsNonResident(data->bytes));
    const std::size_t pairs = data->offset + platform::le16(data->bytes, 32).value_or(0);
    const std::uint8_t header = image[pairs];
    const std::size_t width = header >> 4, lengthWidth = header & 0x0F;
    const std::int64_t mftLcn = v.mft.GetFirstLcn();
    ASSERT_TRUE(width >= 1 && width <= 8 && mftLcn >= 0 && mftLcn < (std::int64_t{1} << (8 * width - 1)));
    ASSERT_LT(pairs + 1 + lengthWidth + width, std::size_t{510});
    Put(bytes, static_cast<std::size_t>(v.SectorOf(record)) * 512 + pairs + 1 + lengthWidth,
        static_cast<std::uint64_t>(mftLcn), static_cast<int>(width));
    qvtest::TempDir dir;
    const fs::path bent = dir.path() / "bent.img";
    qvtest::WriteFileBytes(bent, bytes);
    for (const char* command : {"quick", "deep"}) {
        SCOPED_TRACE(command);
        const fs::path out = dir.path() / command;
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, command, bent.string(), "--recover", out.string()});
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        std::string state;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out))
            if (fs::path(row.path).filename() == "file0.bin") state = row.state;
        EXPECT_NE(state.find(",damaged"), std::string::npos) << run.out;
        const ByteVec written = qvtest::ReadFileBytes(out / "file0.bin");
        const ByteVec file = {'F', 'I', 'L', 'E'};
        EXPECT_TRUE(std::search(written.begin(), written.end(), file.begin(), file.end()) == written.end())
            << "no $MFT record written as the file's bytes";
        for (int i = 1; i < kFiles; ++i)
            EXPECT_TRUE(qvtest::ReadFileBytes(out / FileName(i)) == Content(i)) << FileName(i) << " whole";
    }
}

#endif

}  // namespace
