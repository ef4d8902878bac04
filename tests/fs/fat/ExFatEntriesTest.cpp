/*
 * Checks the rules that tell plausible 32-byte exFAT directory entries from damaged ones. Most
 * tests run a table: a helper from ExFatBuilder.h makes a good entry or set, one detail is
 * changed, and the verdict is compared with the expected one. Whole entry sets then go through the
 * set checksum, in use and deleted, and through ExFatSetBytes, which weighs that checksum against
 * reserved stream fields. RootCluster and CheckSets carry the same checksum over to real volumes,
 * where fsck.exfat gives a second opinion. The last tests cover the label scan of the root
 * directory and the conversion of UTF-16 text to bytes.
 */
#include "fs/fat/CExFatDBR.h"
#include "fs/fat/ExFatDirEntries.h"
#include "fs/fat/ExFatSetBytes.h"

#include "ExFatBuilder.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fat_test;

namespace {
// The geometry handed to the checks: kS and kC are shifts, kN a count of sectors. Sectors have 1
// << 9 = 512 bytes, clusters 8 sectors or 4096 bytes, and the device 131072 sectors, so kN << kS
// is 67108864 bytes.
constexpr std::uint32_t kS = 9, kC = 3;
constexpr std::uint64_t kN = 131072;
}  // namespace

// The SecondaryCount limits follow from the layout of a set: one stream entry and at least one
// name entry make 2, and the longest name, 255 characters at 15 per entry, needs 17 name entries
// and so makes 18.
TEST(ExFatEntries, FileEntryRules) {
    const struct {
        const char* what;
        std::function<void(Entry32&)> change;
        bool valid;
    } cases[] = {
        {"as built", [](Entry32&) {}, true},
        {"SecondaryCount 1", [](Entry32& e) { e[1] = 1; }, false},
        {"SecondaryCount 18", [](Entry32& e) { e[1] = 18; }, true},
        {"SecondaryCount 19", [](Entry32& e) { e[1] = 19; }, false},
        {"Create10msIncrement 200", [](Entry32& e) { e[20] = 200; }, false},
        {"LastModified10msIncrement 199", [](Entry32& e) { e[21] = 199; }, true},
        {"CreateTimestamp 0", [](Entry32& e) { Put(e, 8, 0, 4); }, false},
        {"accessed on day 0", [](Entry32& e) { Put(e, 16, ExFatStamp(2020, 1, 0, 1, 1, 0), 4); }, false},
        {"modified in month 13", [](Entry32& e) { Put(e, 12, ExFatStamp(2020, 13, 1, 1, 1, 0), 4); }, false},
        {"hour 24", [](Entry32& e) { Put(e, 12, ExFatStamp(2020, 1, 1, 24, 0, 0), 4); }, false},
        {"word at 6 with the top bit of an encrypted folder", [](Entry32& e) { e[7] = 0x80; }, true},
        {"word at 6 with any bits", [](Entry32& e) { e[6] = 1; }, true},
        {"reserved byte 31", [](Entry32& e) { e[31] = 1; }, false},
        {"UTC offsets are not looked at", [](Entry32& e) { e[22] = 0xFF; e[24] = 0x80; }, true},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh good entry, so a refusal can only come from the one change
        // made to it.
        auto e = FileEntry(2, 0x20);
        c.change(e);
        EXPECT_EQ(IsValidFileEntry(e), c.valid) << c.what;
    }
}

// A first cluster of 0 passes for an empty file, 1 is refused, and 0xFFFFFFF6 is the highest
// number taken. The length limit is exclusive: kN << kS, exactly the size of the device, already
// counts as too long.
TEST(ExFatEntries, StreamEntryRules) {
    const struct {
        const char* what;
        Entry32 entry;
        std::function<void(Entry32&)> change;
        bool valid;
    } cases[] = {
        {"file in clusters", StreamEntry(4, 10, 5000, false), [](Entry32&) {}, true},
        {"FirstCluster 1", StreamEntry(4, 1, 5000, false), [](Entry32&) {}, false},
        {"empty file", StreamEntry(4, 0, 0, false), [](Entry32&) {}, true},
        {"FirstCluster 0xFFFFFFF6", StreamEntry(4, 0xFFFFFFF6, 1, false), [](Entry32&) {}, true},
        {"FirstCluster 0xFFFFFFF7", StreamEntry(4, 0xFFFFFFF7, 1, false), [](Entry32&) {}, false},
        {"longer than the device", StreamEntry(4, 10, kN << kS, false), [](Entry32&) {}, false},
        {"ValidDataLength longer than the device", StreamEntry(4, 10, 100, false),
         [](Entry32& e) { Put(e, 8, kN << kS, 8); }, false},
        {"contiguous run past the cluster space", StreamEntry(4, 0xFFFFFF00, 0x1000 << kC, true),
         [](Entry32&) {}, false},
        {"same run through the FAT is not bounded", StreamEntry(4, 0xFFFFFF00, 0x1000 << kC, false),
         [](Entry32&) {}, true},
        // Windows writes values into the reserved fields of an encrypted
        // folder's stream entries: the set's checksum guards those sets.
        {"reserved byte 2", StreamEntry(4, 10, 100, false), [](Entry32& e) { e[2] = 0x0F; }, true},
        {"reserved word 6", StreamEntry(4, 10, 100, false), [](Entry32& e) { e[7] = 1; }, true},
        {"reserved dword 16", StreamEntry(4, 10, 100, false), [](Entry32& e) { e[17] = 1; }, true},
    };
    for (const auto& c : cases) {
        auto e = c.entry;
        c.change(e);
        EXPECT_EQ(IsValidStreamEntry(e, kS, kC, kN), c.valid) << c.what;
    }
    // Why an entry fails: a length past the device (or the cluster numbers)
    // alone is told apart from a malformed entry.
    const struct {
        const char* what;
        Entry32 entry;
        ExFatStreamCheck check;
    } causes[] = {
        {"fits", StreamEntry(4, 10, 5000, false), ExFatStreamCheck::kValid},
        {"longer than the device", StreamEntry(4, 10, kN << kS, false), ExFatStreamCheck::kLongerThanDevice},
        {"contiguous run past the cluster space", StreamEntry(4, 0xFFFFFF00, 0x1000 << kC, true),
         ExFatStreamCheck::kLongerThanDevice},
        {"FirstCluster 1 and too long", StreamEntry(4, 1, kN << kS, false), ExFatStreamCheck::kInvalid},
        {"reserved byte 2 and too long", [] { auto e = StreamEntry(4, 10, kN << kS, false); e[2] = 1; return e; }(),
         ExFatStreamCheck::kLongerThanDevice},
    };
    // A malformed field outranks the length: first cluster 1 with an overlong length gives
    // kInvalid. A reserved byte is no such field, so with the same length the answer stays
    // kLongerThanDevice.
    for (const auto& c : causes) EXPECT_EQ(CheckStreamEntry(c.entry, kS, kC, kN), c.check) << c.what;
    // A corrupt shift never shifts out of range.
    auto e = StreamEntry(4, 10, 100, true);
    EXPECT_TRUE(IsValidStreamEntry(e, 200, 200, kN));
}

// Names and labels treat what follows their text differently. A name ends at its first zero unit
// and the rest is ignored, so the '?' at byte 10, two units past the end of "ab", does no harm. A
// label ends at its CharacterCount, and a unit left behind that count makes it invalid.
TEST(ExFatEntries, NameAndLabelRules) {
    const struct {
        const char* what;
        Entry32 entry;
        bool name;
    } names[] = {
        {"plain", NameEntry(u"hello.txt"), true},
        {"fifteen characters", NameEntry(u"123456789012345"), true},
        {"flags 0x01", [] { auto e = NameEntry(u"a"); e[1] = 1; return e; }(), false},
        {"'?'", NameEntry(u"a?b"), false},
        {"U+3042", NameEntry(u"\u3042"), true},
        {"0xFF", NameEntry(u"a\u00FF"), false},
        {"control character", NameEntry(u"a\u0019"), false},
        {"empty", NameEntry(u""), false},
        {"bad character after the end is not looked at", [] { auto e = NameEntry(u"ab"); Put(e, 10, '?', 2); return e; }(), true},
    };
    for (const auto& c : names) EXPECT_EQ(IsValidNameEntry(c.entry), c.name) << c.what;

    const struct {
        const char* what;
        Entry32 entry;
        bool valid;
    } labels[] = {
        {"plain", LabelEntry(u"MyLabel"), true},
        {"eleven characters", LabelEntry(u"ABCDEFGHIJK"), true},
        {"empty label", LabelEntry(u""), true},
        {"CharacterCount 12", [] { auto e = LabelEntry(u"ABC"); e[1] = 12; return e; }(), false},
        {"count 3 with a fourth unit", [] { auto e = LabelEntry(u"ABCD"); e[1] = 3; return e; }(), false},
        {"reserved byte", [] { auto e = LabelEntry(u"ABC"); e[30] = 1; return e; }(), false},
        {"'*'", LabelEntry(u"A*"), false},
    };
    for (const auto& c : labels) EXPECT_EQ(IsValidLabelEntry(c.entry), c.valid) << c.what;
}

TEST(ExFatEntries, BitmapAndUpcaseRules) {
    Entry32 bitmap{};
    bitmap[0] = 0x81;
    Put(bitmap, 20, 2, 4);
    // One bit per cluster: 131072 sectors at 8 per cluster are 16384 clusters, which take 2048
    // bytes.
    Put(bitmap, 24, 2048, 8);
    Entry32 upcase{};
    upcase[0] = 0x82;
    Put(upcase, 4, 0xE619D30D, 4);
    Put(upcase, 20, 3, 4);
    Put(upcase, 24, 5836, 8);
    EXPECT_TRUE(IsValidBitmapEntry(bitmap, kS, kC, kN));
    EXPECT_TRUE(IsValidUpcaseEntry(upcase, kS, kC, kN));
    auto b = bitmap;
    b[1] = 1;  // flags: not checked
    EXPECT_TRUE(IsValidBitmapEntry(b, kS, kC, kN));
    // b keeps the flag that was just accepted, so this refusal is due to the reserved byte alone.
    b[5] = 1;
    EXPECT_FALSE(IsValidBitmapEntry(b, kS, kC, kN));
    auto u = upcase;
    u[2] = 1;
    EXPECT_FALSE(IsValidUpcaseEntry(u, kS, kC, kN));
    u = upcase;
    // 5836 bytes fill two clusters of 4096, so a table starting at 0xFFFFFFF6 would also cover
    // 0xFFFFFFF7, the mark for a bad cluster. The same start passes above for a stream of one
    // byte.
    Put(u, 20, 0xFFFFFFF6, 4);
    EXPECT_FALSE(IsValidUpcaseEntry(u, kS, kC, kN));
    u = upcase;
    Put(u, 20, 0xFFFFFFF0, 4);
    // 16 clusters from 0xFFFFFFF0 would end at 0xFFFFFFFF. Their 65536 bytes are far below the
    // device size, so the length limit is not what refuses them.
    Put(u, 24, std::uint64_t{0x10} << (kS + kC), 8);  // runs into the reserved cluster values
    EXPECT_FALSE(IsValidUpcaseEntry(u, kS, kC, kN));
}

// The two functions answer different questions. The field check tests each part against its own
// range, so 30 February passes, while the conversion needs a real day and gives 0. Seconds are
// stored halved: 60 becomes 30, which still fits the five bits and has to be refused by its value.
TEST(ExFatEntries, Timestamps) {
    const struct {
        std::uint32_t stamp;
        bool valid;
        const char* utc;  // expected FILETIME as civil time, "" for 0
    } cases[] = {
        {ExFatStamp(2022, 11, 30, 23, 59, 58), true, "2022-11-30 23:59:58"},
        {ExFatStamp(1980, 1, 1, 0, 0, 0), true, "1980-01-01 00:00:00"},
        {ExFatStamp(2107, 12, 31, 23, 59, 58), true, "2107-12-31 23:59:58"},
        {0, false, ""},
        {ExFatStamp(2021, 2, 30, 1, 1, 0), true, ""},  // plausible by the fields, no real day
        {ExFatStamp(2021, 2, 3, 1, 1, 60), false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidExFatTimestamp(c.stamp), c.valid) << std::hex << c.stamp;
        std::uint64_t ft = ExFatTimestampToFileTime(c.stamp);
        // A FILETIME of 0 stands for no time, and taking the epoch distance from it would wrap
        // below zero, so the civil time is not compared.
        if (*c.utc == 0) {
            EXPECT_EQ(ft, 0u) << std::hex << c.stamp;
            continue;
        }
        // FILETIME counts 100 ns steps from 1601, hence 10000000 per second; 11644473600 seconds
        // lie between 1601 and 1970, where time_t starts.
        std::time_t t = static_cast<std::time_t>(ft / 10000000 - 11644473600ull);
        std::tm tm{};
        // UTC keeps the result independent of the time zone of the machine running the test.
        gmtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        EXPECT_STREQ(buf, c.utc);
        // The stamp has a resolution of two seconds and no 10 ms increment is passed in, so no
        // fraction of a second may appear.
        EXPECT_EQ(ft % 10000000, 0u);
    }
}

TEST(ExFatEntries, ChecksumAndItsDeletedVariant) {
    auto set = FileSet(u"A file name longer than fifteen.txt", 10, 5000, true);
    // The checksum lies little-endian in bytes 2 and 3 of the file entry. It is passed separately,
    // so the copies below can be changed while the expected value stays the same.
    const std::uint16_t stored = static_cast<std::uint16_t>(set[2] | (set[3] << 8));
    EXPECT_TRUE(ExFatEntrySetChecksumMatches(set, set.size(), stored));

    // The 35-character name takes three name entries, so the set has 5 * 32 = 160 bytes. The flips
    // hit the file entry (0, 1, 4), the stream entry (40), the first name entry (70) and the
    // unused tail of the last one, which is summed too.
    for (std::size_t flip : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{40}, std::size_t{70}, set.size() - 1}) {
        auto bad = set;
        bad[flip] ^= 0x10;
        EXPECT_FALSE(ExFatEntrySetChecksumMatches(bad, bad.size(), stored)) << "byte " << flip;
    }
    auto checksumOnly = set;
    checksumOnly[2] ^= 0xFF;  // the checksum field itself is not summed
    EXPECT_TRUE(ExFatEntrySetChecksumMatches(checksumOnly, checksumOnly.size(), stored));

    auto deleted = set;
    // Deletion clears the top bit of each entry's type, for example 0x85 to 0x05, and leaves the
    // stored checksum alone. The check therefore has to sum the type bytes as they were in use.
    for (std::size_t off = 0; off < deleted.size(); off += 32) deleted[off] &= 0x7F;
    EXPECT_TRUE(ExFatEntrySetChecksumMatches(deleted, deleted.size(), stored));
    auto deletedChanged = deleted;
    deletedChanged[2 * 32 + 4] ^= 1;  // one name character
    EXPECT_FALSE(ExFatEntrySetChecksumMatches(deletedChanged, deletedChanged.size(), stored));
    // Only a deleted file entry (0x05) gets the in-use reading.
    auto wrongType = deleted;
    wrongType[0] = 0x04;
    EXPECT_FALSE(ExFatEntrySetChecksumMatches(wrongType, wrongType.size(), stored));
    // An empty range matches nothing, even with the right stored value.
    EXPECT_FALSE(ExFatEntrySetChecksumMatches(set, 0, stored));
}

// A set is taken whatever its checksum says, unless its stream entry carries
// reserved fields: then its checksum decides, the deleted form included.
TEST(ExFatEntries, ReservedStreamFieldsLetTheChecksumDecide) {
    const struct {
        const char* what;
        std::size_t reserved;  // offset in the set of a reserved byte set to 0x0F; 0 for none
        bool sumFixed;         // the checksum written after that change
        bool deleted;
        bool accepted;
    } cases[] = {
        {"plain set", 0, true, false, true},
        {"plain set, checksum off", 0, false, false, true},
        {"reserved byte 2, checksum matches", 32 + 2, true, false, true},
        {"reserved byte 2, checksum off", 32 + 2, false, false, false},
        {"reserved word 6, checksum off", 32 + 7, false, false, false},
        {"reserved dword 16, checksum off", 32 + 18, false, false, false},
        {"deleted, reserved byte 2, checksum matches", 32 + 2, true, true, true},
        {"deleted, reserved byte 2, checksum off", 32 + 2, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto set = FileSet(u"encrypted file.txt", 10, 5000, true);
        // Offset 0 can stand for "none" because it holds the type byte of the file entry, which is
        // never a reserved field.
        if (c.reserved) set[c.reserved] = 0x0F;
        // The order of the steps matters: the sum covers the reserved byte, so it is written after
        // that change, and before the deletion, because a real deletion does not update it.
        if (c.sumFixed) PutLE(set, 2, SetSum(set), 2);
        else set[3] ^= 0x40;
        if (c.deleted)
            for (std::size_t off = 0; off < set.size(); off += 32) set[off] &= 0x7F;
        EXPECT_EQ(StreamReservedFieldsSet(platform::Bytes(set).subspan(32, 32)), c.reserved != 0);
        ExFatSetBytes bytes;
        // The file entry starts the set and the others are added in disk order. The exFAT checksum
        // rotates before each byte, so entries in another order would give another sum.
        bytes.Start(platform::Bytes(set).first(32));
        for (std::size_t off = 32; off < set.size(); off += 32) bytes.Add(platform::Bytes(set).subspan(off, 32));
        EXPECT_EQ(bytes.Accepts(), c.accepted);
    }
}

namespace {
// The first cluster of the root directory of an exFAT image, or empty.
std::vector<std::uint8_t> RootCluster(const std::vector<std::uint8_t>& img, std::size_t volumeOffset = 0) {
    // An image too short, without a valid exFAT boot sector at volumeOffset, or cut off before the
    // end of the root cluster gives an empty result, which callers can skip.
    if (img.size() < volumeOffset + 512) return {};
    CExFatDBR dbr(platform::Bytes(img.data() + volumeOffset, 512));
    if (!dbr.IsValid(512)) return {};
    // Cluster numbers start at 2, the first cluster of the heap. With 8 sectors per cluster, root
    // cluster 5 begins (5 - 2) * 8 = 24 sectors behind the heap offset.
    const std::uint64_t sector = dbr.GetClusterHeapOffset() +
                                 std::uint64_t{dbr.GetRootDirectoryCluster() - 2} * dbr.GetSectorsPerCluster();
    const std::uint64_t off = volumeOffset + sector * 512, len = std::uint64_t{dbr.GetSectorsPerCluster()} * 512;
    if (off + len > img.size()) return {};
    return std::vector<std::uint8_t>(img.begin() + off, img.begin() + off + len);
}

// The matching counts are part of the totals beside them, so all checksums are right when the two
// are equal.
struct SetCounts {
    int inUse = 0, inUseMatching = 0, deleted = 0, deletedMatching = 0;
};

SetCounts CheckSets(const std::vector<std::uint8_t>& dir) {
    SetCounts n;
    // The walk moves on by one entry even after a whole set; stream and name entries have other
    // types and are passed over. A zero entry does not stop it.
    for (std::size_t off = 0; off + 32 <= dir.size(); off += 32) {
        const std::uint8_t type = dir[off];
        if (type != 0x85 && type != 0x05) continue;
        // SecondaryCount leaves out the file entry itself: a count of 2 means 3 entries, 96 bytes.
        const std::size_t len = 32u * (1u + dir[off + 1]);
        // A set that runs on past this cluster cannot be summed from the bytes at hand, so it ends
        // the walk uncounted.
        if (off + len > dir.size()) break;
        const std::uint16_t stored = static_cast<std::uint16_t>(dir[off + 2] | (dir[off + 3] << 8));
        const bool ok = ExFatEntrySetChecksumMatches(platform::Bytes(dir.data() + off, len), len, stored);
        (type == 0x85 ? n.inUse : n.deleted)++;
        (type == 0x85 ? n.inUseMatching : n.deletedMatching) += ok ? 1 : 0;
    }
    return n;
}
}  // namespace

// A set written into the root of a fresh mkfs.exfat volume passes our check
// and the volume checker alike; a flipped byte fails both.
TEST(ExFatEntries, ChecksumAgreesWithTheVolumeChecker) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.exfat", "fsck.exfat");
    const qvtest::MadeImage& made = qvtest::Volume({8u << 20, {"mkfs.exfat", "-L", "QV"}});
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    qvtest::TempDir dir;
    const std::string img = (dir.path() / "x.img").string();
    auto bytes = qvtest::ReadFileBytes(made.path);
    CExFatDBR dbr(platform::Bytes(bytes.data(), 512));
    ASSERT_TRUE(dbr.IsValid(512));
    const std::uint64_t rootOff =
        (dbr.GetClusterHeapOffset() + std::uint64_t{dbr.GetRootDirectoryCluster() - 2} * dbr.GetSectorsPerCluster()) * 512;
    // A zero type marks the end of the directory. The set has to go into the first such slot,
    // directly behind the entries mkfs.exfat wrote, since a reader stops there and would miss
    // anything placed later.
    std::size_t slot = 0;
    while (bytes[rootOff + slot * 32] != 0) ++slot;

    // An empty file owns no clusters, so neither the allocation bitmap nor the FAT needs a change
    // for fsck.exfat to accept the volume.
    auto set = FileSet(u"HELLO.TXT", 0, 0, false);
    std::copy(set.begin(), set.end(), bytes.begin() + rootOff + slot * 32);
    qvtest::WriteFileBytes(img, bytes);
    // With -n the checker repairs nothing, so its exit status reflects the image as written.
    EXPECT_TRUE(qvtest::RunTool({"fsck.exfat", "-n", img}).Ok());
    auto root = RootCluster(bytes);
    SetCounts n = CheckSets(root);
    EXPECT_EQ(n.inUse, 1);
    EXPECT_EQ(n.inUseMatching, 1);

    bytes[rootOff + slot * 32 + 2 * 32 + 2] ^= 0x01;  // 'H' -> 'I' in the name
    qvtest::WriteFileBytes(img, bytes);
    EXPECT_FALSE(qvtest::RunTool({"fsck.exfat", "-n", img}).Ok());
    // The file entry's type is untouched, so the set is still found and counted as in use; its
    // checksum is what no longer fits.
    n = CheckSets(RootCluster(bytes));
    EXPECT_EQ(n.inUseMatching, 0);
}

TEST(ExFatEntries, RealVolumesChecksum) {
    int images = 0, sets = 0;
    for (const char* file : {"exfat_win.raw.gz", "exfat_lin_part.raw.gz", "win_exfat_7.raw.gz", "exfat_orphan.raw.gz"}) {
        auto img = qvtest::FixtureBytes(FixturesDir() / "dfir_ntfs" / file);
        if (!img) continue;
        auto root = RootCluster(*img);
        if (root.empty()) continue;  // partitioned image
        ++images;
        SetCounts n = CheckSets(root);
        EXPECT_EQ(n.inUseMatching, n.inUse) << file;
        EXPECT_EQ(n.deletedMatching, n.deleted) << file;
        sets += n.inUse + n.deleted;
    }
    if (images == 0) GTEST_SKIP() << "shared exFAT fixtures not present";
    // The comparisons above also hold for a root without any sets (0 equals 0), so at least one
    // set must have been summed.
    EXPECT_GT(sets, 0);
}

TEST(ExFatEntries, LabelScan) {
    Entry32 bitmap{};
    bitmap[0] = 0x81;
    Put(bitmap, 20, 2, 4);
    Put(bitmap, 24, 2048, 8);
    auto label = LabelEntry(u"Fotos");
    auto file = FileSet(u"a.txt", 10, 100, false);
    Entry32 guid{};
    guid[0] = 0xA0;

    // Joins the parts without adding a zero entry at the end, because a zero entry itself makes
    // the scan report an early end.
    auto build = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> v;
        for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    auto vec = [](const Entry32& e) { return std::vector<std::uint8_t>(e.begin(), e.end()); };

    const struct {
        const char* what;
        std::vector<std::uint8_t> entries;
        bool endedEarly;
        std::u16string label;
    } cases[] = {
        {"label, bitmap, file", build({vec(label), vec(bitmap), file}), false, u"Fotos"},
        {"label then an unhandled type", build({vec(label), vec(guid), file}), true, u"Fotos"},
        {"a broken file entry before the label", build({vec(FileEntry(1, 0)), vec(label)}), true, u""},
        {"ends at a zero entry", build({vec(bitmap), vec(Entry32{}), vec(label)}), true, u""},
        {"empty label copies nothing", build({vec(LabelEntry(u""))}), false, u""},
    };
    // The scan returns true when an entry stopped it before the given length was used up. A label
    // met before that point stays in out.
    for (const auto& c : cases) {
        // Twelve zeroed units hold the longest label, 11 characters, and the terminator that the
        // string built from out.data() relies on.
        std::array<char16_t, 12> out{};
        EXPECT_EQ(ScanExFatRootEntriesForLabel(c.entries, c.entries.size(), out, kS, kC, kN), c.endedEarly) << c.what;
        EXPECT_EQ(std::u16string(out.data()), c.label) << c.what;
    }
    // The length given limits the walk even when the buffer is longer.
    auto entries = build({vec(bitmap), vec(guid)});
    std::array<char16_t, 12> out{};
    EXPECT_FALSE(ScanExFatRootEntriesForLabel(entries, 32, out, kS, kC, kN));
    // 5000 is far more than the 64 bytes held here; the 0xA0 entry at offset 32 ends the walk,
    // which the 32 above kept out of reach.
    EXPECT_TRUE(ScanExFatRootEntriesForLabel(entries, 5000, out, kS, kC, kN));
}

TEST(ExFatEntries, WideToAnsiUnderscoreStaysInItsRoom) {
    const char16_t text[] = u"K\u00F6ln \u3042\xD800";
    std::string out;
    // The seven units end in a lone surrogate, which has no UTF-8 form and becomes '_'.
    EXPECT_TRUE(WideToAnsiUnderscore(text, 7, out, 100));
    EXPECT_EQ(out, "K\xC3\xB6ln \xE3\x81\x82_");
    EXPECT_TRUE(WideToAnsiUnderscore(text, 7, out, 4));  // room for 3 bytes: "K" + "ö"
    // The text is cut between whole characters and still counts as converted; only the call with
    // no input units returns false.
    EXPECT_EQ(out, "K\xC3\xB6");
    EXPECT_FALSE(WideToAnsiUnderscore(text, 0, out, 100));
}
