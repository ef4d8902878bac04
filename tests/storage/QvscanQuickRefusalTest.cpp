// `qvscan quick` on volumes it cannot read and on a partitioned disk: every
// refusal says in words what is wrong and that the deep scan can still find
// the files, never a bare end code; a disk with a partition table has each
// of its partitions scanned, each volume once however often its table names it.
#include "tests/support/ImageMaker.h"
#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifdef QVSCAN_PATH

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

unsigned Le16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t Le32(const Bytes& b, std::size_t at) { return Le16(b, at) | (std::uint32_t{Le16(b, at + 2)} << 16); }
std::uint64_t Le64(const Bytes& b, std::size_t at) { return Le32(b, at) | (std::uint64_t{Le32(b, at + 4)} << 32); }

void PutLe(Bytes& b, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The sectors of the FAT copies of a FAT12/16 volume: [first, end).
std::pair<std::size_t, std::size_t> FatCopies(const Bytes& volume) {
    const std::size_t first = Le16(volume, 14), end = first + volume[16] * Le16(volume, 22);
    return {first, end};
}

void FillFats(Bytes& v, std::uint8_t value) {
    const auto [first, end] = FatCopies(v);
    std::fill(v.begin() + first * 512, v.begin() + end * 512, value);
}

// Every 16-bit entry of both copies names its own cluster.
void SelfPointingFats(Bytes& v) {
    const auto [first, end] = FatCopies(v);
    const std::size_t copyBytes = (end - first) / v[16] * 512;
    for (std::size_t at = first * 512; at < end * 512; at += 2) PutLe(v, at, ((at - first * 512) % copyBytes) / 2, 2);
}

void CutAtFats(Bytes& v) { v.resize(FatCopies(v).first * 512); }

// A disk of 8 MiB whose MBR names one NTFS partition of one sector, its last,
// which holds the volume's boot sector.
void PartitionAtTheLastSector(Bytes& v) {
    constexpr std::size_t kSectors = 16384;
    Bytes disk(kSectors * 512, 0);
    disk[446 + 4] = 0x07;
    PutLe(disk, 446 + 8, kSectors - 1, 4);
    PutLe(disk, 446 + 12, 1, 4);
    disk[510] = 0x55;
    disk[511] = 0xAA;
    std::copy(v.begin(), v.begin() + 512, disk.end() - 512);
    v = std::move(disk);
}

const qvtest::MadeImage& FatVolume() { return qvtest::Volume({16u << 20, {"mkfs.fat", "-F", "16", "-n", "CARD"}}); }
const qvtest::MadeImage& NtfsVolume() {
    return qvtest::Volume({16u << 20, {"mkntfs", "-F", "-Q", "-q", "-s", "512", "-L", "Disk"}});
}

// A FAT16 volume of 16 MiB labelled `label` whose file `name` (8.3, in the
// root) held `content` and was deleted.
qvtest::VolumeRecipe DeletedFileVolume(const std::string& label, const std::string& name, const Bytes& content) {
    qvtest::VolumeRecipe fat{16u << 20, {"mkfs.fat", "-F", "16", "-n", label}};
    fat.fillName = "fat16 with " + name + " of " + std::to_string(content.size()) + " bytes deleted";
    fat.fill = [name, content](const fs::path& image, const fs::path& work) -> std::string {
        qvtest::WriteFileBytes(work / "f", content);
        return qvtest::RunTool({"mcopy", "-i", image.string(), (work / "f").string(), "::/" + name}).Ok() &&
                       qvtest::RunTool({"mdel", "-i", image.string(), "::/" + name}).Ok()
                   ? std::string()
                   : "mtools failed";
    };
    return fat;
}

TEST(QvscanQuickRefusal, EveryRefusalSaysWhatIsWrongAndPointsToTheDeepScan) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mkntfs");
    struct Case {
        const char* what;
        std::function<const qvtest::MadeImage&()> volume;
        std::function<void(Bytes&)> damage;
        const char* words;
    } cases[] = {
        {"FAT copies all zeros", FatVolume, [](Bytes& v) { FillFats(v, 0); },
         "both copies of the file allocation table are unusable"},
        {"FAT copies all ones", FatVolume, [](Bytes& v) { FillFats(v, 0xFF); },
         "both copies of the file allocation table are unusable"},
        {"FAT copies pointing at themselves", FatVolume, SelfPointingFats,
         "both copies of the file allocation table are unusable"},
        {"image cut where the FATs begin", FatVolume, CutAtFats, "the volume is cut short"},
        {"no FAT boot sector", FatVolume, [](Bytes& v) { std::fill(v.begin(), v.begin() + 512, 0); },
         "no file system a quick scan reads"},
        // Fields the boot sector's own test refuses: no NTFS is recognised.
        {"NTFS sectors per cluster 0", NtfsVolume, [](Bytes& v) { v[0x0D] = 0; }, "no file system a quick scan reads"},
        {"NTFS sectors per cluster 3", NtfsVolume, [](Bytes& v) { v[0x0D] = 3; }, "no file system a quick scan reads"},
        {"NTFS bytes per sector 1000", NtfsVolume, [](Bytes& v) { PutLe(v, 0x0B, 1000, 2); },
         "no file system a quick scan reads"},
        // Records of 2^32 bytes, and of 64 clusters: none can be read.
        {"NTFS clusters per record -32", NtfsVolume, [](Bytes& v) { v[0x40] = 0xE0; }, "the NTFS boot sector is damaged"},
        {"NTFS clusters per record 64", NtfsVolume, [](Bytes& v) { v[0x40] = 64; }, "the NTFS boot sector is damaged"},
        // Sectors of 4096 bytes and records of 2^9 bytes: a record smaller
        // than the part every record holds.
        {"NTFS records of 512 bytes, 4096-byte sectors", NtfsVolume,
         [](Bytes& v) {
             PutLe(v, 0x0B, 4096, 2);
             v[0x0D] = 2;
             v[0x40] = 0xF7;
         },
         "the NTFS boot sector is damaged"},
        {"NTFS master file table past the end", NtfsVolume,
         [](Bytes& v) {
             PutLe(v, 0x30, 1u << 30, 8);
             PutLe(v, 0x38, 1u << 30, 8);
         },
         "the NTFS master file table cannot be found or read"},
        // A disk whose one partition starts at its last sector, a copy of
        // the volume's boot sector: the partition is scanned and refused.
        {"a partition at the disk's last sector", NtfsVolume, PartitionAtTheLastSector,
         "the NTFS master file table cannot be found or read"},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qvtest::MadeImage& made = c.volume();
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        Bytes bytes = qvtest::ReadFileBytes(made.path);
        c.damage(bytes);
        const fs::path image = dir.path() / "damaged.img";
        ASSERT_TRUE(qvtest::WriteFileBytes(image, bytes));
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", image.string()});
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("try the deep scan (qvscan deep " + image.string()), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("search ended with code"), std::string::npos) << run.err;
    }
}

TEST(QvscanQuickRefusal, APartitionedDiskHasEachPartitionScanned) {
    QV_SKIP_WITHOUT_TOOLS("sfdisk", "mkfs.fat", "mkntfs", "mcopy", "mdel", "ntfscp");
    const std::string fatText = "on the first partition\n", ntfsText = "on the second partition\n";
    qvtest::DiskRecipe recipe;
    recipe.bytes = 40u << 20;
    recipe.script = "label: dos\nstart=2048, size=32768, type=6\nstart=36864, size=32768, type=7\n";
    const qvtest::VolumeRecipe fat = DeletedFileVolume("FIRST", "FIRST.TXT", Bytes(fatText.begin(), fatText.end()));
    qvtest::VolumeRecipe ntfs{16u << 20, {"mkntfs", "-F", "-Q", "-q", "-s", "512", "-L", "Second"}};
    ntfs.fillName = "ntfs with second.txt";
    ntfs.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        qvtest::WriteFileBytes(work / "s", Bytes(ntfsText.begin(), ntfsText.end()));
        return qvtest::RunTool({"ntfscp", "-f", image.string(), (work / "s").string(), "second.txt"}).Ok()
                   ? std::string()
                   : "ntfscp failed";
    };
    recipe.volumes = {fat, ntfs};
    const qvtest::MadeImage& made = qvtest::Disk(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;

    qvtest::TempDir dir;
    const fs::path out = dir.path() / "out";
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", made.path.string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    EXPECT_NE(run.out.find("# 2 partitions"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("# partition 0: file-system type 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("# partition 1: file-system type 3"), std::string::npos) << run.out;
    // The deleted file of the first (its name's first character lost) and
    // the file of the second, each written in a folder of its partition.
    const std::vector<qvtest::ListingRow> rows = qvtest::ListingRows(run.out);
    const auto first = std::find_if(rows.begin(), rows.end(), [](const qvtest::ListingRow& r) { return r.path.ends_with("IRST.TXT"); });
    ASSERT_NE(first, rows.end()) << run.out;
    EXPECT_EQ(first->state.substr(0, 7), "deleted") << run.out;
    EXPECT_NE(std::find_if(rows.begin(), rows.end(), [](const qvtest::ListingRow& r) { return r.path == "second.txt"; }), rows.end())
        << run.out;
    EXPECT_EQ(qvtest::ReadFileBytes(out / "partition0" / first->path), Bytes(fatText.begin(), fatText.end()));
    EXPECT_EQ(qvtest::ReadFileBytes(out / "partition1" / "second.txt"), Bytes(ntfsText.begin(), ntfsText.end()));
}

// A run of qvscan that cannot do what it was asked says why and what to try:
// a partition the table does not name leads to the deep scan of the whole
// disk, a file that could not be written gives the system's reason.
TEST(QvscanQuickRefusal, EveryFailureSaysWhyAndWhatToTryNext) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mdel", "sh");
    const Bytes content(20000, 'q');
    const qvtest::VolumeRecipe recipe = DeletedFileVolume("REASONS", "GONE.BIN", content);
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    qvtest::TempDir dir;
    const fs::path small = dir.path() / "small.img", aFile = dir.path() / "a-file";
    ASSERT_TRUE(qvtest::WriteFileBytes(small, Bytes(512u << 10, 0)));
    ASSERT_TRUE(qvtest::WriteFileBytes(aFile, Bytes(1, 0)));
    const std::string volume = made.path.string(), qvscan = QVSCAN_PATH;
    struct Case {
        const char* what;
        std::vector<std::string> command;
        std::vector<std::string> words;  // all of them on the error output
    } cases[] = {
        {"a partition of an image without a table", {qvscan, "quick", small.string(), "--partition", "0"},
         {"has no partition 0", "try the deep scan of the whole disk (qvscan deep " + small.string() + ")"}},
        {"a partition past a volume's one", {qvscan, "deep", volume, "--partition", "3"},
         {"has no partition 3", "(qvscan deep " + volume + ")"}},
        {"a target folder below a file", {qvscan, "quick", volume, "--recover", (aFile / "out").string()},
         {"not written: ", ": Not a directory"}},
        // A file size limit of 512 bytes: the write past it fails.
        {"a write the system refuses",
         {"sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", qvscan, "quick", volume, "--recover",
          (dir.path() / "limited").string()},
         {"recovery failed: ", ": File too large"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qvtest::ToolRun run = qvtest::RunTool(c.command);
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        for (const std::string& w : c.words) EXPECT_NE(run.err.find(w), std::string::npos) << w << "\n" << run.err;
    }
}

// A GPT's header and entry array checksums, after its entries were changed.
void ResealGpt(Bytes& disk) {
    constexpr std::size_t kHeader = 512;
    const std::size_t entries = static_cast<std::size_t>(Le64(disk, kHeader + 72)) * 512;
    const std::size_t count = Le32(disk, kHeader + 80), size = Le32(disk, kHeader + 84);
    PutLe(disk, kHeader + 88, crc32(0, disk.data() + entries, static_cast<uInt>(count * size)), 4);
    const std::size_t headerSize = Le32(disk, kHeader + 12);
    PutLe(disk, kHeader + 16, 0, 4);
    PutLe(disk, kHeader + 16, crc32(0, disk.data() + kHeader, static_cast<uInt>(headerSize)), 4);
}

// Every entry of the table a copy of its first: 4 in an MBR, all 128 of a GPT.
void RepeatFirstMbrEntry(Bytes& disk) {
    for (std::size_t i = 1; i < 4; ++i) std::copy_n(disk.begin() + 446, 16, disk.begin() + 446 + 16 * i);
}
void RepeatFirstGptEntry(Bytes& disk) {
    const std::size_t entries = static_cast<std::size_t>(Le64(disk, 512 + 72)) * 512;
    const std::size_t count = Le32(disk, 512 + 80), size = Le32(disk, 512 + 84);
    for (std::size_t i = 1; i < count; ++i) std::copy_n(disk.begin() + entries, size, disk.begin() + entries + i * size);
    ResealGpt(disk);
}
// A third MBR entry at the first one's start, half as long.
void ShorterEntryAtTheSameStart(Bytes& disk) {
    std::copy_n(disk.begin() + 446, 16, disk.begin() + 446 + 32);
    PutLe(disk, 446 + 32 + 12, Le32(disk, 446 + 12) / 2, 4);
}

// The bytes of every file under `dir`, added up, and how many hold `content`.
std::pair<std::uintmax_t, int> WrittenFiles(const fs::path& dir, const Bytes& content) {
    std::uintmax_t bytes = 0;
    int copies = 0;
    if (fs::is_directory(dir))
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) {
                bytes += e.file_size();
                if (qvtest::ReadFileBytes(e.path()) == content) ++copies;
            }
    return {bytes, copies};
}

TEST(QvscanQuickRefusal, ATableThatNamesOneVolumeManyTimesHasItScannedOnce) {
    QV_SKIP_WITHOUT_TOOLS("sfdisk", "sgdisk", "mkfs.fat", "mcopy", "mdel");
    Bytes content(3u << 20);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>('a' + (i * 7 + i / 512) % 26);
    const qvtest::VolumeRecipe fat = DeletedFileVolume("ONCE", "ONCE.BIN", content);
    const auto disk = [&](bool gpt, const std::string& script) -> const qvtest::MadeImage& {
        return qvtest::Disk({40u << 20, gpt, script, {fat, fat}});
    };
    const std::string mbr = "label: dos\nstart=2048, size=32768, type=6\nstart=36864, size=32768, type=6\n";
    struct Case {
        const char* what;
        bool gpt;
        std::string script;
        std::function<void(Bytes&)> change;
        int copies;       // of the file written: one per distinct volume
        int exitStatus;
    } cases[] = {
        {"MBR, its first entry in all four", false, mbr, RepeatFirstMbrEntry, 1, 0},
        {"GPT, its first entry in all 128", true, "-n 1:2048:+16M -t 1:0700 -n 2:36864:+16M -t 2:0700",
         RepeatFirstGptEntry, 1, 0},
        {"MBR, a shorter entry at the first one's start", false, mbr, ShorterEntryAtTheSameStart, 2, 0},
        // Logical partitions inside an extended one are volumes of their own.
        {"two logical partitions", false,
         "label: dos\nstart=2048, size=69632, type=5\nstart=4096, size=32768, type=6\nstart=38912, size=32768, type=6\n",
         [](Bytes&) {}, 2, 0},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qvtest::MadeImage& made = disk(c.gpt, c.script);
        ASSERT_TRUE(made.Ok()) << made.skipReason;
        Bytes bytes = qvtest::ReadFileBytes(made.path);
        c.change(bytes);
        const fs::path image = dir.path() / "table.img", out = dir.path() / "out";
        fs::remove_all(out);
        ASSERT_TRUE(qvtest::WriteFileBytes(image, bytes));
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "quick", image.string(), "--recover", out.string()});
        EXPECT_EQ(run.exitCode, c.exitStatus) << run.Describe();
        const auto [written, copies] = WrittenFiles(out, content);
        EXPECT_EQ(copies, c.copies) << run.out;
        EXPECT_LE(written, bytes.size()) << run.out;
    }
}

}  // namespace

#endif
