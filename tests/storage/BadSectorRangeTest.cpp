// What a disk read does when the medium fails: the request is read again in
// smaller pieces, only the sectors whose own read fails are zeros and
// recorded, later reads never try them again, and a damaged area is stepped
// over with few failing reads.
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "tests/storage/FakeDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

using storage_test::FakeDiskProvider;
using storage_test::FakeDiskState;
using storage_test::HoldsUnits;

constexpr std::int64_t kFailing = 1000;  // first sector of the failing read

// A device on a fake disk. Tests inject faults through state, which the provider shares, and then
// read from it which requests reached the medium. The device is declared last because it is built
// with the provider's address, and so it is destroyed first.
struct Disk {
    std::shared_ptr<FakeDiskState> state = std::make_shared<FakeDiskState>();
    FakeDiskProvider provider{state};
    std::unique_ptr<CDiskDevice> device;

    explicit Disk(std::int64_t sectors = 200000) {
        state->sizeBytes = static_cast<std::uint64_t>(sectors) * 512;
        device = std::make_unique<CDiskDevice>(0, &provider);
        state->reads.clear();  // forget the reads of the dynamic-disk test
    }
    // Counts the reads that start exactly at this sector; a larger read that merely covers it is
    // not counted.
    std::size_t ReadsAt(std::int64_t sector) const {
        return std::count_if(state->reads.begin(), state->reads.end(),
                             [&](const FakeDiskState::Read& r) { return r.offset == std::uint64_t(sector) * 512; });
    }
    std::size_t FailedReads() const { return state->FailedReads(); }
    // Spreads the half-open ranges into single sectors, so that tests can compare them with a
    // plain list however neighbours were joined.
    std::vector<std::int64_t> RecordedSectors() const {
        std::vector<std::int64_t> out;
        for (const auto& r : device->GetBadRanges())
            for (std::int64_t s = r.first; s < r.end; ++s) out.push_back(s);
        return out;
    }
};

// Buffers are filled with 0xEE before most reads, so zeros found here were written by the device
// and are not left over.
bool AllZero(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// Places bad sectors in one large request and checks three things: each readable sector arrives,
// exactly the bad ones are recorded, and the search for them stays cheap.
TEST(BadSectorRanges, AFailedReadLosesOnlyTheSectorsThatDoNotRead) {
    // Bad sectors inside one request of 8192 sectors at kFailing, as offsets.
    struct Case {
        const char* name;
        std::vector<std::int64_t> bad;
        // An upper limit, not an exact count. Plain halving from 8192 sectors down to 1 would fail
        // 14 times for one bad sector (8192, 4096, and so on to 1), so a limit of 4 demands a
        // quicker way of narrowing down.
        std::size_t maxFailedReads;
    };
    const Case cases[] = {
        {"one sector", {4}, 4},
        {"the request's first and last", {0, 8191}, 7},
        {"ten scattered", {5, 900, 1801, 2702, 3603, 4504, 5405, 6306, 7207, 8100}, 31},
        {"two side by side", {700, 701}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk;
        for (const std::int64_t b : c.bad) disk.state->badSectors.insert(kFailing + b);
        std::vector<std::uint8_t> buf(8192 * 512, 0xEE);
        // The plain read still returns 1 when sectors were lost; the caller learns of them from
        // the zeros, the bad ranges and the damage map.
        ASSERT_EQ(disk.device->ReadSectors(buf.data(), kFailing, 8192), 1);
        const std::set<std::int64_t> bad(c.bad.begin(), c.bad.end());
        for (std::int64_t s = 0; s < 8192; ++s) {
            const std::uint8_t* at = buf.data() + s * 512;
            if (bad.count(s))
                EXPECT_TRUE(AllZero(at, 512)) << s;
            else
                ASSERT_TRUE(HoldsUnits(at, kFailing + s, 1)) << "readable sector " << s << " lost";
        }
        std::vector<std::int64_t> expected;
        for (const std::int64_t b : bad) expected.push_back(kFailing + b);
        // The expected list comes from a std::set, so it is in rising order, and the recorded
        // ranges must be too.
        EXPECT_EQ(disk.RecordedSectors(), expected);
        EXPECT_LE(disk.FailedReads(), c.maxFailedReads);
        // Scattered bad sectors must not set off the stepping over that a damaged area does: here
        // each lost sector is found by its own read.
        EXPECT_EQ(disk.device->GetDamageMap()->GetReadDamage().skippedSectors, 0);
        EXPECT_EQ(disk.device->GetDamageMap()->GetReadDamage().unreadableSectors, static_cast<std::int64_t>(c.bad.size()));
    }
}

// Covers a run of bad sectors too long to try one by one. An area eight times as long, 8000
// sectors against 1000, may cost only 8 more failing reads, 56 against 48.
TEST(BadSectorRanges, ADamagedAreaIsSteppedOverWithFewFailingReadsAndIsNotCalledBad) {
    struct Case {
        std::int64_t run;
        std::size_t maxFailedReads;
    };
    for (const Case c : {Case{1000, 48}, Case{8000, 56}}) {
        SCOPED_TRACE(c.run);
        Disk disk;
        for (std::int64_t s = 0; s < c.run; ++s) disk.state->badSectors.insert(kFailing + 100 + s);
        std::vector<std::uint8_t> buf(8192 * 512, 0xEE);
        ASSERT_EQ(disk.device->ReadSectors(buf.data(), kFailing, 8192), 1);
        EXPECT_LE(disk.FailedReads(), c.maxFailedReads);
        // What lies before the area is read; only sectors whose own read
        // failed are recorded, the rest of the area is stepped over.
        EXPECT_TRUE(HoldsUnits(buf.data(), kFailing, 100));
        const auto recorded = disk.RecordedSectors();
        EXPECT_FALSE(recorded.empty());
        // Recorded sectors must be truly bad, but the reverse is not asked: sectors stepped over
        // are missing from the record and counted apart as skipped.
        for (const std::int64_t s : recorded) EXPECT_TRUE(disk.state->badSectors.count(s)) << s;
        const ReadDamage damage = disk.device->GetDamageMap()->GetReadDamage();
        EXPECT_EQ(damage.unreadableSectors, static_cast<std::int64_t>(recorded.size()));
        EXPECT_GT(damage.skippedSectors, 0);
        // Everything after the area is read (back from where reads work again).
        const std::int64_t areaEnd = 100 + c.run;
        // For the run of 1000 the area ends at offset 1100 and 7092 sectors must follow intact;
        // for 8000 it ends at 8100 and only 92 are left.
        EXPECT_TRUE(HoldsUnits(buf.data() + areaEnd * 512, kFailing + areaEnd, 8192 - areaEnd));
        for (std::int64_t s = 100; s < areaEnd; ++s) ASSERT_TRUE(AllZero(buf.data() + s * 512, 512)) << s;
        // A strict read of a stepped-over sector tries it: it is not bad.
        const std::set<std::int64_t> recordedSet(recorded.begin(), recorded.end());
        // Finds the first sector of the area that was not recorded, which is one that was stepped
        // over.
        std::int64_t stepped = kFailing + 100;
        while (recordedSet.count(stepped)) ++stepped;
        disk.state->reads.clear();
        std::vector<std::uint8_t> one(512);
        // The read fails because the sector is bad on the fake disk. A recorded sector would fail
        // too, but without a read, so the count below is what tells the two apart.
        EXPECT_EQ(disk.device->ReadSectorsStrict(one.data(), stepped, 1), 0);
        EXPECT_EQ(disk.state->reads.size(), 1u) << "the medium was asked";
    }
}

TEST(BadSectorRanges, KnownBadSectorsAreNeverReadAgain) {
    Disk disk;
    disk.state->badSectors = {kFailing + 4};
    std::vector<std::uint8_t> first(8 * 512);
    // This first read finds sector 1004 and records it; the cases below depend on that record.
    ASSERT_EQ(disk.device->ReadSectors(first.data(), kFailing, 8), 1);
    ASSERT_EQ(disk.RecordedSectors(), std::vector<std::int64_t>{kFailing + 4});

    struct Case {
        std::int64_t first, count;
    };
    // Requests placed around sector 1004: ending before it, holding it, being just it, reaching
    // past it on both sides, and starting right after it.
    const Case cases[] = {{kFailing, 1}, {kFailing, 16}, {kFailing + 4, 1}, {kFailing - 10, 100}, {kFailing + 5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        // Empties the log so that the failures of the first read are not counted against this
        // case.
        disk.state->reads.clear();
        std::vector<std::uint8_t> buf(c.count * 512, 0xEE);
        ASSERT_EQ(disk.device->ReadSectors(buf.data(), c.first, c.count), 1);
        EXPECT_EQ(disk.FailedReads(), 0u);
        for (std::int64_t i = 0; i < c.count; ++i) {
            if (c.first + i == kFailing + 4)
                EXPECT_TRUE(AllZero(buf.data() + i * 512, 512));
            else
                EXPECT_TRUE(HoldsUnits(buf.data() + i * 512, c.first + i, 1)) << i;
        }
        // The strict read of a request holding it fails at once.
        disk.state->reads.clear();
        // The request is half-open: 990+100 holds 1004 because 990 <= 1004 < 1090, while 1005+4
        // starts one too late.
        const bool holds = c.first <= kFailing + 4 && kFailing + 4 < c.first + c.count;
        EXPECT_EQ(disk.device->ReadSectorsStrict(buf.data(), c.first, c.count), holds ? 0 : 1);
        // A strict read may not fill in zeros, so a request with a known bad sector is refused
        // without touching the medium; others take exactly one read.
        EXPECT_EQ(disk.state->reads.size(), holds ? 0u : 1u);
    }
}

TEST(BadSectorRanges, AStrictReadFailsAndRecordsOnlyASingleSectorThatFails) {
    Disk disk;
    disk.state->badSectors = {kFailing + 4};
    std::vector<std::uint8_t> buf(8 * 512);
    EXPECT_EQ(disk.device->ReadSectorsStrict(buf.data(), kFailing, 8), 0);
    EXPECT_TRUE(disk.device->GetBadRanges().empty()) << "which of the 8 failed is not known";
    // A strict read does not split a failed request to look for the cause, so there is one read
    // and nothing to record.
    EXPECT_EQ(disk.state->reads.size(), 1u);
    EXPECT_EQ(disk.device->ReadSectorsStrict(buf.data(), kFailing + 4, 1), 0);
    EXPECT_EQ(disk.RecordedSectors(), std::vector<std::int64_t>{kFailing + 4});
}

TEST(BadSectorRanges, NotReadyReopensAndRetriesWithoutRecordingAnything) {
    Disk disk;
    // Makes only the next read fail as not ready; the one after it succeeds.
    disk.state->notReadyReads = 1;
    const int opensBefore = disk.state->opens;
    std::vector<std::uint8_t> buf(8 * 512, 0xEE);
    ASSERT_EQ(disk.device->ReadSectors(buf.data(), kFailing, 8), 1);
    EXPECT_TRUE(HoldsUnits(buf.data(), kFailing, 8));
    EXPECT_EQ(disk.state->opens - opensBefore, 1);
    EXPECT_TRUE(disk.device->GetBadRanges().empty());
    // The failed read and its retry both start at the same sector, so the request is repeated
    // whole and not in pieces.
    EXPECT_EQ(disk.ReadsAt(kFailing), 2u);
    EXPECT_TRUE(disk.device->IsOpen());
}

// Limits the cost of a medium that stays away: a read that has reopened three times in vain is
// followed by one that does not reopen at all, and then the pattern starts again.
TEST(BadSectorRanges, AStrictReadOfAMediumNotReadyReopensThreeTimesThenRestsOneRead) {
    Disk disk;
    std::vector<std::uint8_t> buf(512);
    // Far more than the four reads below can use up, so the medium stays not ready throughout.
    disk.state->notReadyReads = 1000;
    // Opens made by each of four failing reads in a row.
    const int expectedOpens[] = {3, 0, 3, 0};
    for (const int expected : expectedOpens) {
        const int before = disk.state->opens;
        EXPECT_EQ(disk.device->ReadSectorsStrict(buf.data(), 5, 1), 0);
        EXPECT_EQ(disk.state->opens - before, expected);
    }
    // Once the medium answers again, reads work on the reopened handle.
    disk.state->notReadyReads = 0;
    // Also shows that sector 5 was not recorded as bad by the failed single-sector reads; if it
    // had been, it would come back as zeros and the stamp check would fail.
    ASSERT_EQ(disk.device->ReadSectors(buf.data(), 5, 1), 1);
    EXPECT_TRUE(HoldsUnits(buf.data(), 5, 1));
}

TEST(BadSectorRanges, ReadsOutsideTheDeviceNeverBecomeBadRanges) {
    const std::int64_t n = 30000;
    Disk disk(n);
    struct Case {
        std::int64_t first, count;
        int ok;
        std::int64_t dataSectors;  // sectors delivered before the zero-filled tail
    };
    // The start decides: before sector 0 or at n and beyond the read fails, while a start inside
    // succeeds even if the request runs over the end. From n - 2, five sectors give two of data
    // and three of zeros.
    const Case cases[] = {{-1, 1, 0, 0}, {n, 1, 0, 0}, {n + 5000, 8, 0, 0}, {n - 2, 5, 1, 2}, {n - 1, 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        disk.state->reads.clear();
        std::vector<std::uint8_t> buf(c.count * 512, 0xEE);
        EXPECT_EQ(disk.device->ReadSectors(buf.data(), c.first, c.count), c.ok);
        if (!c.ok) {
            // Requests with a bad start are turned down before any read, so they cannot be
            // mistaken for damage.
            EXPECT_TRUE(disk.state->reads.empty());
            continue;
        }
        EXPECT_TRUE(HoldsUnits(buf.data(), c.first, c.dataSectors));
        // For the case ending exactly at the device's end the tail is empty, and all_of is true
        // for an empty range.
        EXPECT_TRUE(std::all_of(buf.begin() + c.dataSectors * 512, buf.end(), [](auto b) { return b == 0; }));
    }
    EXPECT_TRUE(disk.device->GetBadRanges().empty());
}

TEST(BadSectorRanges, ALastSectorDeliveredInPartIsCompletedWithZeros) {
    auto state = std::make_shared<FakeDiskState>();
    state->sizeBytes = 10 * 512 + 100;  // the medium ends 100 bytes into sector 10
    // The disk reports 5632 bytes but delivers only 5220, so sector 10 counts as a whole sector
    // although its read comes back short.
    state->reportedBytes = 11 * 512;
    FakeDiskProvider provider(state);
    CDiskDevice disk(0, &provider);
    ASSERT_EQ(disk.GetSectorCount(), 11);
    std::vector<std::uint8_t> buf(512);
    ASSERT_EQ(disk.ReadSectors(buf.data(), 5, 1), 1);  // leaves sector 5 in the bounce buffer
    ASSERT_EQ(disk.ReadSectors(buf.data(), 10, 1), 1);
    std::uint8_t expect[512];
    storage_test::StampUnit(expect, 10);
    EXPECT_EQ(std::memcmp(buf.data(), expect, 100), 0);
    // Bytes left from sector 5 would show up here if the short read were copied out as a full
    // sector.
    EXPECT_TRUE(std::all_of(buf.begin() + 100, buf.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(disk.GetBadRanges().empty());
}

TEST(BadSectorRanges, ARequestOf4GiBOrMoreFailsWithoutIo) {
    Disk disk;
    std::uint8_t small[512];
    // 2^32 / 512 is 8388608 sectors, the first count whose byte size no longer fits 32 bits. The
    // buffer holds a single sector, so the refusal must come before anything is written, zeros
    // included.
    EXPECT_EQ(disk.device->ReadSectors(small, 0, (std::int64_t{1} << 32) / 512), 0);
    EXPECT_EQ(disk.device->ReadSectors(small, 0, -1), 0);
    EXPECT_TRUE(disk.state->reads.empty());
}

// Ranges are half-open, first included and end not, so {20, 40} and {40, 41} meet without sharing
// a sector and become one.
TEST(BadSectorRangeSet, JoinsRangesThatMeetAndCountsTheSectorsInsideASpan) {
    BadSectorRangeSet set;
    EXPECT_FALSE(set.FindOverlap(0, 1000));
    EXPECT_EQ(set.Add({100, 200}), 0u);
    EXPECT_EQ(set.Add({20, 40}), 0u);
    EXPECT_EQ(set.Add({150, 160}), 0u);  // inside: nothing changes
    EXPECT_EQ(set.Add({40, 41}), 0u);    // touches the range before it
    ASSERT_EQ(set.Ranges().size(), 2u);
    EXPECT_EQ(set.Ranges()[0].first, 20);
    EXPECT_EQ(set.Ranges()[0].end, 41);
    EXPECT_EQ(set.Ranges()[1].end, 200);
    // 21 sectors from 20..41 and 100 from 100..200; the range added inside the second is not
    // counted twice.
    EXPECT_EQ(set.SectorCount(), 121);

    struct Case {
        std::int64_t first, end;
        std::int64_t inside;
    };
    // The spans test the borders: 0..20 stops just before the first range, 39..42 holds 39 and 40,
    // 41..100 is the gap, and 200..300 starts at an excluded end. Empty and reversed spans count
    // as 0.
    const Case cases[] = {{0, 20, 0},   {0, 21, 1},    {39, 42, 2},    {41, 100, 0},     {150, 151, 1},
                          {199, 300, 1}, {200, 300, 0}, {0, 1000, 121}, {30, 30, 0}, {30, 10, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(set.CountInside(c.first, c.end), c.inside) << c.first << ".." << c.end;
        EXPECT_EQ(set.FindOverlap(c.first, c.end), c.inside > 0) << c.first << ".." << c.end;
    }
    // The new range swallows both old ones and the gap between them: 300 - 10 = 290.
    EXPECT_EQ(set.Add({10, 300}), 0u);  // covers both: one range
    ASSERT_EQ(set.Ranges().size(), 1u);
    EXPECT_EQ(set.SectorCount(), 290);
    set.Clear();
    EXPECT_FALSE(set.FindOverlap(0, 1000));
}

TEST(DiskDevice, IndexOutsideTheOpenableRangeOrFailingOpenGivesAClosedDevice) {
    auto state = std::make_shared<FakeDiskState>();
    state->sizeBytes = 1 << 20;
    FakeDiskProvider provider(state);
    struct Case {
        int index;
        int diskNumber;
    };
    // None of the three opens, but index 20 keeps its disk number while 21 and -1 give -1.
    for (const Case c : {Case{20, 20}, Case{21, -1}, Case{-1, -1}}) {
        CDiskDevice d(c.index, &provider);
        EXPECT_FALSE(d.IsOpen());
        EXPECT_EQ(d.GetDiskNumber(), c.diskNumber);
    }
    state->openFails = true;
    CDiskDevice closed(0, &provider);
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(closed.GetOpenError(), ENOENT);
    std::vector<std::uint8_t> buf(1024, 0xEE);
    EXPECT_EQ(closed.ReadSectors(buf.data(), 0, 2), 0);
    // A closed device fails the read and still clears the buffer, so the caller does not see the
    // 0xEE fill.
    EXPECT_TRUE(AllZero(buf.data(), buf.size()));
    EXPECT_EQ(closed.GetSectorCount(), 0);
}

}  // namespace

namespace {

// Three threads read overlapping parts of one device with different request sizes. Each sector
// carries a stamp of its own number, so data mixed up between readers is noticed.
TEST(DiskDevice, ConcurrentReadersShareTheBounceBufferSafely) {
    auto state = std::make_shared<FakeDiskState>();
    state->sizeBytes = 40000ull * 512;
    FakeDiskProvider provider(state);
    CDiskDevice disk(0, &provider);
    ASSERT_TRUE(disk.IsOpen());
    // Atomic because all readers add to it; they only count, and the single check is made on the
    // main thread.
    std::atomic<int> wrong{0};
    auto reader = [&](std::int64_t start, std::int64_t count) {
        std::vector<std::uint8_t> buf(count * 512);
        // The condition keeps the whole request on the disk, so a failed read is an error and not
        // the end of the medium. Each reader makes 41 requests.
        for (std::int64_t s = start; s + count <= 40000; s += 977)
            if (!disk.ReadSectors(buf.data(), s, count) || !HoldsUnits(buf.data(), s, count)) ++wrong;
    };
    std::thread a(reader, 0, 64), b(reader, 13, 3), c(reader, 500, 200);
    // The threads use locals of this test by reference, so they must be joined before the result
    // is read and those locals go away.
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
