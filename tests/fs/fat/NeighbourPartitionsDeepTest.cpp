// Two volumes side by side behind a zeroed MBR: a volume made on a device
// larger than its partition (its boot sector claims the larger size) and,
// right after its partition, an intact volume of another file system. The
// deep scan rebuilds both and recovers the files of each byte for byte.
#include "platform/os/ByteReader.h"

#include "ExFatTestWriter.h"
#include "QuickScanHarness.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <functional>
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

// The files of a volume, written into it by `copy` (the tool's command for
// one file, without the source and target).
std::string CopyFiles(const fs::path& work, const Contents& files,
                      const std::function<std::vector<std::string>(const fs::path& source, const std::string& name)>& copy) {
    for (const auto& [name, content] : files) {
        qvtest::WriteFileBytes(work / name, content);
        if (!qvtest::RunTool(copy(work / name, name)).Ok()) return "copying " + name + " failed";
    }
    return {};
}

Contents NtfsBigFiles() { return {{"ntfs-big-one.bin", Pattern(70000, 31)}, {"ntfs-big-two.txt", Pattern(2500, 32)}}; }
Contents Fat32Files() { return {{"fat32-one.bin", Pattern(30000, 41)}, {"fat32-two.txt", Pattern(1800, 42)}}; }

// NTFS made for 48 MiB: its $MFTMirr and $LogFile lie in the middle, its
// files in the first quarter.
const qvtest::MadeImage& NtfsBigVolume() {
    qvtest::VolumeRecipe recipe{48 << 20, {"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", "-L", "BIG"}};
    recipe.fillName = "ntfs: ntfs-big-one.bin, ntfs-big-two.txt";
    recipe.fill = [](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"ntfscp"}); !missing.empty()) return missing;
        return CopyFiles(work, NtfsBigFiles(), [&](const fs::path& source, const std::string& name) {
            return std::vector<std::string>{"ntfscp", "-f", image.string(), source.string(), name};
        });
    };
    return qvtest::Volume(recipe);
}

// FAT32 of `bytes` with one-sector clusters and the files copied in by mcopy.
const qvtest::MadeImage& Fat32Volume(std::uint64_t bytes) {
    qvtest::VolumeRecipe recipe{bytes, {"mkfs.fat", "-F", "32", "-s", "1", "-n", "FATVOL"}};
    recipe.fillName = "fat32: fat32-one.bin, fat32-two.txt";
    recipe.fill = [](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mcopy"}); !missing.empty()) return missing;
        return CopyFiles(work, Fat32Files(), [&](const fs::path& source, const std::string& name) {
            return std::vector<std::string>{"mcopy", "-i", image.string(), source.string(), "::/" + name};
        });
    };
    return qvtest::Volume(recipe);
}

// The first volume cut to its partition, the second right behind it, and a
// spare MiB; sector 0 stays zero.
std::vector<std::uint8_t> TwoVolumeDisk(const qvtest::MadeImage& first, std::int64_t firstSectors,
                                        const qvtest::MadeImage& second) {
    std::vector<std::uint8_t> disk(static_cast<std::size_t>(kExFatStart + firstSectors) * 512, 0);
    const std::vector<std::uint8_t> one = qvtest::ReadFileBytes(first.path);
    std::copy_n(one.begin(), firstSectors * 512, disk.begin() + kExFatStart * 512);
    const std::vector<std::uint8_t> two = qvtest::ReadFileBytes(second.path);
    disk.insert(disk.end(), two.begin(), two.end());
    disk.resize(disk.size() + 2048 * 512, 0);
    return disk;
}

TEST(NeighbourPartitionsDeep, AnOverlongNtfsOrFatClaimIsShortenedBeforeTheVolumeBehindIt) {
    const struct {
        const char* what;
        const qvtest::MadeImage& first;
        std::int64_t firstSectors;  // its partition, shorter than the volume claims
        const qvtest::MadeImage& second;
        Contents files;
    } cases[] = {
        {"NTFS of 48 MiB in 40 MiB, then FAT32", NtfsBigVolume(), 40 * 2048, Fat32Volume(40 << 20),
         [] { Contents c = NtfsBigFiles(); c.merge(Fat32Files()); return c; }()},
        {"FAT32 of 96 MiB in 48 MiB, then NTFS", Fat32Volume(96 << 20), 48 * 2048, NtfsVolume(),
         [] { Contents c = Fat32Files(); c.merge(NtfsFiles()); return c; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.first.Ok()) GTEST_SKIP() << c.first.skipReason;
        if (!c.second.Ok()) GTEST_SKIP() << c.second.skipReason;
        qvtest::TempDir dir;
        qvtest::WriteFileBytes(dir.path() / "disk.img", TwoVolumeDisk(c.first, c.firstSectors, c.second));
        const fs::path out = dir.path() / "out";
        const qvtest::ToolRun run =
            qvtest::RunTool({QVSCAN_PATH, "deep", (dir.path() / "disk.img").string(), "--recover", out.string()});
        ASSERT_TRUE(run.Ok()) << run.Describe();
        // The first ends where the second starts.
        EXPECT_NE(run.out.find("# partition 2048 " + std::to_string(c.firstSectors) + " "), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("# partition " + std::to_string(kExFatStart + c.firstSectors) + " "), std::string::npos)
            << run.out;
        Contents found;
        if (fs::exists(out))
            for (const auto& e : fs::recursive_directory_iterator(out))
                if (e.is_regular_file()) found[e.path().filename().string()] = qvtest::ReadFileBytes(e.path());
        for (const auto& [name, content] : c.files) {
            EXPECT_TRUE(found.count(name)) << name << " recovered; " << run.out;
            if (found.count(name)) {
                EXPECT_EQ(found[name], content) << name;
            }
        }
    }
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
