// The exFAT deep search's directory-sector parser on synthetic sectors:
// fragments, their cluster-size bounds, and entry sets cut at a cluster end
// joined with their rest in either order.
#include "fs/fat/ExFatDirEntryLayout.h"
#include "fs/fat/ExFatEntrySetCollector.h"

#include "ExFatBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fat_test;

namespace {

constexpr std::uint64_t kDeviceSectors = 1 << 20;
using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// Sectors of 512 bytes, zero-padded.
Bytes Sectors(const Bytes& content, std::size_t sectors) {
    Bytes out = content;
    out.resize(sectors * 512, 0);
    return out;
}

ExFatEntrySetCollector Collector() {
    ExFatEntrySetCollector c;
    c.Configure(9, kDeviceSectors);
    return c;
}

std::vector<std::string> Names(const ExFatDirFragment& f) {
    std::vector<std::string> names;
    for (const auto* list : {&f.liveSets, &f.deletedSets})
        for (const ExFatEntrySet& s : *list) names.push_back(s.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A sector of five 3-entry sets (15 entries) whose last entry heads a set
// whose stream and name entries open another sector.
struct SplitCluster {
    Bytes head;  // the sector ending with the file entry of "cut.txt"
    Bytes tail;  // stream and name of "cut.txt", then "after.txt"
    SplitCluster() {
        for (int i = 0; i < 5; ++i) Append(head, FileSet(u"a" + std::u16string(1, u'0' + i), 10 + i, 100, false));
        const Bytes cut = FileSet(u"cut.txt", 40, 5000, true);
        head.insert(head.end(), cut.begin(), cut.begin() + 32);
        tail.assign(cut.begin() + 32, cut.end());
        Append(tail, FileSet(u"after.txt", 41, 10, false));
    }
};

}  // namespace

// The cut set turns up once, whole, in whichever fragment saw the second part,
// and the two fragments know each other, whichever was seen first.
TEST(ExFatFragments, SplitSetJoinsInEitherOrder) {
    for (const bool headFirst : {true, false}) {
        SCOPED_TRACE(headFirst ? "head first" : "tail first");
        const SplitCluster c;
        ExFatEntrySetCollector col = Collector();
        const std::int64_t headAt = headFirst ? 100 : 500, tailAt = headFirst ? 500 : 100;
        std::unique_ptr<ExFatDirFragment> head, tail;
        auto feed = [&](std::int64_t at, const Bytes& sector) {
            const Bytes bytes = Sectors(sector, 3);  // the sector and two zero sectors behind it
            EXPECT_TRUE(col.AnalyzeSector(at, bytes));
            return col.TakeFragment();
        };
        if (headFirst) {
            head = feed(headAt, c.head);
            tail = feed(tailAt, c.tail);
        } else {
            tail = feed(tailAt, c.tail);
            head = feed(headAt, c.head);
        }
        ASSERT_TRUE(head && tail);
        EXPECT_TRUE(head->flags & ExFatDirFragment::kContinuesInSplit);
        EXPECT_TRUE(tail->flags & ExFatDirFragment::kStartsInsideSet);
        EXPECT_EQ(col.FindSuccessor(headAt), tailAt);
        EXPECT_EQ(col.FindPredecessor(tailAt), headAt);

        std::vector<std::string> all = Names(*head);
        const auto tailNames = Names(*tail);
        all.insert(all.end(), tailNames.begin(), tailNames.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4", "after.txt", "cut.txt"}));
        const ExFatDirFragment& joinedIn = headFirst ? *tail : *head;
        auto cut = std::find_if(joinedIn.liveSets.begin(), joinedIn.liveSets.end(),
                                [](const ExFatEntrySet& s) { return s.name == "cut.txt"; });
        ASSERT_NE(cut, joinedIn.liveSets.end());
        EXPECT_EQ(cut->firstCluster, 40u);
        EXPECT_EQ(cut->dataLength, 5000u);
        EXPECT_EQ(cut->noFatChain, 1);
    }
}

// A set that runs on into the next sector of the same cluster is no split:
// its checksum holds over the bytes behind the sector.
TEST(ExFatFragments, SetRunningIntoNextSectorIsNotSplit) {
    const SplitCluster c;
    Bytes both = Sectors(c.head, 1);
    Append(both, Sectors(c.tail, 2));
    ExFatEntrySetCollector col = Collector();
    EXPECT_FALSE(col.AnalyzeSector(7, both));
    EXPECT_TRUE(col.AnalyzeSector(8, platform::Bytes(both).subspan(512)));
    auto f = col.TakeFragment();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->flags & (ExFatDirFragment::kContinuesInSplit | ExFatDirFragment::kStartsInsideSet), 0u);
    EXPECT_EQ(f->firstSector, 7);
    EXPECT_EQ(f->span, 2u);
    EXPECT_EQ(Names(*f), (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4", "after.txt", "cut.txt"}));
}

// A folder of 4096 bytes bounds the cluster at 8 sectors: a fragment of full
// sectors closes at its eighth; deleted sets go to their own list; a
// contiguous file of 8192 bytes two clusters below the next file needs
// clusters of at least 4096 bytes.
TEST(ExFatFragments, ClusterBoundsAndClosing) {
    Bytes sector;
    Append(sector, FileSet(u"dir", 20, 4096, false, 0x10));
    Append(sector, FileSet(u"big", 30, 8192, true));
    Append(sector, FileSet(u"next", 32, 1, false));
    Bytes deleted = FileSet(u"gone", 50, 10, false);
    for (std::size_t off = 0; off < deleted.size(); off += 32) deleted[off] &= 0x7F;
    Append(sector, deleted);
    Append(sector, FileSet(u"sixteen-entries-x", 60, 1, false));  // a name of two entries fills the sector
    ASSERT_EQ(sector.size(), 512u);

    ExFatEntrySetCollector col = Collector();
    Bytes eight;
    for (int i = 0; i < 10; ++i) Append(eight, sector);
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(col.AnalyzeSector(1000 + i, platform::Bytes(eight).subspan(512 * i))) << i;
    EXPECT_TRUE(col.AnalyzeSector(1007, platform::Bytes(eight).subspan(512 * 7)));
    auto f = col.TakeFragment();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->span, 8u);
    EXPECT_EQ(f->clusterUpperBound, 8u);
    EXPECT_EQ(f->clusterLowerBound, 8u);
    EXPECT_FALSE(f->IsSizeOutOfBounds(8));
    EXPECT_TRUE(f->IsSizeOutOfBounds(4));
    EXPECT_TRUE(f->IsSizeOutOfBounds(16));
    ASSERT_FALSE(f->deletedSets.empty());
    EXPECT_EQ(f->deletedSets.front().name, "gone");
    EXPECT_EQ(f->deletedSets.front().inUse, 0);
    EXPECT_TRUE(std::is_sorted(f->liveSets.begin(), f->liveSets.end(),
                               [](const ExFatEntrySet& a, const ExFatEntrySet& b) { return a.firstCluster < b.firstCluster; }));
    EXPECT_EQ(f->lowestFirstCluster, 20u);
    EXPECT_FALSE(f->liveFolderClusters.empty());
}

// Sectors that stop the visit: a second live label; nothing parseable leaves
// no fragment to take.
TEST(ExFatFragments, VisitStops) {
    Bytes labels;
    Append(labels, [] { auto e = LabelEntry(u"ONE"); return Bytes(e.begin(), e.end()); }());
    Append(labels, [] { auto e = LabelEntry(u"TWO"); return Bytes(e.begin(), e.end()); }());
    // A set after the stop is taken only where its checksum holds.
    Bytes never = FileSet(u"never", 9, 1, false);
    never[2] ^= 1;
    Append(labels, never);
    ExFatEntrySetCollector col = Collector();
    EXPECT_TRUE(col.AnalyzeSector(5, Sectors(labels, 3)));
    ASSERT_TRUE(col.Current());
    EXPECT_TRUE(col.Current()->flags & ExFatDirFragment::kHasLabel);
    EXPECT_EQ(col.Current()->label[0], u'O');
    EXPECT_FALSE(col.Current()->HasSets());
    EXPECT_EQ(col.TakeFragment(), nullptr);

    ExFatEntrySetCollector junk = Collector();
    EXPECT_TRUE(junk.AnalyzeSector(6, Sectors({0x42, 1, 2, 3}, 3)));
    EXPECT_EQ(junk.TakeFragment(), nullptr);
}

// Files claiming the same clusters rule a geometry out; disjoint ones do not.
TEST(ExFatFragments, ClusterClaims) {
    auto fragment = [](std::uint32_t first, std::uint64_t length, bool contiguous) {
        ExFatDirFragment f;
        ExFatEntrySet s;
        s.inUse = 1;
        s.firstCluster = first;
        s.dataLength = length;
        s.noFatChain = contiguous ? 1 : 0;
        f.FinishSet(s);
        return f;
    };
    ExFatDirFragment a = fragment(10, 4096 * 3, true), b = fragment(12, 1, false), c = fragment(13, 1, false);
    EXPECT_FALSE(CheckClusterClaims({&a, &b}, 4096));
    EXPECT_TRUE(CheckClusterClaims({&a, &c}, 4096));
    EXPECT_TRUE(CheckClusterClaims({&a, &b}, 8192));  // two clusters of 8 KiB cover 10 and 11 only
    ExFatDirFragment huge = fragment(0xFFFFFFF0, 1ull << 40, true);
    EXPECT_FALSE(CheckClusterClaims({&huge}, 4096));
}
