/*
 * Exercises the reading of FAT directory data at two levels: a single 32-byte entry through
 * CFATDirEntry, and a whole cluster of entries through FatDirSectorAnalysis. The input is built in
 * memory by ShortEntry and LongEntry, with single fields then overwritten to bend one rule at a
 * time. Cluster joins such entries and fills the rest with zeros, which is what the analysis tests
 * consume. There the order is SetByteLength, then Analyze, then the getters, which report on the
 * latest Analyze. Recorder stands in for a real consumer and keeps what the analysis hands to its
 * callback.
 */
#include "fs/fat/CFATDirEntry.h"
#include "fs/fat/FatDirSectorAnalysis.h"

#include "engine/search/ScanContext.h"
#include "FatEntryBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

using namespace fat_test;

namespace {

// An entry with the checks a scan's switches choose.
CFATDirEntry Checked(const Entry& e, bool dates, bool times) {
    // Both switches under test are overwritten, so their defaults play no part; the checks must be
    // set before IsValid is called, since they decide what it looks at.
    ScanSwitches switches;
    switches.checkFatEntryDates = dates;
    switches.checkFatEntryTimes = times;
    CFATDirEntry entry(e);
    entry.SetChecks(FatEntryChecksOf(switches));
    return entry;
}

// One row of the validity table. The entry comes from a function rather than a value so that a row
// can build it in several steps, such as a plain entry followed by a Put into a date field.
struct ValidityCase {
    const char* what;
    std::function<Entry()> make;
    // Handed to IsValid: whether size and start cluster must agree. Size 0 with cluster 5 is
    // refused when this is true and accepted when it is false.
    bool checkClusterAndSize;
    bool valid;
};

}  // namespace

// Neighbouring rows differ in one detail to pin a rule down. A folder with size 0x1000 passes with
// cluster 9 but fails with 0x10009, whose high word is 1. A date of 0 counts as not set and
// passes, while month 13, day 0 or month 0 in a date that is set fails. The Put offsets are the
// entry's fields: 14 and 16 creation time and date, 18 access date, 22 and 24 write time and date.
TEST(FatDirEntry, ValidityRules) {
    const ValidityCase cases[] = {
        {"plain file", [] { return ShortEntry("README  TXT", 0x20, 5, 100); }, true, true},
        {"size 0 with cluster 5, checked", [] { return ShortEntry("A       TXT", 0x20, 5, 0); }, true, false},
        {"size 0 with cluster 5, unchecked", [] { return ShortEntry("A       TXT", 0x20, 5, 0); }, false, true},
        {"size 7 with cluster 0, checked", [] { return ShortEntry("A       TXT", 0x20, 0, 7); }, true, false},
        {"empty file", [] { return ShortEntry("A       TXT", 0x20, 0, 0); }, true, true},
        {"folder with size, high word 0", [] { return ShortEntry("DIR        ", 0x10, 9, 0x1000); }, true, true},
        {"folder with size, high word 1", [] { return ShortEntry("DIR        ", 0x10, 0x10009, 0x1000); }, true, false},
        {"creation date 0", [] { auto e = ShortEntry("A       TXT", 0, 3, 1); Put(e, 16, 0, 2); return e; }, true, true},
        {"month 13", [] { auto e = ShortEntry("A       TXT", 0, 3, 1); Put(e, 16, DosDate(2020, 13, 1), 2); return e; }, true, false},
        {"day 0", [] { auto e = ShortEntry("A       TXT", 0, 3, 1); Put(e, 24, DosDate(2020, 3, 0), 2); return e; }, true, false},
        {"access month 0", [] { auto e = ShortEntry("A       TXT", 0, 3, 1); Put(e, 18, DosDate(2020, 0, 4), 2); return e; }, true, false},
        {"hour 24", [] { auto e = ShortEntry("A       TXT", 0, 3, 1); Put(e, 14, DosTime(24, 0, 0), 2); return e; }, true, false},
        {"minute 60", [] { auto e = ShortEntry("A       TXT", 0, 3, 1); Put(e, 22, DosTime(1, 60, 0), 2); return e; }, true, false},
        {"attribute 0x40", [] { return ShortEntry("A       TXT", 0x40, 3, 1); }, true, false},
        {"volume label with odd name", [] { return ShortEntry("MY?LABEL   ", 0x08, 0, 0); }, true, true},
        {"long-name entry with junk", [] { auto e = LongEntry(1, u"x"); Put(e, 16, 0xFFFF, 2); return e; }, true, true},
        {"'?' as third byte", [] { return ShortEntry("AB?     TXT", 0, 3, 1); }, true, false},
        {"lead byte 0xE9 skips a following '?'", [] { return ShortEntry("\xE9?      TXT", 0, 3, 1); }, true, true},
        {"deleted entry", [] { return ShortEntry("\xE5" "EADME  TXT", 0, 3, 1); }, true, true},
        {"blank first byte", [] { return ShortEntry(" A      TXT", 0, 3, 1); }, true, false},
        {"control byte", [] { return ShortEntry("A\x01      TXT", 0, 3, 1); }, true, false},
        {"free slot", [] { return Entry{}; }, true, false},
        {"lower case and punctuation", [] { return ShortEntry("a+b,c;=[]TX", 0, 3, 1); }, true, true},
    };
    for (const auto& c : cases) {
        Entry e = c.make();
        CFATDirEntry entry(e);
        EXPECT_EQ(entry.IsValid(c.checkClusterAndSize), c.valid) << c.what;
    }
}

// The entry has a bad date (month 13) and a bad time (hour 25) at once, so it passes only with
// both checks off; either check alone must still refuse it.
TEST(FatDirEntry, DateAndTimeChecksFollowTheSettings) {
    auto e = ShortEntry("A       TXT", 0, 3, 1);
    Put(e, 16, DosDate(2020, 13, 1), 2);
    Put(e, 14, DosTime(25, 0, 0), 2);
    const struct {
        int dates, times;
        bool valid;
    } cases[] = {{1, 1, false}, {0, 1, false}, {1, 0, false}, {0, 0, true}};
    // The two numbers printed on a failure are the switches, so "10" means dates checked and times
    // not.
    for (const auto& c : cases) EXPECT_EQ(Checked(e, c.dates, c.times).IsValid(true), c.valid) << c.dates << c.times;
    EXPECT_FALSE(CFATDirEntry(e).IsValid(true)) << "both checks by default";
}

// The first byte 0xE5 marks a deleted entry and comes out as '#', but the same byte further in is
// an ordinary code page 437 letter. Padding blanks are dropped while inner ones stay: "A B     C
// " gives "A B.C". Without the dot, base and extension are joined directly.
TEST(FatDirEntry, ShortNames) {
    const struct {
        // Eight base bytes and three extension bytes, padded with blanks. Literals such as "\xE5"
        // "EADME" are split because a hex escape takes in every hex digit that follows, and E, A
        // and D are hex digits.
        const char* name11;
        bool noDot;
        const char* expected;
        std::uint8_t caseFlags = 0;  // byte 12
        std::uint8_t attributes = 0x20;
    } cases[] = {
        {"README     ", false, "README"},
        {"README  TXT", false, "README.TXT"},
        {"\xE5" "EADME  TXT", false, "#EADME.TXT"},
        {"\xE5" "EADME  TXT", true, "#EADMETXT"},
        {"A B     C  ", false, "A B.C"},
        // Bytes from 0x80 are code page 437 characters, given back as UTF-8.
        {"CAF\x82    TXT", false, "CAF\u00E9.TXT"},
        {"\x80\x9A\xE1     \xE5\xFE ", false, "\u00C7\u00DC\u00DF.\u03C3\u25A0"},
        {"A\xE5      \x9B  ", true, "A\u03C3\u00A2"},
        // Lower-case flags: 0x08 the base, 0x10 the extension; live and deleted
        // names alike, letters of the code page and digits untouched.
        {"README  TXT", false, "readme.TXT", 0x08},
        {"README  TXT", false, "README.txt", 0x10},
        {"READ_ME1TXT", false, "read_me1.txt", 0x18},
        {"\xE5" "EADME  TXT", false, "#eadme.txt", 0x18},
        {"CAF\x90    TXT", false, "caf\u00C9.txt", 0x18},
        {"MAKEFILE   ", false, "makefile", 0x18},
        {"SUBDIR     ", false, "subdir", 0x08, 0x10},
        // A volume label keeps its case whatever byte 12 holds.
        {"MY DISK    ", true, "MY DISK", 0x18, 0x08},
    };
    for (const auto& c : cases) {
        auto e = ShortEntry(c.name11, c.attributes, 3, 1);
        e[12] = c.caseFlags;
        EXPECT_EQ(CFATDirEntry(e).GetShortName(c.noDot), c.expected) << c.name11;
    }
}

TEST(FatDirEntry, StartClusterJoinsBothWords) {
    // The cluster number is stored in two halves, 0x0012 at byte 20 and 0xABCD at byte 26;
    // swapping or dropping one would show in the result.
    auto e = ShortEntry("A       TXT", 0x20, 0x0012ABCD, 1);
    CFATDirEntry entry(e);
    EXPECT_EQ(entry.GetStartCluster(), 0x0012ABCDu);
    // 31 bytes are one short of an entry, which makes it invalid even with the cluster and size
    // check off.
    EXPECT_FALSE(CFATDirEntry(platform::Bytes(e.data(), 31)).IsValid(false));
}

// One long-name entry holds at most 13 UTF-16 units, and the chunk is given back as UTF-8. The
// 13-digit row fills the entry completely, so no terminator is there to stop at.
TEST(FatDirEntry, LongNameChunks) {
    const struct {
        std::u16string units;
        const char* expected;
    } cases[] = {
        {u"Grüße", "Grüße"},
        {u"ab\u3042cd", "ab\u3042cd"},
        {u"1234567890123", "1234567890123"},
        {u"a\xD800z", "a_z"},         // unpaired surrogate
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},  // a pair stays one character
    };
    for (const auto& c : cases) {
        auto e = LongEntry(0x41, c.units);
        std::string out;
        EXPECT_TRUE(CFATDirEntry(e).GetLongNameChunk(out));
        EXPECT_EQ(out, c.expected);
    }
    // An entry without any characters yields no chunk, which is reported by the return value.
    auto empty = LongEntry(0x41, u"");
    std::string out;
    EXPECT_FALSE(CFATDirEntry(empty).GetLongNameChunk(out));
}

TEST(FatDirEntry, LongNameText) {
    EXPECT_TRUE(IsValidLongName("Grüße aus Köln.txt"));
    for (const char* bad : {"", "a:b", "a?", "*", "x|y", "a\\b", "a/b", "\"q\"", "<", ">"})
        EXPECT_FALSE(IsValidLongName(bad)) << bad;
    // The accepted range runs from 2, the first data cluster, to 0x0FFFFFEF; the values just
    // outside both ends are tried as well.
    EXPECT_TRUE(IsValidFAT32ClusterNumber(2));
    EXPECT_TRUE(IsValidFAT32ClusterNumber(0x0FFFFFEF));
    EXPECT_FALSE(IsValidFAT32ClusterNumber(0x0FFFFFF0));
    EXPECT_FALSE(IsValidFAT32ClusterNumber(1));
    // Cut to 32 bits this would be 5, a good number, so the argument has to be taken and compared
    // at 64 bits.
    EXPECT_FALSE(IsValidFAT32ClusterNumber(0x100000005ull));
}

namespace {

// One callback call: the entry's slot in the cluster, the slot where its long name starts (-1 for
// none), and the dots value passed along.
struct Seen {
    std::int32_t index, longNameStart, dotsSeen;
};

class Recorder : public CFatFolderAnalyzeCB {
public:
    void OnDirEntry(FatDirSectorAnalysis&, const CFATDirEntry&, std::int32_t longNameStart, std::int32_t index,
                    std::int32_t dotsSeen, void* user) override {
        seen.push_back({index, longNameStart, dotsSeen});
        // The tests pass the recorder both as callback and as user pointer, so this proves the
        // pointer arrives unchanged; passing another user pointer would fail here.
        EXPECT_EQ(user, this);
    }
    std::vector<Seen> seen;
};

std::vector<std::uint8_t> Cluster(std::initializer_list<Entry> entries, std::size_t bytes = 2048) {
    std::vector<std::uint8_t> c;
    for (const auto& e : entries) Append(c, e);
    // The zeros after the last entry act as the end of the folder, as a first byte of 0 marks a
    // free slot with nothing behind it. Entries longer than `bytes` would be cut off.
    c.resize(bytes, 0);
    return c;
}

Entry Dot(std::uint32_t cluster) { return ShortEntry(".          ", 0x10, cluster, 0); }
Entry DotDot(std::uint32_t cluster) { return ShortEntry("..         ", 0x10, cluster, 0); }

}  // namespace

// Kind 2 is a cluster that opens with dot entries, kind 1 one without them, and 0 no folder, with
// the other results 0 too. Dot entries are not counted: the first row has four good entries but a
// count of 2. They also earn tolerance, since garbage behind them is accepted while garbage behind
// a plain file rejects the cluster. Two live entries in a row with the same start cluster reject
// it, even when both are 0, but a deleted one may repeat it.
TEST(FatDirSectorAnalysis, KindsOfClusters) {
    Entry garbage{};
    garbage.fill(0x01);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint32_t kind, count, self, parent, highest;
    } cases[] = {
        {"dot entries then garbage at slot 4",
         Cluster({Dot(40), DotDot(7), ShortEntry("A       TXT", 0x20, 50, 1), ShortEntry("B       TXT", 0x20, 51, 1),
                  garbage}),
         2, 2, 40, 7, 51},
        {"three files then zeros",
         Cluster({ShortEntry("A       TXT", 0x20, 5, 1), ShortEntry("B       TXT", 0x20, 9, 1),
                  ShortEntry("C       TXT", 0x20, 7, 1)}),
         1, 3, 0, 0, 9},
        {"two files with the same start cluster",
         Cluster({ShortEntry("A       TXT", 0x20, 5, 1), ShortEntry("B       TXT", 0x20, 5, 1)}), 0, 0, 0, 0, 0},
        {"two empty files in a row",
         Cluster({ShortEntry("A       TXT", 0x20, 0, 0), ShortEntry("B       TXT", 0x20, 0, 0)}), 0, 0, 0, 0, 0},
        {"a deleted entry may repeat the cluster",
         Cluster({ShortEntry("A       TXT", 0x20, 5, 1), ShortEntry("\xE5       TXT", 0x20, 5, 1)}), 1, 2, 0, 0, 5},
        {"only long-name entries", Cluster({LongEntry(0x42, u"abc"), LongEntry(0x01, u"def")}), 0, 0, 0, 0, 0},
        {"files then garbage", Cluster({ShortEntry("A       TXT", 0x20, 5, 1), garbage}), 0, 0, 0, 0, 0},
        {"all zeros", Cluster({}), 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FatDirSectorAnalysis a;
        a.SetByteLength(2048);
        EXPECT_EQ(a.Analyze(c.bytes, nullptr, nullptr), c.kind != 0) << c.what;
        EXPECT_EQ(a.GetKind(), c.kind) << c.what;
        EXPECT_EQ(a.GetEntryCount(), c.count) << c.what;
        EXPECT_EQ(a.GetSelfCluster(), c.self) << c.what;
        EXPECT_EQ(a.GetParentCluster(), c.parent) << c.what;
        EXPECT_EQ(a.GetHighestCluster(), c.highest) << c.what;
    }
}

// Slots 0 and 1 are the dots, 2 and 3 the long name with its last piece first (0x42 is piece 2
// plus the last-piece bit 0x40), 4 its short entry and 5 a plain file. Just the two short entries
// are reported, so the long name's start must travel with the first.
TEST(FatDirSectorAnalysis, LongNameRunsReachTheCallback) {
    auto bytes = Cluster({Dot(40), DotDot(7), LongEntry(0x42, u"ng name.txt"), LongEntry(0x01, u"A really lo"),
                          ShortEntry("AREALL~1TXT", 0x20, 60, 10), ShortEntry("PLAIN   TXT", 0x20, 61, 10)});
    FatDirSectorAnalysis a;
    a.SetByteLength(2048);
    Recorder rec;
    ASSERT_TRUE(a.Analyze(bytes, &rec, &rec));
    // Stops the test on a wrong count, as the lines below index into the vector.
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].index, 4);
    EXPECT_EQ(rec.seen[0].longNameStart, 2);
    EXPECT_EQ(rec.seen[0].dotsSeen, 1);
    EXPECT_EQ(rec.seen[1].index, 5);
    // The run that began at slot 2 ended with the entry at slot 4 and must not carry over to this
    // one.
    EXPECT_EQ(rec.seen[1].longNameStart, -1);
}

TEST(FatDirSectorAnalysis, NeverReadsPastItsLength) {
    auto bytes = Cluster({ShortEntry("A       TXT", 0x20, 5, 1), ShortEntry("B       TXT", 0x20, 6, 1)}, 64);
    FatDirSectorAnalysis a;
    a.SetByteLength(4096);  // longer than the buffer: only the buffer is examined
    EXPECT_TRUE(a.Analyze(bytes, nullptr, nullptr));
    EXPECT_EQ(a.GetEntryCount(), 2u);
    // The smaller of set length and buffer counts: 4096 against 64 bytes gave two entries, 32
    // gives one. The count being 1 and not 3 also shows that a second Analyze starts afresh.
    a.SetByteLength(32);
    EXPECT_TRUE(a.Analyze(bytes, nullptr, nullptr));
    EXPECT_EQ(a.GetEntryCount(), 1u);
}

namespace {

// The first bytes of an entry as raw bytes (text cut off by zeros, say).
Entry Raw(std::string_view bytes) {
    Entry e{};
    // Takes at most 32 bytes and leaves the rest zero. Both text rows below are 12 bytes long, so
    // their newline lands on byte 11, the attribute byte, and reads as 0x0A: the label bit beside
    // another one.
    std::copy_n(bytes.begin(), std::min(bytes.size(), e.size()), e.begin());
    return e;
}

}  // namespace

// Sectors the deep search meets: the ends of text and program files, cut off
// by zeros, are no folder; the clusters of real folders, whatever they hold
// (labels with blanks, deleted long names, the archive bit on a label), are.
TEST(FatDirSectorAnalysis, OnlyEntriesShapedLikeAFoldersMakeOne) {
    // Each variant changes one byte of a slot that is accepted unchanged in the "files, a folder
    // and a long name" row, so a refusal can be traced to that byte.
    Entry longType = LongEntry(0x41, u"photo.jpg");
    longType[12] = 0x20;  // a long-name slot's type byte is zero
    Entry longCluster = LongEntry(0x41, u"photo.jpg");
    longCluster[26] = 0x31;  // and so is its cluster field
    Entry longOrder = LongEntry(0x41, u"photo.jpg");
    // The low six bits give the order: 0x7F is 63 plus the last-piece bit. At 13 characters a
    // slot, the 255 allowed need no more than 20 slots.
    longOrder[0] = 0x7F;  // order 63: no name is that long
    Entry deletedLong = LongEntry(0x41, u"photo.jpg");
    // Deletion overwrites the order byte. Read as an order, 0xE5 would be 37 and too high, so
    // deleted slots have to be exempt from that rule.
    deletedLong[0] = 0xE5;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool folder;
    } cases[] = {
        {"a text file's last line", Cluster({Raw("S SOFTWARE.\n")}), false},
        {"a text file's last words", Cluster({Raw("Version 2.0\n")}), false},
        {"a dot inside a name", Cluster({ShortEntry("README.TXT ", 0x20, 5, 10)}), false},
        {"a blank inside a base name", Cluster({ShortEntry("MY FILE TXT", 0x20, 5, 10)}), false},
        {"a blank inside an extension", Cluster({ShortEntry("FILE    T T", 0x20, 5, 10)}), false},
        {"the label bit beside others", Cluster({ShortEntry("FILE    TXT", 0x0A, 0, 0)}), false},
        {"the top attribute bit", Cluster({ShortEntry("FILE    TXT", 0xA0, 5, 10)}), false},
        {"a start cluster among the marks", Cluster({ShortEntry("FILE    TXT", 0x20, 0xFFFF1234, 10)}), false},
        {"a long-name slot with a type", Cluster({longType, ShortEntry("PHOTO   JPG", 0x20, 5, 10)}), false},
        {"a long-name slot with a cluster", Cluster({longCluster, ShortEntry("PHOTO   JPG", 0x20, 5, 10)}), false},
        {"a long-name slot of order 63", Cluster({longOrder, ShortEntry("PHOTO   JPG", 0x20, 5, 10)}), false},
        {"files, a folder and a long name",
         Cluster({LongEntry(0x41, u"photo.jpg"), ShortEntry("PHOTO   JPG", 0x20, 5, 10),
                  ShortEntry("DOCS       ", 0x10, 9, 0), ShortEntry("A_B~1   TXT", 0x21, 12, 3)}),
         true},
        {"a label with blanks and the archive bit",
         Cluster({ShortEntry("MY DISK    ", 0x28, 0, 0), ShortEntry("PHOTO   JPG", 0x20, 5, 10)}), true},
        {"a label with blanks", Cluster({ShortEntry("MY DISK    ", 0x08, 0, 0), ShortEntry("A       TXT", 0x20, 5, 1)}),
         true},
        {"a deleted long name and its deleted entry",
         Cluster({deletedLong, ShortEntry("\xE5HOTO   JPG", 0x20, 5, 10), ShortEntry("KEPT    TXT", 0x20, 7, 1)}),
         true},
        {"a folder of dot entries", Cluster({Dot(40), DotDot(0), ShortEntry("A       TXT", 0x20, 50, 1)}), true},
    };
    for (const auto& c : cases) {
        FatDirSectorAnalysis a;
        // The buffers are 2048 bytes, but just the first 16 slots are examined; every row's
        // entries fit well within them.
        a.SetByteLength(512);
        EXPECT_EQ(a.Analyze(c.bytes, nullptr, nullptr), c.folder) << c.what;
    }
}
