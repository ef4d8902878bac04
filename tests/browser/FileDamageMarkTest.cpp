// The mark the file lists put on a found file that will not come back whole:
// the sectors of its runs its failing disk recorded as unreadable, counted
// through the partition the scan read, records that say it is incomplete,
// and clusters other files hold or claim (never blamed on the records); the
// tip's words for one and for many.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/ResourceManager.h"
#include "browser/cache/FileDamageMark.h"
#include "browser/cache/ListCompanions.h"
#include "engine/writer/FileClusterLocator.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/dynamic/CMirrorVolumeDevice.h"
#include "storage/dynamic/CSimpleVolumeDevice.h"
#include "storage/dynamic/CSpannedVolumeDevice.h"
#include "storage/dynamic/CStripedVolumeDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/dynamic/DynamicVolumeParts.h"

namespace {

using namespace FileSelCtrl;
using writer_test::FakeFile;
using writer_test::TreeMaker;

constexpr std::int64_t kDiskSectors = 4096;
constexpr std::int64_t kPartitionStart = 1000;

TEST(FileDamageMark, CountsTheRecordedUnreadableSectorsOfAFilesRunsOnly) {
    // The volume's clusters start 100 sectors into the partition, 4 sectors
    // a cluster: cluster c is partition sector 100 + 4c, disk sector 1100 + 4c.
    struct Case {
        const char* name;
        std::vector<DataRun> runs;
        std::uint16_t state;
        bool partition;  // the scan read the partition (else the whole disk)
        std::int64_t sectors;
        bool records;
        ClusterDoubt doubt = {};  // as the scan's cluster check left it
    } cases[] = {
        {"a file clear of the bad sectors", {{0, 2}}, 0, true, 0, false},
        {"one bad sector in the first cluster", {{5, 1}}, 0, true, 1, false},  // 1120..1123 holds 1121
        {"two runs over three bad sectors", {{5, 1}, {250, 3}}, 0, true, 3, false},
        {"a run that ends just before a bad sector", {{249, 1}}, 0, true, 0, false},
        {"a sparse run over bad sectors is no read", {{DataRun::kSparse, 300}}, 0, true, 0, false},
        {"records that say it is incomplete", {{0, 1}}, kStateDamaged, true, 0, true},
        {"both", {{5, 2}}, kStateDamaged | kStateDeleted, true, 1, true},
        {"the bad sector before the partition is not the file's", {{0, 1}}, 0, true, 0, false},
        {"the same runs read off the whole disk", {{5, 1}, {250, 3}}, 0, false, 0, false},
        {"clusters other files hold: not its records", {{0, 1}}, kStateDamaged | kStateDeleted, true, 0, false,
         {2, 0, false, true}},
        {"clusters in doubt of a file its records mark too", {{0, 1}}, kStateDamaged | kStateDeleted, true, 0, true,
         {0, 1, false, false}},
    };
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = kDiskSectors * 512;
    // 1121 lies in cluster 5; 2101, 2102 in cluster 250; 999 before the
    // partition, 3900 after the files.
    state->badSectors = {999, 1121, 2101, 2102, 3900};
    storage_test::FakeDiskProvider provider(state);
    CDiskDevice disk(0, &provider);
    ASSERT_EQ(disk.Open(), 1);
    std::vector<std::uint8_t> sector(512);
    for (std::int64_t bad : state->badSectors) disk.ReadSectors(sector.data(), bad, 1);
    ASSERT_EQ(disk.GetDamageMap()->GetReadDamage().unreadableSectors, 5);
    CBasicPartitionDevice partition(&disk, kPartitionStart, 2800);  // ends before 3900

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read off the whole disk the volume would start 1100 sectors in; the
        // case keeps the partition's numbers, so the marks fall elsewhere.
        TreeMaker tree("Volume", 100, 4);
        auto file = FakeFile::Make("file.bin", 4096);
        file->runs = c.runs;
        file->state = c.state;
        file->SetClusterDoubt(c.doubt);
        tree.Add(tree.root(), file);
        CFileNode* node = tree.root()->GetFirstChild();
        const KnownBadSectors bad(c.partition ? static_cast<IStorageDevice*>(&partition) : &disk);
        const FileDamageMark mark = DamageMarkOf(node, bad, writer::DefaultFileClusterLocator());
        EXPECT_EQ(mark.unreadableSectors, c.sectors);
        EXPECT_EQ(mark.recordsDamaged, c.records);
        EXPECT_EQ(mark.clustersInDoubt, c.doubt.Any());
        EXPECT_EQ(mark.Any(), c.sectors > 0 || c.records || c.doubt.Any());
    }
    // The partition sees its own bad sectors only, in its own numbers.
    const KnownBadSectors inPartition(&partition);
    EXPECT_EQ(inPartition.CountInside(0, kDiskSectors), 3);
    EXPECT_EQ(inPartition.CountInside(121, 1), 1);
    EXPECT_EQ(inPartition.CountInside(0, 121), 0);
    EXPECT_TRUE(KnownBadSectors(nullptr).Empty());
}

TEST(FileDamageMark, SeesSteppedOverSectorsAndThroughDynamicVolumes) {
    // The disk meets one bad sector (1121) and a dead run of 300 (2000 to
    // 2299), most of which it steps over without a read: a recovery reads
    // those again, but they are known not to have read. The volumes' own
    // numbers: a spanned volume over disk sectors 1000-1499 then 1900-2899;
    // a striped one of two columns (stripes of 128 sectors) over 1900-2155
    // and 3000-3255; a mirror of two simple volumes over the same disk, one
    // copy over the run and one clear of it, and again with both copies on it.
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = kDiskSectors * 512;
    for (std::int64_t s = 2000; s < 2300; ++s) state->badSectors.insert(s);
    state->badSectors.insert(1121);
    storage_test::FakeDiskProvider provider(state);
    auto disk = std::make_shared<CDiskDevice>(0, &provider);
    ASSERT_EQ(disk->Open(), 1);
    std::vector<std::uint8_t> buffer(kDiskSectors * 512);
    ASSERT_EQ(disk->ReadSectors(buffer.data(), 0, kDiskSectors), 1);
    ASSERT_GT(disk->GetDamageMap()->GetReadDamage().skippedSectors, 0) << "the case needs sectors stepped over";

    using storage_test::Description;
    using storage_test::Member;
    const auto simple = [&](std::int64_t first, std::int64_t length) {
        return std::unique_ptr<IDynamicDevice>(
            new CSimpleVolumeDevice(kVolumeSimple, Description(length), {Member(disk, first, 0, length)}));
    };
    CSpannedVolumeDevice spanned(kVolumeSpanned, Description(1500),
                                 {Member(disk, 1000, 0, 500), Member(disk, 1900, 500, 1000, 1)});
    CStripedVolumeDevice striped(kVolumeStriped, Description(512),
                                 {Member(disk, 1900, 0, 256), Member(disk, 3000, 0, 256, 1)});
    CMirrorVolumeDevice mirrorOneCopy(kVolumeMirror, Description(500), simple(1900, 500), simple(3000, 500));
    CMirrorVolumeDevice mirrorBoth(kVolumeMirror, Description(500), simple(1900, 500), simple(1950, 500));
    CBasicPartitionDevice partition(disk.get(), kPartitionStart, 2800);
    struct Case {
        const char* name;
        IStorageDevice* device;
        std::int64_t first, count, known;
    } cases[] = {
        {"the disk itself, over the run", disk.get(), 1990, 400, 300},
        {"a partition, over the run", &partition, 990, 400, 300},
        {"a spanned volume: the bad sector", &spanned, 121, 1, 1},
        {"a spanned volume: the run", &spanned, 500, 1000, 300},
        {"a spanned volume: a file in the run", &spanned, 600, 100, 100},
        {"a striped volume: its first column's share of the run", &striped, 0, 512, 28 + 128},
        {"a striped volume: the second column reads", &striped, 128, 128, 0},
        {"a mirror whose other copy reads", &mirrorOneCopy, 0, 500, 0},
        {"a mirror whose copies both lie on the run", &mirrorBoth, 0, 500, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KnownBadSectors(c.device).CountInside(c.first, c.count), c.known);
    }
    // The mark of a file on the spanned volume, 1 sector a cluster from its start.
    TreeMaker tree("Volume", 0, 1);
    auto file = FakeFile::Make("file.bin", 100 * 512);
    file->runs = {{600, 100}};
    tree.Add(tree.root(), file);
    const FileDamageMark mark =
        DamageMarkOf(tree.root()->GetFirstChild(), KnownBadSectors(&spanned), writer::DefaultFileClusterLocator());
    EXPECT_EQ(mark.unreadableSectors, 100);
}

TEST(FileDamageMark, TheTipSaysHowManySectorsInTheLanguageInUse) {
    struct Case {
        int language;
        const char* file;
        FileDamageMark mark;
        const char* said;
    } cases[] = {
        {0, "English.dat", {1, false}, "Lies on 1 unreadable sector of the disk: it will be written as zeros."},
        {0, "English.dat", {8, false}, "Lies on 8 unreadable sectors of the disk: they will be written as zeros."},
        {0, "English.dat", {2, true},
         "Lies on 2 unreadable sectors of the disk: they will be written as zeros.\nIts records show it is "
         "incomplete: what is missing will be written as zeros."},
        {2, "Deutsch.dat", {1, false},
         "Liegt auf 1 unlesbarem Sektor des Datenträgers: er wird als Nullen geschrieben."},
        {0, "English.dat", {0, false}, ""},
        {0, "English.dat", {0, true}, "Its records show it is incomplete: what is missing will be written as zeros."},
        {0, "English.dat", {0, false, true},
         "Other files hold or claim some of its clusters, or they could not be checked: it will be written as its "
         "clusters read now."},
    };
    for (const Case& c : cases) {
        ResourceManager::GetInstance()->SetLanguage(c.language, c.file);
        EXPECT_EQ(DamageMarkText(c.mark), c.said);
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

// A file whose place its records only suggest, or a deleted one, is whole,
// damaged or "not checked" by what its bytes said; its state in the info
// pane's words, in every language, a deleted file's not called a guess. A
// file whose records state its place and no check is asked of says nothing
// there.
TEST(FileDamageMark, AGuessedPlaceIsWholeDamagedOrNotCheckedByItsBytes) {
    const auto doubtOf = [](bool guessed, bool ran, ContentVerdict verdict, std::int64_t stopsAt,
                            bool recordsOnly = false) {
        ClusterDoubt doubt;
        doubt.guessed = guessed;
        doubt.recordsOnly = recordsOnly;
        doubt.contentRan = ran;
        if (ran) doubt.content = {verdict, "PNG", stopsAt};
        return doubt;
    };
    struct Case {
        const char* name;
        ClusterDoubt doubt;
        std::uint16_t state;
        FileMarkState shown;
        const char* english;  // the info pane's state
        const char* japanese;
        const char* tip = nullptr;  // the start of the tool tip's words, when given
    } cases[] = {
        {"guessed, not checked", doubtOf(true, false, {}, -1), kStateDeleted, FileMarkState::kNotChecked,
         "Not checked: its place is guessed", "\u672a\u691c\u8a3c: \u4f4d\u7f6e\u306f\u63a8\u5b9a\u3067\u3059"},
        {"guessed, its format has no check", doubtOf(true, true, ContentVerdict::kNotChecked, -1), kStateDeleted,
         FileMarkState::kNotChecked, "Not checked: its place is guessed",
         "\u672a\u691c\u8a3c: \u4f4d\u7f6e\u306f\u63a8\u5b9a\u3067\u3059"},
        {"guessed, checked whole", doubtOf(true, true, ContentVerdict::kWhole, -1), kStateDeleted,
         FileMarkState::kWhole, "Whole: its content checks as a whole PNG", nullptr},
        {"guessed, checked broken", doubtOf(true, true, ContentVerdict::kBroken, 4096),
         kStateDeleted | kStateDamaged, FileMarkState::kDamaged,
         "Damaged: its content does not check as a whole PNG from byte 4096", nullptr},
        {"guessed, broken where the check cannot say", doubtOf(true, true, ContentVerdict::kBroken, -1),
         kStateDeleted | kStateDamaged, FileMarkState::kDamaged, "Damaged: its content does not check as a whole PNG",
         nullptr},
        {"guessed and cut short by its records", doubtOf(true, false, {}, -1), kStateDeleted | kStateDamaged,
         FileMarkState::kDamaged, "Damaged", nullptr},
        {"its records state its place", doubtOf(false, false, {}, -1), kStateDeleted, FileMarkState::kWhole, "",
         ""},
        // Deleted where its records state: its bytes decide, but its place
        // is not called a guess.
        {"deleted, not checked", doubtOf(true, false, {}, -1, true), kStateDeleted, FileMarkState::kNotChecked,
         "Not checked: it was deleted", "\u672a\u691c\u8a3c: \u524a\u9664\u3055\u308c\u305f\u30d5\u30a1\u30a4\u30eb\u3067\u3059",
         "Not checked: it was deleted. Its records state where it lay, but only a check of its bytes"},
        {"deleted, its format has no check", doubtOf(true, true, ContentVerdict::kNotChecked, -1, true), kStateDeleted,
         FileMarkState::kNotChecked, "Not checked: it was deleted", nullptr},
        {"deleted, checked whole", doubtOf(true, true, ContentVerdict::kWhole, -1, true), kStateDeleted,
         FileMarkState::kWhole, "Whole: its content checks as a whole PNG", nullptr},
        {"deleted, checked broken", doubtOf(true, true, ContentVerdict::kBroken, 4096, true),
         kStateDeleted | kStateDamaged, FileMarkState::kDamaged,
         "Damaged: its content does not check as a whole PNG from byte 4096", nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check's reason alone set the damaged bit of a broken file.
        c.doubt.setDamaged = c.doubt.ContentBroken();
        TreeMaker tree("Volume", 100, 4);
        auto file = FakeFile::Make("photo.png", 4096);
        file->runs = {{0, 1}};
        file->state = c.state;
        file->SetClusterDoubt(c.doubt);
        tree.Add(tree.root(), file);
        CFileNode* node = tree.root()->GetFirstChild();
        const KnownBadSectors none(nullptr);
        const FileDamageMark mark = DamageMarkOf(node, none, writer::DefaultFileClusterLocator());
        EXPECT_EQ(MarkStateOf(mark), c.shown);
        EXPECT_EQ(mark.Any(), c.shown == FileMarkState::kDamaged) << "never damaged for want of a check";
        EXPECT_FALSE(mark.clustersInDoubt) << "bytes that do not check are not blamed on other files";
        ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
        EXPECT_EQ(MarkStateText(mark), c.english);
        if (c.tip != nullptr) {
            EXPECT_TRUE(DamageMarkText(mark).starts_with(c.tip)) << DamageMarkText(mark);
        }
        if (c.japanese != nullptr) {
            ResourceManager::GetInstance()->SetLanguage(1, "Japanese.dat");
            EXPECT_EQ(MarkStateText(mark), c.japanese);
        }
        // Every language has words for it.
        for (const auto& [index, language] : {std::pair{2, "Deutsch.dat"}, std::pair{3, "French.dat"},
                                              std::pair{4, "Spanish.dat"}, std::pair{5, "Portuguesa(Br).dat"}}) {
            ResourceManager::GetInstance()->SetLanguage(index, language);
            EXPECT_EQ(MarkStateText(mark).empty(), std::string(c.english).empty()) << language;
            if (c.shown != FileMarkState::kWhole) {
                EXPECT_EQ(MarkStateText(mark).find("its "), std::string::npos) << language << ": not English";
            }
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

}  // namespace
