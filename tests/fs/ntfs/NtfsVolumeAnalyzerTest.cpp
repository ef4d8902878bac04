// The NTFS volume analyser on volumes mkntfs makes (blkid as the oracle for
// the label; the backup boot sector mkntfs writes at the claimed end as the
// oracle for the size) and on public images.
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsVolumeAnalyzer.h"
#include "storage/partitions/PartitionTable.h"
#include "storage/volumes/VolumeAnalyzerList.h"
#include "tests/storage/partitions/BlkidOracle.h"
#include "tests/storage/partitions/FileStorageDevice.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "fs/ntfs/NtfsFileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class NtfsAnalyzer : public ::testing::Test {
protected:
    void SetUp() override { RegisterNtfsFileSystem(); }

    // The volume's recipe: mkntfs on a file of `sectors`.
    static qvtest::VolumeRecipe Recipe(std::uint64_t sectors, const std::string& label) {
        return {sectors * 512, {"mkntfs", "-F", "-Q", "-q", "-s", "512", "-L", label}};
    }
    // The shared volume file (read it, never change it); empty when mkntfs
    // is missing or fails.
    static fs::path Make(std::uint64_t sectors, const std::string& label) { return qvtest::Volume(Recipe(sectors, label)).path; }

    qvtest::TempDir m_scratch;
};

TEST_F(NtfsAnalyzer, VolumesMadeByMkntfs) {
    if (qvtest::FindTool("blkid").empty()) GTEST_SKIP() << "blkid is not installed";
    for (const std::string label : {"Windows", "Données et été", ""}) {
        SCOPED_TRACE(label);
        const fs::path volume = Make(20480, label);
        if (volume.empty()) GTEST_SKIP() << "mkntfs is not installed or failed";
        const auto keys = fixture::Blkid(volume);
        ASSERT_TRUE(keys.has_value());
        ASSERT_EQ(keys->at("ID_FS_TYPE"), "ntfs");
        const std::string expected = keys->count("ID_FS_LABEL_ENC") ? fixture::DecodeBlkidText(keys->at("ID_FS_LABEL_ENC")) : "";

        constexpr std::int64_t kOffset = 2048;
        fixture::FileStorageDevice disk(volume, 512, kOffset);
        VolumeAnalyzerList list(&disk, kOffset);
        ASSERT_EQ(list.size(), 1u);
        IVolume* v = list.FindRecognized();
        EXPECT_EQ(v->GetFileSystemType(), FsType::kNtfs);
        EXPECT_EQ(v->GetLabelText(), expected);
        // mkntfs keeps a copy of the boot sector in the sector after the
        // claimed size: that is where the volume really ends.
        const std::int64_t total = v->GetTotalSectors();
        std::vector<std::uint8_t> backup(512);
        ASSERT_TRUE(disk.ReadSectors(backup.data(), kOffset + total, 1));
        EXPECT_TRUE(IsValidNTFSBootSector(backup));

        // The label field is copied as it stands: exactly min(size, 100) bytes.
        char out[110];
        std::memset(out, 0x5A, sizeof out);
        v->GetVolumeLabel(out, 50);
        EXPECT_EQ(out[50], 0x5A);
        EXPECT_EQ(std::string(out, ::strnlen(out, 50)), expected.substr(0, 50));
        v->GetVolumeLabel(out, sizeof out);
        EXPECT_EQ(out[99], 0);
        EXPECT_EQ(out[100], 0x5A);
    }
}

TEST_F(NtfsAnalyzer, NotNtfsOrUnreadable) {
    const fs::path zeros = m_scratch.path() / "zeros.img";
    std::ofstream(zeros, std::ios::binary).close();
    fs::resize_file(zeros, 64 * 512);
    fixture::FileStorageDevice disk(zeros);
    CNtfsVolumeAnalyze blank(&disk, 0);
    EXPECT_EQ(blank.GetFileSystemType(), FsType::kUnknown);
    EXPECT_EQ(blank.GetTotalSectors(), 0);
    EXPECT_EQ(blank.GetLabelText(), "");
    CNtfsVolumeAnalyze outside(&disk, 64);  // the read fails
    EXPECT_EQ(outside.GetFileSystemType(), FsType::kUnknown);
    EXPECT_EQ(CNtfsVolumeAnalyze(nullptr, 0).GetFileSystemType(), FsType::kUnknown);
}

TEST_F(NtfsAnalyzer, PublicImagesAgreeWithTheirExpectedLabels) {
    const fs::path root = qvtest::SharedFixtures();
    struct Image {
        fs::path file;
        std::string label;  // from the fixture's own documentation of expected results
    };
    std::vector<Image> images;
    std::ifstream expected(root / "util-linux-blkid/expected/low-probe-ntfs");
    for (std::string line; std::getline(expected, line);)
        if (line.rfind("ID_FS_LABEL_ENC=", 0) == 0)
            images.push_back({root / "util-linux-blkid/images-fs/ntfs.img.xz", fixture::DecodeBlkidText(line.substr(16))});
    if (images.empty()) GTEST_SKIP() << "shared fixtures not found at " << root;
    for (const auto& image : images) {
        const auto file = qvtest::UnpackFixture(image.file, m_scratch.path());
        ASSERT_FALSE(file.empty());
        fixture::FileStorageDevice disk(file);
        const auto volume = RecognizeVolume(&disk, 0);
        ASSERT_TRUE(volume.has_value());
        EXPECT_EQ(volume->fileSystemType, FsType::kNtfs);
        EXPECT_EQ(volume->label, image.label);
    }
}

// A GPT disk with an NTFS partition: the table reader takes type, label and
// size from the file system.
TEST_F(NtfsAnalyzer, GptPartitionTakesTheFileSystemsFacts) {
    QV_SKIP_WITHOUT_TOOLS("sgdisk", "mkntfs");
    // The volume is smaller than its partition.
    const qvtest::MadeImage& disk = qvtest::Disk({16ull << 20, true, "-n 1:2048:+10M -t 1:0700", {Recipe(16384, "GptNtfs")}});
    ASSERT_TRUE(disk.Ok()) << disk.skipReason;
    ASSERT_EQ(disk.partitions.size(), 1u);
    ASSERT_EQ(disk.partitions[0].start, 2048u);
    fixture::FileStorageDevice device(disk.path);
    PartitionInfoList list;
    ASSERT_EQ(AnalyzePartitionTable(&device, list), 1);
    EXPECT_EQ(list[0].firstSector, 2048);
    EXPECT_EQ(list[0].fileSystemType, FsType::kNtfs);
    EXPECT_EQ(list[0].label, "GptNtfs");
    CNtfsVolumeAnalyze direct(&device, 2048);
    EXPECT_EQ(list[0].sectorCount, direct.GetTotalSectors());
    EXPECT_LT(list[0].sectorCount, 20479);  // not the table's last-minus-first
}

}  // namespace
