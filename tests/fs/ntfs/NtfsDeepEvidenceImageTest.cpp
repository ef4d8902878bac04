// The deep-search evidence over a whole volume made by mkntfs, placed after
// some sectors of zeros on a disk: the boot sector and its backup, the $MFT
// and the $AttrDef contents all point at the volume's start.
#include "fs/ntfs/NtfsAttrDefImage.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsDeepEvidence.h"

#include "tests/fs/ntfs/NtfsTestRecords.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ntfstest;

namespace {

constexpr std::int64_t kVolumeStart = 2048;  // sectors of zeros before the volume
constexpr std::int64_t kBlockSectors = 1000;  // not a divisor of any structure's place

class NtfsDeepEvidenceImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const qvtest::VolumeRecipe recipe{16 << 20, {"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", "-L", "DEEP"}};
        const qvtest::MadeImage& made = qvtest::Volume(recipe);
        if (!made.Ok()) {
            skip_ = made.skipReason;
            return;
        }
        disk_ = new ByteVec(kVolumeStart * 512, 0);
        const ByteVec volume = qvtest::ReadFileBytes(made.path);
        disk_->insert(disk_->end(), volume.begin(), volume.end());
        disk_->resize(disk_->size() + 4096 * 512, 0);
        const std::int64_t sectors = static_cast<std::int64_t>(disk_->size() / 512);
        evidence_ = new NtfsDeepEvidence({sectors, 512});
        for (std::int64_t first = 0; first < sectors; first += kBlockSectors) {
            const std::int64_t count = std::min(kBlockSectors, sectors - first);
            const ntfs::Bytes block(disk_->data() + first * 512, static_cast<std::size_t>(count) * 512);
            for (std::int64_t s = first; s < first + count; ++s) {
                const std::int64_t window = std::min<std::int64_t>(16, first + count - s);
                evidence_->AnalyzeSector(s, block.subspan((s - first) * 512, window * 512));
            }
            evidence_->AnalyzeBlock(block, first, count);
        }
        evidence_->Finish();
    }
    static void TearDownTestSuite() {
        delete evidence_;
        delete disk_;
    }
    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
    }

    static const CSearchedNTFSPartitionInfo* At(std::int64_t base, std::int32_t spc) {
        for (const auto& [key, c] : evidence_->candidates.Entries())
            if (c->GetClusterBaseSector() == base && c->GetSectorsPerCluster() == spc) return c.get();
        return nullptr;
    }
    // The sector where an image of `bytes` starts on the disk; -1 when absent.
    static std::int64_t Find(ntfs::Bytes bytes) {
        auto it = std::search(disk_->begin(), disk_->end(), bytes.begin(), bytes.end());
        return it == disk_->end() ? -1 : (it - disk_->begin()) / 512;
    }

    static inline std::string skip_;
    static inline ByteVec* disk_ = nullptr;
    static inline NtfsDeepEvidence* evidence_ = nullptr;
};

TEST_F(NtfsDeepEvidenceImage, PrimaryAndBackupBootSectorsGiveOneCandidate) {
    const CSearchedNTFSPartitionInfo* c = At(kVolumeStart, 8);
    ASSERT_NE(c, nullptr);
    CNTFSDBR dbr;
    ASSERT_TRUE(dbr.Load(ntfs::Bytes(*disk_).subspan(kVolumeStart * 512, 512)));
    EXPECT_TRUE(c->HasFlag(kNtfsPrimaryBootSector));
    EXPECT_TRUE(c->HasFlag(kNtfsBackupBootSector));
    EXPECT_EQ(c->GetTotalSectors(), dbr.GetTotalSectors() / 8 * 8);
    EXPECT_EQ(c->volumeSerialNumber, dbr.GetSerialNumber());
    // No other candidate carries a boot-sector flag: the backup was not also
    // taken for the primary of a partition after this one.
    for (const auto& [key, other] : evidence_->candidates.Entries()) {
        if (other.get() != c) {
            EXPECT_EQ(other->evidenceFlags & (kNtfsPrimaryBootSector | kNtfsBackupBootSector), 0)
                << other->GetClusterBaseSector();
        }
    }
}

TEST_F(NtfsDeepEvidenceImage, MetadataFilesAreFoundWhereTheCandidatePutsThem) {
    const CSearchedNTFSPartitionInfo* c = At(kVolumeStart, 8);
    ASSERT_NE(c, nullptr);
    CNTFSDBR dbr;
    ASSERT_TRUE(dbr.Load(ntfs::Bytes(*disk_).subspan(kVolumeStart * 512, 512)));
    EXPECT_EQ(c->mftStartSector, kVolumeStart + dbr.GetMftLcn() * 8);
    EXPECT_TRUE(c->HasFlag(kNtfsMftAtOwnLcn) || c->HasFlag(kNtfsMftAndMirrorAgree)) << c->evidenceFlags;
    // mkntfs leaves $LogFile without restart or log pages (filled with 0xFF).
    EXPECT_FALSE(c->HasFlag(kNtfsFirstRestartPage | kNtfsSecondRestartPage)) << c->evidenceFlags;
    EXPECT_EQ(c->logFilePageHits, 0);

    // $AttrDef: the whole table, where record 4's runs put it.
    const std::int64_t attrDefSector = Find(GetNTFSAttrDefImage());
    ASSERT_GT(attrDefSector, kVolumeStart);
    EXPECT_EQ(evidence_->attrDef.Hits().Ranges(), (std::vector<ImageHitRange>{{attrDefSector, 5}}));
    EXPECT_EQ(c->attrDefRecordSector, c->mftStartSector + 8);
    EXPECT_EQ(c->attrDefHits, 5);
    EXPECT_EQ(c->upCaseRecordSector, c->mftStartSector + 20);
    EXPECT_LT(c->upCaseHits, 256) << "mkntfs writes a newer $UpCase";
    EXPECT_EQ(c->logFileRecordSector, c->mftStartSector + 4);
    const int mftPoints = c->HasFlag(kNtfsMftAndMirrorAgree) ? 30 : 10;
    EXPECT_EQ(c->evidenceScore, 10 + 10 + mftPoints + 10) << "boot sectors, $MFT, $AttrDef";
}

}  // namespace
