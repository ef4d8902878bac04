/*
 * Builds FAT directory entries in memory, turns them into CFATFileProperties objects and checks
 * the name, times, state and size that come out. MakeFATProperties takes a finished name and one
 * 32-byte entry, while BuildFATPropertiesFromEntries takes raw entries, long-name parts first and
 * the short entry last, and works out the name itself. Other tests send the properties through a
 * stream and back, or create folder properties by kind. The last test joins the pieces: the boot
 * sector locates the root folder, the sector analysis reports its entries, and a callback builds
 * properties from them.
 */
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/FatDirSectorAnalysis.h"
#include "fs/fat/FatFileSystems.h"
#include "fs/fat/CFATDBR.h"

#include "engine/CMemoryRSData.h"
#include "engine/PropertyKinds.h"
#include "FatEntryBuilder.h"
#include "FatImages.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace fat_test;

namespace {

// FILETIME of a UTC civil time, computed independently of the code under test.
std::uint64_t FileTimeOf(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC whatever the machine's time zone. The sum moves the epoch
    // from 1970 to 1601, and the factor turns seconds into units of 100 ns.
    return (static_cast<std::uint64_t>(timegm(&tm)) + 11644473600ull) * 10000000ull;
}

using Props = platform::RefPtr<CFATFileProperties>;

}  // namespace

TEST(FatProperties, FromOneEntry) {
    // The first byte of the short name decides the state: 0xE5 marks a deleted entry, while 0x05
    // stands for a real first character 0xE5 and leaves the file present. The literals are split
    // because the E that follows is a hex digit and would be read into the escape.
    const struct {
        const char* name11;
        std::uint16_t state;
    } cases[] = {{"README  TXT", 0}, {"\xE5" "EADME  TXT", 1}, {"\x05" "EADME  TXT", 0}};
    for (const auto& c : cases) {
        auto e = ShortEntry(c.name11, 0x21, 77, 123456);
        Props p(MakeFATProperties("the name", e));
        ASSERT_TRUE(p);
        EXPECT_STREQ(p->GetName(), "the name");
        EXPECT_EQ(p->GetNameLength(), 8);
        EXPECT_EQ(p->GetFileSize(), 123456);
        EXPECT_EQ(p->GetAttributes(), 0x21);
        EXPECT_EQ(p->GetState(), c.state) << c.name11;
        // DOS times count in steps of two seconds, so the expected seconds are even. The third
        // time is midnight because FAT stores only a date for the last access.
        EXPECT_EQ(p->GetTime1(), FileTimeOf(2020, 5, 17, 10, 20, 30));
        EXPECT_EQ(p->GetTime2(), FileTimeOf(2022, 12, 31, 23, 59, 58));
        EXPECT_EQ(p->GetTime3(), FileTimeOf(2021, 1, 2, 0, 0, 0));
        // The 77 given to ShortEntry does not show up here. The start cluster stays 0 until a
        // caller sets it, as SaveAndLoadEveryField does with SetStartCluster.
        EXPECT_EQ(p->GetStartCluster(), 0u);
        EXPECT_EQ(p->GetValidFieldMask(), 0xFF);
        EXPECT_EQ(p->GetFileSystemKind(), 1);
        EXPECT_EQ(p->GetExtraName(), "");
        // SetMark answers 1, yet the mark still reads 0 afterwards, so its return value does not
        // tell that a mark was kept.
        EXPECT_EQ(p->SetMark(5), 1);
        EXPECT_EQ(p->GetMark(), 0);
    }
    auto zeroDates = ShortEntry("A       TXT", 0x20, 3, 1);
    // A zero date field has month 0 and day 0, which is no date. 30 February fits the bit fields
    // but not the calendar, and both must give time 0 instead of a shifted day.
    Put(zeroDates, 16, 0, 2);
    Put(zeroDates, 24, DosDate(2021, 2, 30), 2);  // no such day
    Props z(MakeFATProperties("a", zeroDates));
    EXPECT_EQ(z->GetTime1(), 0u);
    EXPECT_EQ(z->GetTime2(), 0u);
    // A null name and an entry cut to 20 of its 32 bytes each give no object, so callers must test
    // the result.
    EXPECT_FALSE(MakeFATProperties(nullptr, zeroDates));
    EXPECT_FALSE(MakeFATProperties("a", platform::Bytes(zeroDates.data(), 20)));
}

// The creation time keeps the entry's hundredths of a second: two files
// created in one 2-s step are told apart by them. A value past 199 is no
// such field; a date that is no date stays 0 whatever the hundredths say.
TEST(FatProperties, TheCreationTimeKeepsItsHundredths) {
    // One hundredth is 100000 units of 100 ns, so 150 adds 15000000, or 1.5 s. Values from 100 to
    // 199 reach into the odd second that the two-second step cannot hold.
    const struct {
        std::uint8_t hundredths;
        std::uint64_t added;  // FILETIME units past the 2-s step
    } cases[] = {{0, 0}, {1, 100000}, {150, 15000000}, {199, 19900000}, {200, 0}, {255, 0}};
    for (const auto& c : cases) {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int{c.hundredths});
        auto e = ShortEntry("A       TXT", 0x20, 3, 1);
        e[13] = c.hundredths;
        Props p(MakeFATProperties("a", e));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetTime1(), FileTimeOf(2020, 5, 17, 10, 20, 30) + c.added);
        Put(e, 16, 0, 2);
        Props none(MakeFATProperties("a", e));
        EXPECT_EQ(none->GetTime1(), 0u);
    }
}

// Names are stored as UTF-16, up to 13 units an entry, and come out as UTF-8. A name of exactly 13
// units leaves no room for a terminator, so the end of the entry must end it.
TEST(FatProperties, LongNamesAssemble) {
    const struct {
        std::u16string name;
        bool deleted;
        const char* expected;
    } cases[] = {
        {u"Grüße aus Köln.txt", false, "Grüße aus Köln.txt"},
        {u"日本語のファイル名と長い説明.docx", false, "日本語のファイル名と長い説明.docx"},
        {u"Ελληνικά αρχεία σε μια λίστα με πολλά γράμματα.pdf", true,
         "Ελληνικά αρχεία σε μια λίστα με πολλά γράμματα.pdf"},
        {u"1234567890123", false, "1234567890123"},  // exactly one full entry
        {u"emoji \xD83D\xDE00 split over entries!!", false, "emoji \xF0\x9F\x98\x80 split over entries!!"},
        {u"a:b.txt", false, "LONGNA~1.TXT"},  // invalid long name: the 8.3 name with a dot
    };
    for (const auto& c : cases) {
        auto shortEntry = ShortEntry("LONGNA~1TXT", 0x20, 9, 10);
        auto bytes = EntriesWithLongName(c.name, shortEntry);
        // Deletion overwrites the first byte of each entry, which in a long-name entry holds its
        // sequence number. The deleted name can therefore be put together only from the order of
        // the entries.
        if (c.deleted)
            for (std::size_t off = 0; off < bytes.size(); off += 32) bytes[off] = 0xE5;
        Props p(BuildFATPropertiesFromEntries(bytes, bytes.size()));
        ASSERT_TRUE(p);
        EXPECT_STREQ(p->GetName(), c.expected);
        EXPECT_EQ(p->GetState(), c.deleted ? 1 : 0);
        EXPECT_EQ(p->GetFileSize(), 10);
    }
}

TEST(FatProperties, EntriesWithoutAShortEntryOrWithTooManyLongParts) {
    auto bytes = EntriesWithLongName(u"short of its entry", ShortEntry("X       TXT", 0x20, 9, 10));
    // The buffer stays whole and only the length shrinks: first the short entry is left out, then
    // it lacks its last byte. Both must fail, which shows that the length argument is respected.
    EXPECT_FALSE(BuildFATPropertiesFromEntries(bytes, bytes.size() - 32));
    EXPECT_FALSE(BuildFATPropertiesFromEntries(bytes, bytes.size() - 1));

    // Sixty entries of three-byte characters cannot be one name: the 8.3 name is kept.
    std::u16string huge(60 * 13, u'\u3042');
    auto many = EntriesWithLongName(huge, ShortEntry("HUGE    TXT", 0x20, 9, 10));
    Props p(BuildFATPropertiesFromEntries(many, many.size()));
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->GetName(), "HUGE.TXT");
    // The longest real name (255 units of three bytes each) still fits.
    std::u16string longest(255, u'\u3042');
    auto real = EntriesWithLongName(longest, ShortEntry("REAL    TXT", 0x20, 9, 10));
    Props r(BuildFATPropertiesFromEntries(real, real.size()));
    // The length counts UTF-8 bytes, not characters: 255 units spread over 20 entries become 765
    // bytes.
    EXPECT_EQ(r->GetNameLength(), 255 * 3);
}

TEST(FatProperties, SaveAndLoadEveryField) {
    // LoadFileProperties gets nothing but the stream, so the FAT kind has to be registered before
    // it can return a FAT object.
    RegisterFatFileSystems();
    for (bool withRuns : {false, true}) {
        Props p(MakeFATProperties("Grüße.txt", ShortEntry("GRSSE   TXT", 0x20, 5, 99999)));
        p->SetStartCluster(5);
        p->SetParentCluster(0xFFFFFFFF);
        p->SetState(1);
        if (withRuns) {
            auto runs = std::make_unique<CFATDataRunList>();
            // A run is a first cluster and a count. {3, 5} ends at cluster 7, so {8, 2} continues
            // it and both become {3, 7}, while {100, 1} stays apart.
            runs->AddRun({3, 5});
            runs->AddRun({8, 2});  // merges
            runs->AddRun({100, 1});
            p->SetDataRuns(std::move(runs));
        }
        CMemoryRSData stream;
        ASSERT_EQ(SaveFileProperties(*p, stream), 1);
        stream.Rewind();
        FilePropertiesRef back = LoadFileProperties(stream);
        ASSERT_TRUE(back);
        // Loading must use up exactly what saving wrote, or a record following in the same stream
        // would be read from the wrong place.
        EXPECT_EQ(stream.Remaining(), 0u);
        auto* q = dynamic_cast<CFATFileProperties*>(back.get());
        ASSERT_TRUE(q);
        EXPECT_STREQ(q->GetName(), "Grüße.txt");
        EXPECT_EQ(q->GetFileSize(), 99999);
        EXPECT_EQ(q->GetAttributes(), 0x20);
        EXPECT_EQ(q->GetTime1(), p->GetTime1());
        EXPECT_EQ(q->GetTime2(), p->GetTime2());
        EXPECT_EQ(q->GetTime3(), p->GetTime3());
        EXPECT_EQ(q->GetState(), 1);
        EXPECT_EQ(q->GetStartCluster(), 5u);
        EXPECT_EQ(q->GetParentCluster(), 0xFFFFFFFFu);
        auto runs = q->CreateDataRunList();
        // Properties without runs give a null list, not an empty one, and this survives the round
        // trip.
        if (!withRuns) {
            EXPECT_EQ(runs, nullptr);
            continue;
        }
        ASSERT_TRUE(runs);
        EXPECT_EQ(runs->Runs(), (std::vector<DataRun>{{3, 7}, {100, 1}}));
    }
}

// Passing null is ignored and does not clear the runs; FreePackedRuns is the call that drops them.
TEST(FatProperties, SetDataRunsNullKeepsTheRuns) {
    Props p(CreateFATFileProperties());
    EXPECT_EQ(p->GetName(), nullptr);
    EXPECT_EQ(p->CreateDataRunList(), nullptr);
    auto runs = std::make_unique<CFATDataRunList>();
    runs->AddRun({40, 4});
    p->SetDataRuns(std::move(runs));
    p->SetDataRuns(nullptr);
    auto back = p->CreateDataRunList();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Runs(), (std::vector<DataRun>{{40, 4}}));
    p->FreePackedRuns();
    EXPECT_EQ(p->CreateDataRunList(), nullptr);
}

TEST(FatProperties, FolderPropertiesThroughTheRegistry) {
    RegisterFatFileSystems();
    FilePropertiesRef root = CreateFolderProperties(kPropertyKindFat, "FAT32");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->GetName(), "FAT32");
    EXPECT_EQ(root->GetAttributes(), 0x10);
    EXPECT_EQ(root->GetFileSystemKind(), 1);
}

namespace {
class NameCollector : public CFatFolderAnalyzeCB {
public:
    void OnDirEntry(FatDirSectorAnalysis&, const CFATDirEntry&, std::int32_t longNameStart, std::int32_t index,
                    std::int32_t, void* user) override {
        // The user pointer is the root buffer given to Analyze as its last argument. Its type must
        // match this cast, since void* carries no check.
        auto* dir = static_cast<const std::vector<std::uint8_t>*>(user);
        // A negative longNameStart means the entry has no long name, so the slice starts at the
        // short entry. With longNameStart 2 and index 4 it covers bytes 64 to 160, three entries
        // with the short one last.
        const std::size_t from = 32u * static_cast<std::size_t>(longNameStart >= 0 ? longNameStart : index);
        const std::size_t to = 32u * (static_cast<std::size_t>(index) + 1);
        Props p(BuildFATPropertiesFromEntries(platform::Bytes(dir->data() + from, to - from), to - from));
        if (p) found.emplace_back(p->GetName(), p->GetState());
    }
    std::vector<std::pair<std::string, std::uint16_t>> found;
};
}  // namespace

// The root folders of mkfs.fat volumes filled by mtools: present, deleted and
// non-ASCII long names come out as they were written.
TEST(FatProperties, NamesFromRealRootFolders) {
    for (const FatImageSpec& spec : kMkfsSpecs) {
        const auto& img = MkfsImage(spec.fatBits);
        if (img.empty()) GTEST_SKIP() << "mkfs.fat or mtools missing";
        CFATDBR dbr(platform::Bytes(img.data(), 512), 512);
        ASSERT_TRUE(dbr.IsFAT());
        const std::uint64_t dataStart = dbr.GetReservedSectorCount() + 2ull * dbr.GetSectorsPerFAT();
        std::uint64_t rootSector;
        std::uint32_t rootBytes;
        // On FAT32 the root is an ordinary cluster chain, and cluster numbers start at 2, hence
        // the subtraction. Only its first cluster is read here. On FAT12 and FAT16 the root is a
        // fixed area right behind the two FAT copies, sized by its entry count.
        if (dbr.GetFATType() == kFat32) {
            rootSector = dataStart + std::uint64_t{dbr.GetRootCluster() - 2} * dbr.GetSectorsPerCluster();
            rootBytes = dbr.GetSectorsPerCluster() * 512;
        } else {
            rootSector = dataStart;
            rootBytes = dbr.GetRootEntryCount() * 32;
        }
        std::vector<std::uint8_t> root(img.begin() + rootSector * 512, img.begin() + rootSector * 512 + rootBytes);
        FatDirSectorAnalysis analysis;
        analysis.SetByteLength(rootBytes);
        NameCollector names;
        // The same buffer is passed as data and as user pointer, so the entry indexes the analysis
        // reports fit the bytes the collector slices.
        EXPECT_TRUE(analysis.Analyze(root, &names, &root));
        EXPECT_EQ(analysis.GetKind(), 1u);
        using Found = std::pair<std::string, std::uint16_t>;
        // mtools keeps "two.bin" as a short name with both lower-case flags set.
        for (const Found& want : {Found{"Folder", 0}, Found{"two.bin", 0}, Found{"Grüße aus Köln.txt", 0}, Found{"gone with a long name.txt", 1}})
            EXPECT_NE(std::find(names.found.begin(), names.found.end(), want), names.found.end())
                << "FAT" << spec.fatBits << ": " << want.first;
    }
}
