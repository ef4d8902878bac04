// Whole volumes: images made with mkntfs and ntfscp, and real volumes made
// by other systems.
#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsIndexRecord.h"
#include "fs/ntfs/NtfsMetadataFiles.h"
#include "fs/ntfs/NtfsPropertyBuilder.h"
#include "fs/ntfs/NtfsRecordFetch.h"
#include "fs/ntfs/NtfsVolumeName.h"

#include "engine/CFileNode.h"
#include "tests/fs/ntfs/NtfsTestVolume.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>

using namespace ntfstest;

namespace {

using Data = CNTFSFileRecordDataRunsAttribute;

// NTFS counts 100 ns units from the start of 1601, so microseconds are multiplied by ten and the
// constant shifts the zero from 1970. The Unix epoch itself maps to exactly that constant.
std::uint64_t FileTime(std::chrono::system_clock::time_point t) {
    const auto since1970 = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    return static_cast<std::uint64_t>(since1970) * 10 + 116444736000000000ull;
}

using PropertiesPtr = platform::RefPtr<CNTFSFileProperties>;

// Counterpart of BuildFrom for a whole volume: the record is looked up by number and the cluster
// size comes from the volume, for example 8 sectors x 512 = 4096 bytes. The record stays in a
// local until the properties are built.
PropertiesPtr Build(Volume& v, std::int64_t record, std::int64_t* parent = nullptr) {
    auto file = v.FileRecord(record);
    std::int64_t p = -1;
    return BuildNTFSFileProperties(v.SectorOf(record), *file, std::int64_t{v.spc} * 512, parent ? parent : &p);
}

// The image is made once for the whole suite and kept in static members; each test then starts
// with a Volume of its own built from it. If the tools are missing, image_ stays null and the
// tests are skipped, not failed.
class MkntfsVolume : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Must be filled before the recipe runs, because the fill step writes these bytes to
        // data.bin. At 10000 bytes the file cannot fit in a 1024-byte record, so its data has to
        // lie in clusters, three of them. The fixed seed gives the same bytes in every run.
        content_ = new ByteVec(10000);
        std::mt19937 random(1234);
        for (auto& b : *content_) b = static_cast<std::uint8_t>(random());
        qvtest::VolumeRecipe recipe{16 << 20, {"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", "-L", "TESTVOL"}};
        recipe.fillName = "ntfs-image: data.bin, tiny.txt and 16 long names";
        // Returns an empty string for success and otherwise the reason. Once a copy fails, ok
        // stops the remaining ones.
        recipe.fill = [](const fs::path& image, const fs::path& work) -> std::string {
            qvtest::WriteFileBytes(work / "data.bin", *content_);
            qvtest::WriteFileText(work / "tiny.txt", "tiny");
            bool ok = qvtest::RunTool({"ntfscp", image.string(), (work / "data.bin").string(), "data.bin"}).Ok() &&
                      qvtest::RunTool({"ntfscp", image.string(), (work / "tiny.txt").string(), "tiny.txt"}).Ok();
            // Enough names that the root folder needs an index record.
            for (int i = 0; ok && i < 16; ++i)
                ok = qvtest::RunTool({"ntfscp", image.string(), (work / "tiny.txt").string(),
                                      "a-rather-long-file-name-for-the-index-" + std::to_string(i) + ".txt"})
                         .Ok();
            return ok ? std::string() : "ntfscp (ntfs-3g) not available or failed";
        };
        const qvtest::MadeImage& made = qvtest::Volume(recipe);
        // Returning here leaves image_ null, the sign SetUp looks for.
        if (!made.Ok()) return;
        // The bounds come from the recorded time of making the image, not from the clock when the
        // tests run.
        before_ = FileTime(made.madeFrom);
        after_ = FileTime(made.madeUntil);
        image_ = new ByteVec(qvtest::ReadFileBytes(made.path));
    }
    // Deleting a null image_ does nothing, so this also works after a set-up that made no image.
    static void TearDownTestSuite() {
        delete image_;
        delete content_;
        image_ = nullptr;
    }
    void SetUp() override {
        if (!image_) GTEST_SKIP() << "mkntfs/ntfscp (ntfs-3g) not available or failed";
        volume_ = std::make_unique<Volume>(*image_);
        ASSERT_TRUE(volume_->ok);
    }

    static inline ByteVec* image_ = nullptr;
    static inline ByteVec* content_ = nullptr;
    static inline std::uint64_t before_ = 0, after_ = 0;
    std::unique_ptr<Volume> volume_;
};

TEST_F(MkntfsVolume, BootSectorMftAndLabel) {
    Volume& v = *volume_;
    EXPECT_EQ(v.spc, 8u);
    EXPECT_EQ(v.dbr.GetFileRecordSize(), 1024);
    // The boot sector's total leaves out the last sector of the volume, which holds the backup
    // boot sector. For 16 MiB that is 32767 of 32768 sectors.
    EXPECT_EQ(v.dbr.GetTotalSectors() + 1, static_cast<std::int64_t>(image_->size() / 512));
    ByteVec mft = v.RecordAt(v.mftSector);
    EXPECT_TRUE(IsNTFSMftRecord(ntfs::Bytes(mft)));
    EXPECT_EQ(v.mft.GetSectorsPerCluster(), 8);
    // The $MFT's place is known twice, from the boot sector and from the run list in its own
    // record 0, and the two have to agree.
    EXPECT_EQ(v.mft.GetFirstLcn(), v.dbr.GetMftLcn());
    EXPECT_EQ(v.SectorOf(0), v.mftSector);
    // Every system record maps to a record carrying its own number.
    for (std::int64_t r : {1, 2, 3, 5, 6, 11}) {
        ByteVec image = v.Record(r);
        CNTFSRecordView view{ntfs::Bytes(image)};
        ASSERT_TRUE(view.IsValid()) << r;
        EXPECT_EQ(GetNTFSMetadataFileNumber(view), r);
        EXPECT_TRUE(IsNTFSMetadataFile(view)) << r;
    }
    // The starting text makes a reader that reports success without writing a label fail the
    // comparison.
    std::string label = "untouched";
    ASSERT_TRUE(CNTFSVolumeNameReader(&v.device).ReadVolumeName(0, v.dbr, label));
    EXPECT_EQ(label, "TESTVOL");
    // The same volume on a device of 4096-byte sectors: record 3 lies inside a sector.
    CMemoryStorageDevice large(*image_, 4096);
    std::string onLarge;
    // Record 3 starts 3 x 1024 = 3072 bytes into the $MFT, which is no multiple of 4096, so the
    // reader has to fetch the whole sector and pick the record out of it. The boot sector values
    // are still those of the 512-byte view.
    ASSERT_TRUE(CNTFSVolumeNameReader(&large).ReadVolumeName(0, v.dbr, onLarge));
    EXPECT_EQ(onLarge, "TESTVOL");
    // Record 3 read on its own also gives the label.
    ByteVec volumeRecord = v.Record(3);
    std::string direct;
    GetNTFSVolumeName(volumeRecord, direct);
    EXPECT_EQ(direct, "TESTVOL");
}

// Follows the root folder from its record to its first index record on disk. The 16 long names
// added to the image are what makes the root need one.
TEST_F(MkntfsVolume, RootIndexRecordValidates) {
    Volume& v = *volume_;
    ByteVec root = v.Record(5);
    ASSERT_TRUE(IsNTFSFolderWithIndexAllocation(root));
    CNTFSRecordView view{ntfs::Bytes(root)};
    auto alloc = view.FindAttribute(0xA0, 0);
    ASSERT_TRUE(alloc);
    CNTFSRunList runs;
    ASSERT_TRUE(DecodeNTFSNonResidentRuns(alloc->bytes, runs));
    ASSERT_FALSE(runs.IsEmpty());
    // The run gives a cluster number: times 8 sectors, times 512 bytes, it becomes a byte offset
    // into the image.
    const std::size_t off = static_cast<std::size_t>(runs.VcnToLcn(0)) * v.spc * 512;
    ByteVec indx(image_->begin() + off, image_->begin() + off + 4096);
    // Validation expects the record as it lies on disk, with the check values still at the sector
    // ends, so it has to come before the fixup is applied.
    EXPECT_TRUE(ValidateNTFSIndexRecord(indx));
    EXPECT_EQ(GetNTFSIndexVcn(indx), 0);
    ASSERT_TRUE(ApplyNTFSIndexFixup(indx));
    // The entries of the root's index name the root itself, record 5, as their parent.
    EXPECT_EQ(GetNTFSIndexFirstParent(indx), 5);
    ByteVec torn = indx;
    // Puts the check values back first, so the record is in its on-disk form again and the one
    // changed byte is the only reason for it to be refused.
    UndoNTFSIndexFixup(torn);
    // Byte 2047 is the last one of the fourth sector and part of its check value. An XOR with a
    // nonzero value always changes it, like a sector that was not written together with the
    // others.
    torn[3 * 512 + 511] ^= 0x5A;
    EXPECT_FALSE(ValidateNTFSIndexRecord(torn));
}

TEST_F(MkntfsVolume, CopiedFileGetsNameSizeTimesAndRuns) {
    Volume& v = *volume_;
    const std::int64_t record = v.FindRecord(u"data.bin");
    // Numbers below 16 are kept for system files, so a copied file has to come after them.
    ASSERT_GE(record, 16);
    std::int64_t parent = -1;
    auto p = Build(v, record, &parent);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->GetName(), "data.bin");
    EXPECT_EQ(p->GetNameLength(), 8);
    EXPECT_EQ(parent, 5);
    EXPECT_EQ(p->GetFileSize(), static_cast<std::int64_t>(content_->size()));
    EXPECT_EQ(p->GetState() & kStateDeleted, 0);
    EXPECT_EQ(p->GetAttributes() & kAttrFolder, 0);
    EXPECT_EQ(p->GetRecordNumber(), record);
    EXPECT_EQ(p->GetRecordSector(), v.SectorOf(record));
    for (std::uint64_t t : {p->GetTime1(), p->GetTime2(), p->GetTime3()}) {
        // The slack is added on both sides and never subtracted, so the unsigned times cannot
        // wrap. 20000000 units of 100 ns are 2 s.
        EXPECT_GE(t + 20000000, before_) << "times lie in the test's run (2 s slack for coarse clocks)";
        EXPECT_LE(t, after_ + 20000000);
    }
    auto runs = p->CreateDataRunList();
    ASSERT_TRUE(runs);
    EXPECT_FALSE(runs->IsResident());
    // Reading the clusters through the runs and cutting at the file size must give back the 10000
    // bytes written, which checks run order and size together.
    EXPECT_EQ(v.ReadRuns(runs->Runs(), p->GetFileSize()), *content_);

    // The same record with its in-use flag cleared: a deleted file, same facts.
    ByteVec& bytes = v.device.Bytes();
    // Offset 22 holds the record's flags and bit 0 means in use. The byte is not at a sector end,
    // so the fixup check values stay intact and the record still parses.
    bytes[static_cast<std::size_t>(v.SectorOf(record)) * 512 + 22] &= ~1;
    auto deleted = Build(v, record);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->GetState() & kStateDeleted, kStateDeleted);
    EXPECT_STREQ(deleted->GetName(), "data.bin");
    EXPECT_EQ(deleted->CreateDataRunList()->Runs(), runs->Runs());
}

TEST_F(MkntfsVolume, ResidentFileReadsBackThroughItsNode) {
    Volume& v = *volume_;
    const std::int64_t record = v.FindRecord(u"tiny.txt");
    ASSERT_GE(record, 16);
    auto p = Build(v, record);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetFileSize(), 4);
    auto runs = p->CreateDataRunList();
    ASSERT_TRUE(runs && runs->IsResident());
    ASSERT_EQ(runs->Runs().size(), 1u);
    EXPECT_EQ(runs->Runs()[0].start, v.SectorOf(record));
    // The resident offset counts from the start of the record, so the record's sector in bytes is
    // added to get the place in the image.
    const std::size_t at = static_cast<std::size_t>(runs->Runs()[0].start) * 512 + runs->GetResidentOffset();
    EXPECT_EQ(std::string(image_->begin() + at, image_->begin() + at + 4), "tiny");

    // The node is freed by hand below. It gets a copy of the reference, so p stays usable.
    CFileNode* node = CFileNode::Create().release();
    node->SetProperties(p);
    std::uint8_t buffer[16] = {};
    std::uint64_t length = 0;
    EXPECT_TRUE(ReadNTFSResidentData(node, &v.device, length, buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "tiny");
    // Three bytes for four bytes of content: the read has to be refused, not shortened.
    EXPECT_FALSE(ReadNTFSResidentData(node, &v.device, length, ntfs::MutableBytes(buffer, 3))) << "too small a buffer";
    DeleteFileNode(node);
}

// The small real volume with 512-byte clusters (see the fixtures' README).
TEST(NtfsRealVolume, TestFs1FilesHaveTheirSizesAndRuns) {
    const auto path = qvtest::SharedFixtures() / "misc" / "ColinFinck-ntfs_testfs1.raw";
    if (!fs::exists(path)) GTEST_SKIP() << "fixture absent: " << path;
    Volume v(qvtest::ReadFileBytes(path));
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.spc, 1u);
    std::string label;
    ASSERT_TRUE(CNTFSVolumeNameReader(&v.device).ReadVolumeName(0, v.dbr, label));
    EXPECT_EQ(label, "mylabel");

    std::string pattern;
    // 200 x 5 characters make the 1000 bytes of the file.
    for (int i = 0; i < 200; ++i) pattern += "12345";

    auto thousand = Build(v, v.FindRecord(u"1000-bytes-file"));
    ASSERT_TRUE(thousand);
    EXPECT_EQ(thousand->GetFileSize(), 1000);
    auto runs = thousand->CreateDataRunList();
    ASSERT_TRUE(runs && !runs->IsResident());
    ByteVec content = v.ReadRuns(runs->Runs(), 1000);
    EXPECT_EQ(std::string(content.begin(), content.end()), pattern);

    auto small = Build(v, v.FindRecord(u"file-with-12345"));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->GetFileSize(), 5);
    auto smallRuns = small->CreateDataRunList();
    ASSERT_TRUE(smallRuns && smallRuns->IsResident());
    const std::size_t at = static_cast<std::size_t>(smallRuns->Runs()[0].start) * 512 + smallRuns->GetResidentOffset();
    EXPECT_EQ(std::string(v.device.Bytes().begin() + at, v.device.Bytes().begin() + at + 5), "12345");

    // The file is "12345", a long stretch of zeros up to byte 500000, then "11111": 500005 bytes
    // in all.
    auto sparse = Build(v, v.FindRecord(u"sparse-file"));
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->GetFileSize(), 500005);
    auto sparseRuns = sparse->CreateDataRunList();
    ASSERT_TRUE(sparseRuns);
    bool hasHole = false;
    for (const auto& r : sparseRuns->Runs()) hasHole |= r.IsSparse();
    EXPECT_TRUE(hasHole);
    ByteVec data = v.ReadRuns(sparseRuns->Runs(), 500005);
    ASSERT_EQ(data.size(), 500005u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 5), "12345");
    EXPECT_EQ(std::string(data.begin() + 500000, data.end()), "11111");
    // The count has to equal the length of the whole middle part, 499995, so a single nonzero byte
    // read from a hole would show.
    EXPECT_EQ(std::count(data.begin() + 5, data.begin() + 500000, 0), 500000 - 5);

    auto empty = Build(v, v.FindRecord(u"empty-file"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetFileSize(), 0);
}

// A file with 100 hard links whose names and data lie in extension records
// named by a non-resident attribute list.
TEST(NtfsRealVolume, AttributeListSpreadOverElevenRecords) {
    const auto path = qvtest::SharedFixtures() / "dfir_ntfs" / "ntfs3_attrlist.raw.gz";
    if (!fs::exists(path)) GTEST_SKIP() << "fixture absent: " << path;
    Volume v(qvtest::FixtureBytes(path).value_or(ByteVec()));
    ASSERT_TRUE(v.ok);
    // The user file with an attribute list (system files have none here).
    std::int64_t base = -1;
    // Skips extension records, since the list belongs to the base record. The loop ends at the
    // first match and base stays -1 if there is none.
    for (std::int64_t r = 16; base < 0 && r < v.RecordCount(); ++r) {
        ByteVec image = v.Record(r);
        CNTFSRecordView view{ntfs::Bytes(image)};
        if (view.IsValid() && !view.IsExtensionRecord() && HasNTFSAttributeList(view.Image())) base = r;
    }
    ASSERT_GE(base, 16);
    auto file = v.FileRecord(base);
    std::set<std::u16string> names;
    std::set<std::int64_t> sectors;
    // Asks for the first, second and further $FILE_NAME by index until none is left. Each result
    // also carries the sector of the record it was found in, which shows whether the attribute
    // list was followed.
    for (int i = 0; auto fn = file->FindAttribute(0x30, i); ++i) {
        names.insert(CNTFSFileRecordFileNameAttribute::GetName(fn->attribute.bytes));
        sectors.insert(fn->sector);
    }
    std::set<std::u16string> expected;
    for (int i = 1; i <= 100; ++i) {
        const std::string n = std::to_string(i) + ".txt";
        // The names are plain ASCII, so widening each char gives the right UTF-16 text.
        expected.insert(std::u16string(n.begin(), n.end()));
    }
    EXPECT_EQ(names, expected);
    // More than one sector means that the names were gathered from several records and not from
    // the base alone.
    EXPECT_GT(sectors.size(), 1u);
    auto data = file->FindAttribute(0x80, 0);
    ASSERT_TRUE(data);
    EXPECT_NE(data->sector, v.SectorOf(base)) << "the data lies in an extension record";
    auto p = Build(v, base);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetFileSize(), 4);
    auto runs = p->CreateDataRunList();
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->Runs().size(), 1u);
    EXPECT_EQ(runs->Runs()[0].length, 1);
}

}  // namespace
