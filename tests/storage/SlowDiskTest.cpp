// A slow disk is not a silent one, and time never decides that a disk is
// gone: a sector the drive takes a long while to fail (real drives take 7 s
// to two minutes over one, many answering nothing else meanwhile) is waited
// for until the drive answers, however long that is, and is then a bad
// sector. The rest of the request reads, the sector is read at most twice in
// all (scan and recovery together, a read a stop left included), nothing
// asks whether the disk is still there, and a stop ends every wait on such a
// read at once, without the disk's lock held over it.
//
// The fake drive holds each read of a slow sector until the test lets it
// fail. The test lets it fail once the disk says the read is held (the
// program marks every read it has handed to the system), or once the read
// call has come back without the drive's answer (a reader that gives up):
// the read is then seen to have come back before the drive answered. The
// slow-read time is none, so every failing read is a slow one.
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/DiskHeldRead.h"
#include "storage/DiskSilenceQuestion.h"
#include "storage/StopOwner.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/ScopedDiskTimes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using storage_test::HoldsUnits;
using storage_test::ReadHold;

constexpr std::int64_t kSectors = 1 << 16;

enum class Drive {
    kOneAtATime,  // answers nothing else while it holds a read
    kBeside,      // answers other reads beside the one it holds
};

struct SlowDisk {
    storage_test::ScopedSlowRead slowAfter{std::chrono::milliseconds(0)};
    storage_test::FakeDiskDevice disk;
    std::shared_ptr<storage_test::SlowFailures> slow = std::make_shared<storage_test::SlowFailures>();
    CDiskDevice& device = *disk.device;
    std::atomic<int> questions{0};
    disk_silence::QuestionScope question{[this] {
        ++questions;
        return false;
    }};
    // Tells the releasing thread that something it waits on changed.
    disk_held_read::Subscription told{[this] { slow->changed.notify_all(); }};
    // Calls of the disk under way, and reads let fail after their call had
    // come back already.
    std::atomic<int> callsUnderWay{0};
    std::atomic<int> failedAfterTheCallCameBack{0};
    std::atomic<bool> letFail{true};
    std::atomic<bool> ending{false};
    std::thread releaser;

    SlowDisk(const std::set<std::int64_t>& sectors, Drive drive, bool failsWhole) : disk(kSectors, {}) {
        slow->sectors = sectors;
        // Nobody would be asked about a held read before the test lets it fail.
        device.SetAskAgainPauses({std::chrono::hours(1)});
        std::vector<std::uint8_t> first(64 * 512);
        EXPECT_EQ(device.ReadSectors(first.data(), 0, 64), 1);
        disk.state->slow = slow;
        disk.state->oneAtATime = drive == Drive::kOneAtATime;
        disk.state->failsWhole = failsWhole;
        disk.state->badSectors = sectors;
        releaser = std::thread([this] { Release(); });
    }
    ~SlowDisk() {
        ending = true;
        slow->Release();
        releaser.join();
    }
    // Lets each held slow read fail once the disk marks it held, or once
    // the call that made it came back without it.
    void Release() {
        std::unique_lock guard(slow->lock);
        for (;;) {
            slow->changed.wait_for(guard, ReadHold::kLongest, [&] {
                return ending || (letFail && slow->held > slow->mayFail &&
                                  (disk_held_read::Current().has_value() || callsUnderWay == 0));
            });
            if (ending) return;
            if (!letFail || slow->held <= slow->mayFail) continue;
            if (callsUnderWay == 0) ++failedAfterTheCallCameBack;
            slow->mayFail = slow->held;
            slow->changed.notify_all();
        }
    }
    int Read(void* buf, std::int64_t first, std::int64_t count, SectorSpans* unread, StepOverUse use) {
        ++callsUnderWay;
        const int ok = device.ReadSectorsMarked(buf, first, count, unread, use);
        --callsUnderWay;
        slow->changed.notify_all();
        return ok;
    }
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
    ASSERT_EQ(d.Read(buf.data(), first, count, &unread, use), 1);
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

const char* Name(Drive drive) { return drive == Drive::kOneAtATime ? "one request at a time" : "reads beside"; }

TEST(SlowDisk, ASectorSlowToFailIsWaitedForAndReadAtMostTwice) {
    struct Case {
        const char* name;
        std::set<std::int64_t> sectors;
        bool failsWhole;  // the drive fails a request over it whole
    };
    const Case cases[] = {
        {"one sector, the sectors before it delivered", {3000}, false},
        {"one sector, the request failed whole", {3000}, true},
        {"ten sectors", {700, 1500, 2300, 3100, 3900, 4700, 5500, 6300, 7100, 7900}, false},
        {"ten sectors, requests failed whole", {700, 1500, 2300, 3100, 3900, 4700, 5500, 6300, 7100, 7900}, true},
    };
    for (const Drive drive : {Drive::kOneAtATime, Drive::kBeside}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(drive)) + ": " + c.name);
            SlowDisk d(c.sectors, drive, c.failsWhole);
            // A scan's 4 MiB read over them, then a file over each being recovered.
            ExpectReadAround(d, 0, 8192, StepOverUse::kPass);
            for (const std::int64_t s : c.sectors) ExpectReadAround(d, s - 100, 200, StepOverUse::kWanted);

            EXPECT_EQ(d.failedAfterTheCallCameBack.load(), 0) << "a read was given up before the drive answered it";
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
}

// A stop ends the wait on a held read at once (no further read reaches the
// drive), the disk's lock is free during such a wait, and the read the stop
// left counts once it comes back: the sector it was held on is read at most
// twice in all, the read the stop ended included. In the scan's first read
// over the sector, in the read of it alone that follows, and in a recovery's
// retry of a sector already found slow.
TEST(SlowDisk, AStopEndsTheWaitOnAHeldReadAtOnceAndTheReadStillCounts) {
    enum class Where { kFirstSlowRead, kAloneRead, kRecoveryRetry };
    struct Case {
        const char* name;
        Where where;
        int stopAtSlowRead;  // the slow read held when the stop comes
    };
    const Case cases[] = {
        {"the scan's first read over the sector", Where::kFirstSlowRead, 1},
        {"the read of the sector alone", Where::kAloneRead, 2},
        {"a recovery's retry of a slow sector", Where::kRecoveryRetry, 1},
    };
    constexpr std::int64_t kSlow = 3000;
    for (const Drive drive : {Drive::kOneAtATime, Drive::kBeside}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(drive)) + ": " + c.name);
            SlowDisk d({kSlow}, drive, false);
            if (c.where == Where::kRecoveryRetry) {
                // The scan meets the sector alone: one slow failing read.
                ExpectReadAround(d, kSlow, 1, StepOverUse::kPass);
                ASSERT_EQ(d.slow->readsOf[kSlow], 1);
            }
            const int slowReadsBefore = d.slow->slowReads;
            // The releaser lets slow reads fail until the one the stop comes in.
            d.slow->onHeld = [&](int number) {
                if (number == slowReadsBefore + c.stopAtSlowRead) d.letFail = false;
            };
            std::atomic<bool> stop{false};
            std::vector<std::uint8_t> buf(200 * 512);
            SectorSpans unread;
            std::future<int> read;
            {
                const DamageStopScope stopScope(&d.device, [&] { return stop.load(); });
                // The read is the test's reader's, whose stop it is.
                read = std::async(std::launch::async, [&, reader = stop_owner::Current()] {
                    const stop_owner::WorkFor work(reader);
                    return d.Read(buf.data(), kSlow - 100, 200, &unread,
                                  c.where == Where::kRecoveryRetry ? StepOverUse::kWanted : StepOverUse::kPass);
                });
                ASSERT_TRUE(d.slow->WaitHeld(1));
                ASSERT_TRUE(d.slow->WaitUntil([&] { return d.slow->slowReads == slowReadsBefore + c.stopAtSlowRead; }));
                EXPECT_TRUE(d.LockFree()) << "the disk's lock is held over the wait on a slow read";
                const std::size_t readsBefore = d.disk.state->reads.size();
                stop = true;
                ASSERT_EQ(read.wait_for(ReadHold::kLongest), std::future_status::ready) << "the stop did not end the wait";
                read.get();
                {
                    std::lock_guard guard(d.slow->lock);
                    EXPECT_EQ(d.slow->held, 1) << "the read came back before the stop ended the wait";
                }
                // Reads made while the stop holds (what results are built of)
                // do not reach the drive.
                std::vector<std::uint8_t> more(200 * 512);
                SectorSpans moreUnread;
                d.Read(more.data(), kSlow - 100, 200, &moreUnread, StepOverUse::kPass);
                EXPECT_EQ(d.disk.state->reads.size(), readsBefore) << "a read reached the drive after the stop";
                EXPECT_EQ(d.slow->arrivedWhileHeld, 0) << "a request went to the drive beside the held one";
            }
            // The drive fails the held read; the next request, with no stop,
            // counts it and does not read the sector a third time.
            d.letFail = true;
            d.slow->changed.notify_all();
            EXPECT_TRUE(d.device.WaitForHeldRead(ReadHold::kLongest));
            ExpectReadAround(d, kSlow - 100, 200, StepOverUse::kWanted);
            EXPECT_LE(d.slow->readsOf[kSlow], 2) << "reads of the slow sector, the one the stop ended included";
            EXPECT_EQ(d.questions.load(), 0);
            EXPECT_FALSE(d.device.GetDamageMap()->StoppedAnswering());
        }
    }
}

}  // namespace
