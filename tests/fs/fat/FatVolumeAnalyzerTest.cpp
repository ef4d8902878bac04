// The FAT and exFAT volume analysers on volumes that mkfs.fat and mkfs.exfat
// make (blkid as the oracle) and on roots changed byte by byte.
#include "fs/fat/CFATDBR.h"
#include "fs/fat/ExFatVolumeAnalyzer.h"
#include "fs/fat/FatVolumeAnalyzer.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/volumes/VolumeAnalyzerList.h"
#include "tests/storage/partitions/BlkidOracle.h"
#include "tests/storage/partitions/FileStorageDevice.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "fs/fat/FatFileSystems.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kOffset = 63;  // volumes sit at this sector of their test disk

// Tests that only read a volume pass the shared file from Make to AtOffset, while tests that patch
// bytes first take a Copy into the scratch directory. Make and Copy both report failure as an
// empty path, so a test checks for that before it opens a device. gtest builds a new fixture
// object for each test, so scratch files are not shared between tests.
class FatAnalyzers : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test of the fixture, so within one process the registration is
        // repeated and has to tolerate that.
        RegisterFatFileSystems();
    }

    // The shared volume file a tool made (read it, never change it); empty
    // when the tool is missing or fails.
    static fs::path Make(std::uint64_t sectors, const std::vector<std::string>& command) {
        return qvtest::Volume({sectors * 512, command}).path;
    }

    // A private copy of a made volume, for a test that changes it.
    fs::path Copy(const fs::path& volume, const std::string& name) const {
        const fs::path copy = m_scratch.path() / name;
        // An empty path stands both for a volume that was never made and for a copy that failed,
        // so callers need only one check.
        return !volume.empty() && qvtest::CopyImage(volume, copy) ? copy : fs::path();
    }

    // The volume seen as a partition starting at sector kOffset of a disk.
    static fixture::FileStorageDevice AtOffset(const fs::path& volume) { return fixture::FileStorageDevice(volume, 512, kOffset); }

    static std::vector<std::uint8_t> BootSector(const fs::path& volume) {
        std::vector<std::uint8_t> sector(512);
        // This reads the start of the image file itself, without kOffset, because the file holds
        // the volume alone. If the read fails the sector stays all zeros, and the type assertions
        // in the callers then stop the test.
        std::ifstream(volume, std::ios::binary).read(reinterpret_cast<char*>(sector.data()), 512);
        return sector;
    }

    qvtest::TempDir m_scratch;
};

// blkid's answer for each image is the expected value, so the type and label are compared with an
// independent reader instead of with the mkfs arguments. Only the size is checked against the case
// table.
TEST_F(FatAnalyzers, VolumesMadeByTheTools) {
    struct Case {
        const char* name;
        std::uint64_t sectors;
        std::vector<std::string> command;
    };
    // The cases without a label expect an empty string, and "exfat-utf" has characters of two and
    // three UTF-8 bytes. For "fat32", one sector per cluster keeps 80000 sectors well above the
    // 65525 clusters that FAT32 needs.
    const std::vector<Case> cases = {
        {"fat12", 4096, {"mkfs.fat", "-F", "12", "-n", "SMALL12"}},
        {"fat16", 40960, {"mkfs.fat", "-F", "16", "-s", "4", "-n", "DATA 16"}},
        {"fat32", 80000, {"mkfs.fat", "-F", "32", "-s", "1", "-n", "BIG32"}},
        {"nolabel", 80000, {"mkfs.fat", "-F", "32"}},
        {"exfat", 40960, {"mkfs.exfat", "-L", "Ex Label"}},
        {"exfat-utf", 40960, {"mkfs.exfat", "-L", "Grüße €"}},
        {"exfat-none", 40960, {"mkfs.exfat"}},
    };
    if (qvtest::FindTool("blkid").empty()) GTEST_SKIP() << "blkid is not installed";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path volume = Make(c.sectors, c.command);
        // GTEST_SKIP returns from the whole test, not just from this round of the loop. The exFAT
        // cases come last, so without mkfs.exfat the FAT ones have already been checked.
        if (volume.empty()) GTEST_SKIP() << c.command[0] << " is not installed or failed";
        const auto keys = fixture::Blkid(volume);
        ASSERT_TRUE(keys.has_value());
        FileSystemTypeCode type = FsType::kUnknown;
        // The exFAT type is told by ID_FS_TYPE, the three FAT widths by ID_FS_VERSION. A missing
        // key makes at() throw, which gtest reports as a failure.
        if (keys->at("ID_FS_TYPE") == "exfat")
            type = FsType::kExFat;
        else if (keys->at("ID_FS_VERSION") == "FAT12")
            type = FsType::kFat12;
        else if (keys->at("ID_FS_VERSION") == "FAT16")
            type = FsType::kFat16;
        else if (keys->at("ID_FS_VERSION") == "FAT32")
            type = FsType::kFat32;
        const std::string label = keys->count("ID_FS_LABEL_ENC") ? fixture::DecodeBlkidText(keys->at("ID_FS_LABEL_ENC")) : "";

        // The list is given the address of disk, so disk is declared first and outlives it.
        auto disk = AtOffset(volume);
        VolumeAnalyzerList list(&disk, kOffset);
        // The exFAT analyser exists only for exFAT volumes.
        EXPECT_EQ(list.size(), type == FsType::kExFat ? 2u : 1u);
        IVolume* found = list.FindRecognized();
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetFileSystemType(), type);
        EXPECT_EQ(found->GetTotalSectors(), static_cast<std::int64_t>(c.sectors));  // the tools fill the file
        EXPECT_EQ(found->GetLabelText(), label);
    }
}

// FindRecognized must return a usable volume even when nothing is recognised: type unknown, zero
// sectors and an empty label, not a null pointer.
TEST_F(FatAnalyzers, UnformattedPartitionIsTheLastAnalyserUnrecognised) {
    CMemoryStorageDevice disk(std::vector<std::uint8_t>(64 * 512, 0));
    VolumeAnalyzerList list(&disk, 8);
    ASSERT_EQ(list.size(), 1u);  // no exFAT analyser
    EXPECT_EQ(list.FindRecognized()->GetFileSystemType(), FsType::kUnknown);
    EXPECT_EQ(list.FindRecognized()->GetTotalSectors(), 0);
    EXPECT_EQ(list.FindRecognized()->GetLabelText(), "");
    CMemoryStorageDevice shortDisk(std::vector<std::uint8_t>(2 * 512, 0));
    EXPECT_FALSE(RecognizeVolume(&shortDisk, 0).has_value());  // the four-sector read fails
}

// Directory entries written into a root: 11 name bytes and an attribute.
void PutEntry(std::uint8_t* at, const char (&name)[12], std::uint8_t attr) {
    std::memset(at, 0, 32);
    // The array type of name accepts only literals of exactly 11 characters plus the terminator,
    // so a wrongly padded name does not compile. The terminator is not copied, since byte 11
    // belongs to the attribute.
    std::memcpy(at, name, 11);
    at[11] = attr;
}

TEST_F(FatAnalyzers, Fat16RootLabelAfterADeletedOne) {
    const fs::path volume = Copy(Make(40960, {"mkfs.fat", "-F", "16"}), "fat16.img");
    if (volume.empty()) GTEST_SKIP() << "mkfs.fat is not installed";
    const auto boot = BootSector(volume);
    const CFATDBR dbr(boot);
    ASSERT_EQ(dbr.GetFATType(), kFat16);
    // On FAT16 the root directory follows the reserved sectors and all FAT copies. With 4 reserved
    // sectors and two FATs of 40 sectors, for example, it starts at (4 + 80) * 512 = 43008 bytes.
    const std::size_t root =
        (dbr.GetReservedSectorCount() + std::size_t{dbr.GetNumberOfFATs()} * dbr.GetSectorsPerFAT()) * 512;
    std::uint8_t entries[96];
    // A first byte of 0xE5 marks a deleted entry and attribute 0x08 a volume label. The expected
    // "DATA" shows that the deleted label is passed over and that the first live one wins over
    // "OTHER".
    PutEntry(entries, "\xE5" "LD        ", 0x08);
    PutEntry(entries + 32, "DATA       ", 0x08);
    PutEntry(entries + 64, "OTHER      ", 0x08);
    fixture::PatchFile(volume, root, entries, sizeof entries);
    auto disk = AtOffset(volume);
    CFatVolumeAnalyze analyzer(&disk, kOffset);
    EXPECT_EQ(analyzer.GetFileSystemType(), FsType::kFat16);
    EXPECT_EQ(analyzer.GetLabelText(), "DATA");

    // An entry that is not valid before the label ends the search.
    PutEntry(entries + 32, "BAD?NAME   ", 0x20);
    // A question mark is not allowed in a short name. "OTHER" is still in the third entry, so an
    // empty result proves that the search stopped and did not skip the bad entry.
    fixture::PatchFile(volume, root, entries, sizeof entries);
    auto disk2 = AtOffset(volume);
    EXPECT_EQ(CFatVolumeAnalyze(&disk2, kOffset).GetLabelText(), "");

    // The label field: GetVolumeLabel copies exactly min(size, 100) bytes.
    char out[120];
    // The 0x5A filler shows which bytes a call wrote. The buffer is longer than 100 bytes so that
    // the cap can be seen when the full size of 120 is passed.
    std::memset(out, 0x5A, sizeof out);
    analyzer.GetVolumeLabel(out, 50);
    // The first analyser must still answer "DATA" although that entry has been overwritten in the
    // file, so its label has to come from before the second patch.
    EXPECT_EQ(std::string(out), "DATA");
    EXPECT_EQ(out[49], 0);
    EXPECT_EQ(out[50], 0x5A);
    std::memset(out, 0x5A, sizeof out);
    analyzer.GetVolumeLabel(out, sizeof out);
    EXPECT_EQ(out[99], 0);
    EXPECT_EQ(out[100], 0x5A);
}

TEST_F(FatAnalyzers, Fat32RootChain) {
    const fs::path base = Make(80000, {"mkfs.fat", "-F", "32", "-s", "1"});
    if (base.empty()) GTEST_SKIP() << "mkfs.fat is not installed";
    const auto boot = BootSector(base);
    const CFATDBR dbr(boot);
    ASSERT_EQ(dbr.GetFATType(), kFat32);
    const std::size_t fat = dbr.GetReservedSectorCount() * std::size_t{512};
    const std::size_t data = fat + std::size_t{dbr.GetNumberOfFATs()} * dbr.GetSectorsPerFAT() * 512;
    const std::uint32_t rootCluster = dbr.GetRootCluster();
    // Cluster numbers start at 2, and "-s 1" makes a cluster one 512-byte sector. Cluster 12
    // therefore lies 10 * 512 = 5120 bytes into the data area.
    const auto clusterAt = [&](std::uint32_t c) { return data + std::size_t{c - 2} * 512; };
    const auto setFat = [&](const fs::path& v, std::uint32_t c, std::uint32_t next) {
        // A FAT32 entry takes four bytes, so the one for cluster 12 is at fat + 48. Only the first
        // FAT copy is changed.
        fixture::PatchFile(v, fat + 4 * c, &next, 4);
    };
    const auto putLabel = [&](const fs::path& v, std::uint32_t c, const char (&name)[12]) {
        std::uint8_t entry[32];
        PutEntry(entry, name, 0x08);
        fixture::PatchFile(v, clusterAt(c), entry, 32);
    };
    // Fills a cluster with valid file entries: no label, no end.
    const auto fillFiles = [&](const fs::path& v, std::uint32_t c) {
        std::uint8_t entries[512];
        // 16 entries of 32 bytes fill the 512-byte cluster exactly, so the search can go on only
        // by following the FAT to the next cluster.
        for (int i = 0; i < 16; ++i) PutEntry(entries + 32 * i, "FILE    TXT", 0x20);
        fixture::PatchFile(v, clusterAt(c), entries, sizeof entries);
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> build;
        std::string label;
    };
    // With a root cluster of 2 these are clusters 12 and 22, which a freshly formatted volume does
    // not use yet.
    const std::uint32_t x = rootCluster + 10, y = rootCluster + 20;
    const std::vector<Case> cases = {
        {"the label in the second cluster of the chain",
         [&](auto& v) {
             fillFiles(v, rootCluster);
             setFat(v, rootCluster, x);
             putLabel(v, x, "SECOND     ");
         },
         "SECOND"},
        {"a chain that loops back ends at the repeated cluster",
         [&](auto& v) {
             fillFiles(v, rootCluster);
             fillFiles(v, x);
             setFat(v, rootCluster, x);
             setFat(v, x, rootCluster);
             // No chain leads to y, so its label must not be reported. A walk that did not notice
             // the repeated cluster would go round between the root cluster and x without end.
             putLabel(v, y, "UNREACHED  ");
         },
         ""},
        {"a cluster number past the valid range ends the chain",
         [&](auto& v) {
             fillFiles(v, rootCluster);
             // 0x0FFFFFF0 lies below the end-of-chain marks, which start at 0x0FFFFFF8, yet far
             // beyond the clusters of this small volume. The walk has to stop on the range check.
             setFat(v, rootCluster, 0x0FFFFFF0);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path volume = m_scratch.path() / "case.img";
        // The same file name serves each case, so a new copy of the base volume removes the
        // previous case's changes.
        ASSERT_TRUE(qvtest::CopyImage(base, volume));
        c.build(volume);
        auto disk = AtOffset(volume);
        CFatVolumeAnalyze analyzer(&disk, kOffset);
        EXPECT_EQ(analyzer.GetFileSystemType(), FsType::kFat32);
        EXPECT_EQ(analyzer.GetLabelText(), c.label);
    }
}

TEST_F(FatAnalyzers, ExFatLabelNeedsRoomForItsTerminator) {
    const fs::path volume = Make(40960, {"mkfs.exfat", "-L", "ELEVENCHARS"});
    if (volume.empty()) GTEST_SKIP() << "mkfs.exfat is not installed";
    auto disk = AtOffset(volume);
    const auto analyzer = CExFatVolumeAnalyer::Create(&disk, kOffset);
    ASSERT_NE(analyzer, nullptr);
    // For the 11-character label, sizes 11 and 12 must leave the buffer untouched, and 13 is the
    // first size that gives the text.
    for (std::size_t size : {std::size_t{11}, std::size_t{12}, std::size_t{13}}) {
        char out[16];
        std::memset(out, 0x5A, sizeof out);
        analyzer->GetVolumeLabel(out, size);
        if (size <= 12)
            EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x5A) << size;
        else
            EXPECT_EQ(std::string(out), "ELEVENCHARS");
    }
    // A label in a script of three-byte characters is cut to fit, never mid-character.
    const fs::path wide = Make(40960, {"mkfs.exfat", "-L", "€€€€€€"});
    if (wide.empty()) GTEST_SKIP() << "mkfs.exfat refused the label";
    auto wideDisk = AtOffset(wide);
    char out[12];
    std::memset(out, 0x5A, sizeof out);
    // Each euro sign takes three bytes, so two of them and the terminator use 7 of the 8 bytes. A
    // third would need 10, and out[7] keeps its filler.
    CExFatVolumeAnalyer::Create(&wideDisk, kOffset)->GetVolumeLabel(out, 8);
    EXPECT_EQ(std::string(out), "€€");
    EXPECT_EQ(static_cast<unsigned char>(out[7]), 0x5A);

    // Not exFAT: no analyser at all.
    CMemoryStorageDevice zeros(std::vector<std::uint8_t>(8192, 0));
    EXPECT_EQ(CExFatVolumeAnalyer::Create(&zeros, 0), nullptr);
    EXPECT_EQ(CExFatVolumeAnalyer::Create(nullptr, 0), nullptr);
}

// Public images with blkid's expected results: type and label agree.
TEST_F(FatAnalyzers, PublicImagesAgreeWithBlkidsExpectedLabels) {
    const fs::path dir = qvtest::SharedFixtures() / "util-linux-blkid";
    if (!fs::exists(dir / "images-fs")) GTEST_SKIP() << "shared fixtures not found at " << dir;
    // Labels written by different tools and systems, removed and rewritten.
    for (const std::string stem : {"fat", "small-fat32", "exfat", "fat32_xp_label1", "fat32_mkdosfs_label1_xp_erase"}) {
        SCOPED_TRACE(stem);
        const fs::path source = dir / "images-fs" / (stem + ".img.xz");
        std::ifstream expected(dir / "expected" / ("low-probe-" + stem));
        std::map<std::string, std::string> keys;
        for (std::string line; std::getline(expected, line);)
            if (auto eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
        const auto image = qvtest::UnpackFixture(source, m_scratch.path());
        ASSERT_FALSE(image.empty());
        // These images are bare volumes, so the device has no offset and recognition starts at
        // sector 0.
        fixture::FileStorageDevice disk(image);
        const auto volume = RecognizeVolume(&disk, 0);
        ASSERT_TRUE(volume.has_value());
        // Only exFAT or not is compared here; the FAT width is left unchecked.
        EXPECT_EQ(volume->fileSystemType == FsType::kExFat, keys["ID_FS_TYPE"] == "exfat");
        // blkid falls back to the boot sector's label when the root has none;
        // the partition list shows the root's label only.
        const std::string label = keys.count("ID_FS_LABEL_ENC") ? fixture::DecodeBlkidText(keys["ID_FS_LABEL_ENC"]) : "";
        const std::string bootLabel =
            keys.count("ID_FS_LABEL_FATBOOT_ENC") ? fixture::DecodeBlkidText(keys["ID_FS_LABEL_FATBOOT_ENC"]) : "";
        // FAT short names are in a code page the program does not know.
        std::string ascii = label;
        // Each byte from 0x80 up in the expected label becomes one underscore, as in the label the
        // program shows. exFAT labels are Unicode and are compared unchanged.
        if (volume->fileSystemType != FsType::kExFat)
            for (char& ch : ascii)
                if (static_cast<unsigned char>(ch) >= 0x80) ch = '_';
        // The comparison is left out only where the program shows no label and blkid's non-empty
        // one equals the boot sector's. If both are empty, it still runs.
        if (!(volume->label.empty() && label == bootLabel && !label.empty())) {
            EXPECT_EQ(volume->label, ascii);
        }
        // Removing each image here keeps the unpacked files from piling up in the scratch
        // directory during the loop.
        fs::remove(image);
    }
}

// A camera's FAT16 volume whose type text is "FAT16" padded with NULs, not
// spaces: recognised with the size blkid gives it.
TEST_F(FatAnalyzers, PublicFat16WithNulPaddedTypeText) {
    const fs::path dir = qvtest::SharedFixtures() / "util-linux-blkid";
    const fs::path source = dir / "images-fs" / "fat16_noheads.img.xz";
    if (!fs::exists(source)) GTEST_SKIP() << "shared fixtures not found at " << dir;
    std::ifstream expected(dir / "expected" / "low-probe-fat16_noheads");
    std::map<std::string, std::string> keys;
    for (std::string line; std::getline(expected, line);)
        if (auto eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    // A missing key reads as an empty string, so this also stops the test when the expectation
    // file could not be read.
    ASSERT_EQ(keys["ID_FS_VERSION"], "FAT16");
    const auto image = qvtest::UnpackFixture(source, m_scratch.path());
    ASSERT_FALSE(image.empty());
    fixture::FileStorageDevice disk(image);
    const auto volume = RecognizeVolume(&disk, 0);
    ASSERT_TRUE(volume.has_value());
    EXPECT_EQ(volume->fileSystemType, FsType::kFat16);
    // ID_FS_FSSIZE is in bytes, so the sector count is multiplied by 512 before the comparison.
    EXPECT_EQ(volume->totalSectors * 512, std::stoll(keys["ID_FS_FSSIZE"]));
    fs::remove(image);
}

}  // namespace
