// Two volumes side by side behind a zeroed MBR: an exFAT volume made on a
// device twice the size of its partition (its boot sector claims the larger
// size) and, right after its partition, an intact NTFS volume. The deep scan
// rebuilds both and recovers the files of each byte for byte.
#include "platform/os/ByteReader.h"

#include "ExFatTestWriter.h"
#include "QuickScanHarness.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <map>

using namespace fat_test;

namespace {

#ifdef QVSCAN_PATH

constexpr std::int64_t kExFatStart = 2048;
constexpr std::int64_t kExFatPartitionSectors = 65536;  // 32 MiB of a volume made for 64 MiB
constexpr std::int64_t kNtfsStart = kExFatStart + kExFatPartitionSectors;
constexpr std::uint64_t kNtfsBytes = 16 << 20;

using Contents = std::map<std::string, std::vector<std::uint8_t>>;  // name -> bytes

Contents NtfsFiles() { return {{"ntfs-one.bin", Pattern(12000, 21)}, {"ntfs-two.txt", Pattern(3000, 22)}}; }

// mkntfs, then the files copied in by ntfscp.
const qvtest::MadeImage& NtfsVolume() {
    qvtest::VolumeRecipe recipe{kNtfsBytes, {"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", "-L", "SECOND"}};
    recipe.fillName = "ntfs: ntfs-one.bin, ntfs-two.txt";
    recipe.fill = [](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"ntfscp"}); !missing.empty()) return missing;
        for (const auto& [name, content] : NtfsFiles()) {
            qvtest::WriteFileBytes(work / name, content);
            if (!qvtest::RunTool({"ntfscp", "-f", image.string(), (work / name).string(), name}).Ok())
                return "ntfscp failed";
        }
        return {};
    };
    return qvtest::Volume(recipe);
}

TEST(NeighbourPartitionsDeep, AnOverlongExFatClaimDoesNotHideTheNtfsVolumeBehindIt) {
    ExFatTestWriter exfat(64);
    if (!exfat.Ok()) GTEST_SKIP() << "mkfs.exfat missing";
    const qvtest::MadeImage& ntfs = NtfsVolume();
    if (!ntfs.Ok()) GTEST_SKIP() << ntfs.skipReason;

    Contents expected;
    const auto folder = exfat.AddFolder(exfat.Root(), u"Photos");
    const std::pair<std::u16string, std::size_t> files[] = {{u"exfat-one.bin", 40000}, {u"exfat-two.txt", 700}};
    std::uint32_t seed = 1;
    for (const auto& [name, size] : files) {
        expected[std::string(name.begin(), name.end())] = Pattern(size, seed);
        exfat.AddFile(folder, name, expected[std::string(name.begin(), name.end())]);
        ++seed;
    }
    for (const auto& [name, content] : NtfsFiles()) expected[name] = content;

    // Sector 0 stays zero: no partition table is left.
    std::vector<std::uint8_t> disk(static_cast<std::size_t>(kNtfsStart) * 512, 0);
    std::copy_n(exfat.Image().begin(), kExFatPartitionSectors * 512, disk.begin() + kExFatStart * 512);
    const std::vector<std::uint8_t> second = qvtest::ReadFileBytes(ntfs.path);
    disk.insert(disk.end(), second.begin(), second.end());
    disk.resize(disk.size() + 2048 * 512, 0);

    qvtest::TempDir dir;
    qvtest::WriteFileBytes(dir.path() / "disk.img", disk);
    const fs::path out = dir.path() / "out";
    const qvtest::ToolRun run =
        qvtest::RunTool({QVSCAN_PATH, "deep", (dir.path() / "disk.img").string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    EXPECT_NE(run.out.find("# partition 2048 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("# partition " + std::to_string(kNtfsStart) + " "), std::string::npos) << run.out;

    Contents found;
    if (fs::exists(out))
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file()) found[e.path().filename().string()] = qvtest::ReadFileBytes(e.path());
    for (const auto& [name, content] : expected) {
        ASSERT_TRUE(found.count(name)) << name << " recovered; " << run.out;
        EXPECT_EQ(found[name], content) << name;
    }
}

#endif

}  // namespace
