// A slow disk is not a silent one: a sector the drive takes longer than the
// read deadline to fail (real drives take 7 s to two minutes over one) is a
// bad sector, never an outage, however long past the deadline and past the
// pauses after which a silent disk is given up the drive takes over it,
// while it answers reads beside the one it holds. The rest of the request
// reads, the sector is read at most twice in all (scan and recovery
// together), and a stop ends every wait on such a read at once, without the
// disk's lock held over it.
//
// The fake drive holds each read of a slow sector until it has been asked a
// given number of reads beside it (each a deadline apart), then fails it;
// the pauses are none, so the point where a silent disk is given up (the
// question to whoever is in charge, which here lets the slow reads fail and
// says stop) comes right after the first deadline.
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/DiskSilenceQuestion.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/ScopedDiskTimes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <vector>

namespace {

using storage_test::HoldsUnits;
using storage_test::ReadHold;

constexpr std::int64_t kSectors = 1 << 16;
// Long beside a read of the fake disk even on a busy machine.
constexpr std::chrono::milliseconds kDeadline{500};

struct SlowDisk {
    storage_test::ScopedReadDeadline deadline;
    storage_test::FakeDiskDevice disk;
    std::shared_ptr<storage_test::SlowFailures> slow = std::make_shared<storage_test::SlowFailures>();
    CDiskDevice& device = *disk.device;
    std::atomic<int> questions{0};
    // Where a silent disk is given up: every slow read fails, and the answer is stop.
    disk_silence::QuestionScope question{[this] {
        ++questions;
        slow->Release();
        return false;
    }};

    SlowDisk(const std::set<std::int64_t>& sectors, int asks, std::chrono::milliseconds readDeadline = kDeadline)
        : deadline(readDeadline), disk(kSectors, sectors) {
        slow->sectors = sectors;
        slow->asksBeforeFailing = asks;
        std::vector<std::uint8_t> first(64 * 512);
        EXPECT_EQ(device.ReadSectors(first.data(), 0, 64), 1);
        disk.state->slow = slow;
    }
    ~SlowDisk() { slow->Release(); }
    bool LockFree() {
        auto asked = std::async(std::launch::async, [this] { return device.IsOpen(); });
        return asked.wait_for(ReadHold::kLongest) == std::future_status::ready && asked.get() == 1;
    }
};

// The request [first, first + count) read with `use`: every sector but the
// slow ones holds its bytes, and those alone are listed unread.
void ExpectReadAround(SlowDisk& d, std::int64_t first, std::int64_t count, StepOverUse use) {
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(count) * 512);
    SectorSpans unread;
    ASSERT_EQ(d.device.ReadSectorsMarked(buf.data(), first, count, &unread, use), 1);
    SectorSpans want;
    std::int64_t from = first;
    for (const std::int64_t s : d.slow->sectors) {
        if (s < first || s >= first + count) continue;
        EXPECT_TRUE(HoldsUnits(buf.data() + (from - first) * 512, from, s - from)) << "sectors before " << s;
        want.push_back(SectorSpan{s, s + 1});
        from = s + 1;
    }
    EXPECT_TRUE(HoldsUnits(buf.data() + (from - first) * 512, from, first + count - from));
    ASSERT_EQ(unread.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(unread[i].first, want[i].first);
        EXPECT_EQ(unread[i].end, want[i].end);
    }
}

TEST(SlowDisk, ASectorSlowToFailIsABadSectorReadAtMostTwice) {
    struct Case {
        const char* name;
        std::set<std::int64_t> sectors;
        int asks;  // reads beside a read of a slow sector before it fails (deadlines past the first)
    };
    const Case cases[] = {
        {"failed a deadline late", {3000}, 1},
        {"failed two deadlines late", {3000}, 2},
        {"failed four deadlines late", {3000}, 4},
        {"ten sectors, each a deadline late", {700, 1500, 2300, 3100, 3900, 4700, 5500, 6300, 7100, 7900}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowDisk d(c.sectors, c.asks);
        // A scan's 4 MiB read over them, then a file over each being recovered.
        ExpectReadAround(d, 0, 8192, StepOverUse::kPass);
        for (const std::int64_t s : c.sectors) ExpectReadAround(d, s - 100, 200, StepOverUse::kWanted);

        EXPECT_EQ(d.questions.load(), 0) << "a slow disk was taken for a silent one";
        EXPECT_FALSE(d.device.GetDamageMap()->StoppedAnswering());
        std::vector<BadSectorRange> want;
        for (const std::int64_t s : c.sectors) want.push_back(BadSectorRange{s, s + 1});
        const std::vector<BadSectorRange> bad = d.device.GetBadRanges();
        ASSERT_EQ(bad.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(bad[i].first, want[i].first);
        for (const std::int64_t s : c.sectors) EXPECT_LE(d.slow->readsOf[s], 2) << "reads of sector " << s;
    }
}

// A stop ends the wait on a read held past its deadline at once (no further
// read reaches the drive), and the disk's lock is free during such a wait:
// in a read the drive hangs on, in a sector's first slow read, and in a
// recovery's retry of a sector already found slow (where the drive answered
// late before).
TEST(SlowDisk, AStopEndsTheWaitOnAHeldReadAtOnce) {
    enum class Where { kHungRead, kFirstSlowRead, kRecoveryRetry };
    struct Case {
        const char* name;
        Where where;
    };
    const Case cases[] = {
        {"a read the drive hangs on", Where::kHungRead},
        {"a sector's first slow read", Where::kFirstSlowRead},
        {"a recovery's retry of a slow sector", Where::kRecoveryRetry},
    };
    constexpr std::int64_t kSlow = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Past the first deadline only where the drive answered late before:
        // elsewhere the stop comes within the deadline, a long one.
        SlowDisk d({kSlow}, c.where == Where::kRecoveryRetry ? 1 : 1000,
                   c.where == Where::kRecoveryRetry ? kDeadline : std::chrono::milliseconds(ReadHold::kLongest));
        const auto hold = std::make_shared<ReadHold>();
        d.disk.state->hold = hold;
        int heldReadNumber = 1;
        if (c.where == Where::kRecoveryRetry) {
            // The scan meets the sector alone: one slow failing read.
            ExpectReadAround(d, kSlow, 1, StepOverUse::kPass);
            ASSERT_EQ(d.slow->readsOf[kSlow], 1);
            d.slow->asksBeforeFailing = 1000;
            heldReadNumber = 2;
        }
        std::atomic<bool> stop{false};
        const DamageStopScope stopScope(&d.device, [&] { return stop.load(); });
        std::vector<std::uint8_t> buf(200 * 512);
        SectorSpans unread;
        if (c.where == Where::kHungRead) hold->Hold();
        auto read = std::async(std::launch::async, [&] {
            return d.device.ReadSectorsMarked(buf.data(), kSlow - 100, 200, &unread,
                                              c.where == Where::kRecoveryRetry ? StepOverUse::kWanted
                                                                               : StepOverUse::kPass);
        });
        if (c.where == Where::kHungRead)
            ASSERT_TRUE(hold->WaitUntil([&] { return hold->entered >= 1; }));
        else
            ASSERT_TRUE(d.slow->WaitHeld(1));
        if (c.where == Where::kRecoveryRetry) {
            EXPECT_EQ(d.slow->slowReads, heldReadNumber);
            EXPECT_TRUE(d.LockFree()) << "the disk's lock is held over the wait on a slow read";
        }
        const std::size_t readsBefore = d.disk.state->reads.size();
        stop = true;
        ASSERT_EQ(read.wait_for(ReadHold::kLongest), std::future_status::ready) << "the stop did not end the wait";
        read.get();
        {
            std::lock_guard guard(d.slow->lock);
            EXPECT_EQ(d.slow->held, c.where == Where::kHungRead ? 0 : 1) << "the read came back before the stop ended the wait";
        }
        EXPECT_EQ(d.disk.state->reads.size(), readsBefore) << "a read reached the drive after the stop";
        EXPECT_EQ(d.questions.load(), 0);
        EXPECT_TRUE(d.device.GetBadRanges().empty() || c.where == Where::kRecoveryRetry) << "a stop blamed a sector";
        hold->Release();
        d.slow->Release();
        EXPECT_TRUE(d.device.WaitForHeldRead(ReadHold::kLongest));
    }
}

}  // namespace
