// What a disk read does when the medium fails: zeros instead of the data, a
// probe for how far the damage reaches, and no I/O for later reads inside it.
#include "storage/CDiskDevice.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/ScopedZeroFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using storage_test::FakeDiskProvider;
using storage_test::FakeDiskState;
using storage_test::HoldsUnits;

constexpr std::int64_t kFailing = 1000;         // first sector of the failing read
constexpr std::int64_t kBlock = CDiskDevice::kProbeBlockSectors;

struct Disk {
    std::shared_ptr<FakeDiskState> state = std::make_shared<FakeDiskState>();
    FakeDiskProvider provider{state};
    std::unique_ptr<CDiskDevice> device;

    explicit Disk(std::int64_t sectors = 200000) {
        state->sizeBytes = static_cast<std::uint64_t>(sectors) * 512;
        device = std::make_unique<CDiskDevice>(0, &provider);
        state->reads.clear();  // forget the reads of the dynamic-disk test
    }
    std::size_t ReadsAt(std::int64_t sector) const {
        return std::count_if(state->reads.begin(), state->reads.end(),
                             [&](const FakeDiskState::Read& r) { return r.offset == std::uint64_t(sector) * 512; });
    }
};

bool AllZero(const std::vector<std::uint8_t>& v) {
    return std::all_of(v.begin(), v.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(BadSectorRanges, ProbeOutcomeFixesTheRecordedRange) {
    // Which probe blocks fail, and the multiplier the range must end with.
    struct Case {
        bool fail50, fail25, fail12;
        std::int64_t multiplier;
        std::size_t probeReads;
    };
    const Case cases[] = {
        {true, false, false, 50, 1},
        {false, true, false, 25, 2},
        {false, false, true, 12, 3},
        {false, false, false, CDiskDevice::kProbeMinMultiplier, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.multiplier);
        Disk disk;
        disk.state->badSectors = {kFailing + 4};
        if (c.fail50) disk.state->badSectors.insert(kFailing + 50 * kBlock + 7);
        if (c.fail25) disk.state->badSectors.insert(kFailing + 25 * kBlock);
        if (c.fail12) disk.state->badSectors.insert(kFailing + 12 * kBlock + kBlock - 1);

        std::vector<std::uint8_t> buf(8 * 512, 0xEE);
        ASSERT_EQ(disk.device->ReadSectors(buf.data(), kFailing, 8), 1);
        EXPECT_TRUE(AllZero(buf));

        const auto ranges = disk.device->GetBadRanges();
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(ranges[0].first, kFailing);
        EXPECT_EQ(ranges[0].end, kFailing + c.multiplier * kBlock);

        // The failed request, then one whole block per probe, from far to near.
        ASSERT_EQ(disk.state->reads.size(), 1 + c.probeReads);
        const std::int64_t probeAt[] = {50, 25, 12};
        for (std::size_t i = 0; i < c.probeReads; ++i) {
            EXPECT_EQ(disk.state->reads[1 + i].offset, std::uint64_t(kFailing + probeAt[i] * kBlock) * 512);
            EXPECT_EQ(disk.state->reads[1 + i].bytes, std::size_t(kBlock) * 512);
        }
    }
}

TEST(BadSectorRanges, LaterReadsThatShareASectorWithARangeMakeNoIo) {
    Disk disk;
    disk.state->badSectors = {kFailing + 4};
    std::vector<std::uint8_t> first(8 * 512);
    ASSERT_EQ(disk.device->ReadSectors(first.data(), kFailing, 8), 1);
    const std::int64_t end = kFailing + CDiskDevice::kProbeMinMultiplier * kBlock;
    ASSERT_EQ(disk.device->GetBadRanges().size(), 1u);
    ASSERT_EQ(disk.device->GetBadRanges()[0].end, end);

    struct Case {
        std::int64_t first, count;
        bool inRange;
    };
    const Case cases[] = {
        {kFailing, 1, true},       {kFailing + 500, 16, true}, {kFailing - 10, 11, true},
        {end - 1, 4, true},        {kFailing - 10, 10, false},  // ends where the range starts
        {end, 4, false},                                        // starts at the range's end
        {end + 100, 2000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        disk.state->reads.clear();
        std::vector<std::uint8_t> buf(c.count * 512, 0xEE);
        ASSERT_EQ(disk.device->ReadSectors(buf.data(), c.first, c.count), 1);
        if (c.inRange) {
            EXPECT_TRUE(disk.state->reads.empty());
            EXPECT_TRUE(AllZero(buf));
        } else {
            EXPECT_EQ(disk.state->reads.size(), 1u);
            EXPECT_TRUE(HoldsUnits(buf.data(), c.first, c.count));
        }
    }
    EXPECT_EQ(disk.device->GetBadRanges().size(), 1u);
}

TEST(BadSectorRanges, WithTheSwitchOffAFailedReadFailsAndRecordsNothing) {
    storage_test::ScopedZeroFillSwitch off(false);
    Disk disk;
    disk.state->badSectors = {kFailing + 4};
    std::vector<std::uint8_t> buf(8 * 512);
    EXPECT_EQ(disk.device->ReadSectors(buf.data(), kFailing, 8), 0);
    EXPECT_TRUE(disk.device->GetBadRanges().empty());
    EXPECT_EQ(disk.state->reads.size(), 1u);  // no probe
}

TEST(BadSectorRanges, NotReadyIsAnsweredWithZerosThenReopensAndRetriesFromTheRange) {
    Disk disk;
    disk.state->notReadyReads = 1;
    const int opensBefore = disk.state->opens;
    std::vector<std::uint8_t> buf(8 * 512, 0xEE);
    ASSERT_EQ(disk.device->ReadSectors(buf.data(), kFailing, 8), 1);
    EXPECT_TRUE(AllZero(buf));
    EXPECT_EQ(disk.state->opens - opensBefore, 1);
    ASSERT_EQ(disk.device->GetBadRanges().size(), 1u);
    EXPECT_EQ(disk.device->GetBadRanges()[0].first, kFailing);
    // Only the first try reached the medium at that sector: the retry after
    // the reopen was answered from the range just recorded.
    EXPECT_EQ(disk.ReadsAt(kFailing), 1u);
    EXPECT_TRUE(disk.device->IsOpen());
}

TEST(BadSectorRanges, WithTheSwitchOffNotReadyReopensThreeTimesThenRestsOneRead) {
    storage_test::ScopedZeroFillSwitch off(false);
    Disk disk;
    std::vector<std::uint8_t> buf(512);
    disk.state->notReadyReads = 1000;
    // Opens made by each of four failing reads in a row.
    const int expectedOpens[] = {3, 0, 3, 0};
    for (const int expected : expectedOpens) {
        const int before = disk.state->opens;
        EXPECT_EQ(disk.device->ReadSectors(buf.data(), 5, 1), 0);
        EXPECT_EQ(disk.state->opens - before, expected);
    }
    // Once the medium answers again, reads work on the reopened handle.
    disk.state->notReadyReads = 0;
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
    const Case cases[] = {{-1, 1, 0, 0}, {n, 1, 0, 0}, {n + 5000, 8, 0, 0}, {n - 2, 5, 1, 2}, {n - 1, 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        disk.state->reads.clear();
        std::vector<std::uint8_t> buf(c.count * 512, 0xEE);
        EXPECT_EQ(disk.device->ReadSectors(buf.data(), c.first, c.count), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(disk.state->reads.empty());
            continue;
        }
        EXPECT_TRUE(HoldsUnits(buf.data(), c.first, c.dataSectors));
        EXPECT_TRUE(std::all_of(buf.begin() + c.dataSectors * 512, buf.end(), [](auto b) { return b == 0; }));
    }
    EXPECT_TRUE(disk.device->GetBadRanges().empty());
}

TEST(BadSectorRanges, ALastSectorDeliveredInPartIsCompletedWithZeros) {
    auto state = std::make_shared<FakeDiskState>();
    state->sizeBytes = 10 * 512 + 100;  // the medium ends 100 bytes into sector 10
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
    EXPECT_TRUE(std::all_of(buf.begin() + 100, buf.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(disk.GetBadRanges().empty());
}

TEST(BadSectorRanges, ARequestOf4GiBOrMoreFailsWithoutIo) {
    Disk disk;
    std::uint8_t small[512];
    EXPECT_EQ(disk.device->ReadSectors(small, 0, (std::int64_t{1} << 32) / 512), 0);
    EXPECT_EQ(disk.device->ReadSectors(small, 0, -1), 0);
    EXPECT_TRUE(disk.state->reads.empty());
}

TEST(BadSectorRangeSet, KeepsTheFirstRangeStoredUnderASectorAndTestsOverlapHalfOpen) {
    BadSectorRangeSet set;
    EXPECT_FALSE(set.FindOverlap(0, 1000));
    EXPECT_EQ(set.Add({100, 200}), 0u);
    EXPECT_EQ(set.Add({100, 5000}), 0u);  // same first sector: dropped
    EXPECT_EQ(set.Add({20, 40}), 0u);
    ASSERT_EQ(set.Ranges().size(), 2u);
    EXPECT_EQ(set.Ranges()[1].end, 200);

    struct Case {
        std::int64_t first, end;
        bool overlaps;
    };
    const Case cases[] = {{0, 20, false}, {0, 21, true},   {39, 41, true},   {40, 100, false},
                          {150, 151, true}, {199, 300, true}, {200, 300, false}, {0, 1000, true}};
    for (const auto& c : cases) EXPECT_EQ(set.FindOverlap(c.first, c.end), c.overlaps) << c.first << ".." << c.end;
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
    EXPECT_TRUE(AllZero(buf));
    EXPECT_EQ(closed.GetSectorCount(), 0);
}

}  // namespace

namespace {

TEST(DiskDevice, ConcurrentReadersShareTheBounceBufferSafely) {
    auto state = std::make_shared<FakeDiskState>();
    state->sizeBytes = 40000ull * 512;
    FakeDiskProvider provider(state);
    CDiskDevice disk(0, &provider);
    ASSERT_TRUE(disk.IsOpen());
    std::atomic<int> wrong{0};
    auto reader = [&](std::int64_t start, std::int64_t count) {
        std::vector<std::uint8_t> buf(count * 512);
        for (std::int64_t s = start; s + count <= 40000; s += 977)
            if (!disk.ReadSectors(buf.data(), s, count) || !HoldsUnits(buf.data(), s, count)) ++wrong;
    };
    std::thread a(reader, 0, 64), b(reader, 13, 3), c(reader, 500, 200);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
