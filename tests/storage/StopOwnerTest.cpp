// A stop is its reader's, never the disk's: a reader's stop (a scan's, a
// thumbnail given up, a preview's hold) ends that reader's waits and reads
// only, and another reader of the disk reads on: nothing of its request is
// cut, zero-filled, counted failing or given up for it, and the disk is
// never said to have stopped answering for it. A read a stop left in the
// system is the disk's and its request's: its answer counts once, for the
// opening whose read it was, whichever opening of the path waited for it,
// and another disk found at the path never gets it. And what a stop left
// is not read again until the user starts new work on the disk (a scan, a
// recovery): a sector slow to fail is read at most twice in all.
//
// The fake drive fails its bad sectors at once, and holds each read of a
// sector slow to fail until the test lets it fail; the slow-read time is
// none, so every failing read is a slow one.
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/StopOwner.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/ScopedDiskTimes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using storage_test::FakeDiskState;
using storage_test::HoldsUnits;
using storage_test::ReadHold;

constexpr std::int64_t kSectors = 1 << 16;

// Another reader of the disk whose stop stands while this lives: its own
// thread adds the stop and keeps it until the end.
class OthersStop {
public:
    OthersStop(IStorageDevice& device, std::function<bool()> stopped) {
        thread_ = std::thread([this, &device, stopped = std::move(stopped)] {
            const DamageStopScope stop(&device, stopped);
            std::unique_lock guard(lock_);
            added_ = true;
            changed_.notify_all();
            changed_.wait(guard, [this] { return ending_; });
        });
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return added_; });
    }
    ~OthersStop() {
        {
            std::lock_guard guard(lock_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    OthersStop(const OthersStop&) = delete;
    OthersStop& operator=(const OthersStop&) = delete;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool added_ = false;
    bool ending_ = false;
    std::thread thread_;
};

// Reads [first, first + count) marked and checks that every sector but the
// bad ones holds its bytes and that exactly those are listed unread.
void ExpectAllButBad(CDiskDevice& device, std::int64_t first, std::int64_t count, const std::set<std::int64_t>& bad,
                     StepOverUse use = StepOverUse::kPass) {
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(count) * 512);
    SectorSpans unread;
    EXPECT_EQ(device.ReadSectorsMarked(buf.data(), first, count, &unread, use), 1);
    SectorSpans want;
    for (std::int64_t s = first; s < first + count; ++s) {
        if (bad.count(s)) {
            AddUnreadSpan(&want, SectorSpan{s, s + 1});
            continue;
        }
        EXPECT_TRUE(HoldsUnits(buf.data() + (s - first) * 512, s, 1)) << "sector " << s << " was cut";
    }
    EXPECT_EQ(unread.size(), want.size()) << "read of " << first << "+" << count;
    for (std::size_t i = 0; i < std::min(want.size(), unread.size()); ++i) {
        EXPECT_EQ(unread[i].first, want[i].first);
        EXPECT_EQ(unread[i].end, want[i].end);
    }
}

TEST(StopOwner, AnotherReadersStopCutsNothingOfARequest) {
    struct Read {
        std::int64_t first;
        std::int64_t count;
    };
    struct Case {
        const char* name;
        std::set<std::int64_t> bad;
        std::vector<Read> reads;  // the reader with no stop of its own
    };
    const Case cases[] = {
        {"a request over a bad sector", {2000}, {{1990, 20}}},
        {"a bad sector alone, then sectors far from it", {2000}, {{2000, 1}, {5000, 64}}},
        {"bad sectors alone, then a request over one of them", {2000, 2500}, {{2000, 1}, {2500, 1}, {2490, 20}}},
        {"requests over bad sectors, one after another", {2000, 4000}, {{1990, 20}, {3990, 20}, {1990, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storage_test::FakeDiskDevice disk(kSectors, c.bad);
        // A thumbnail given up, a preview's hold: a stop that stands
        // throughout, another reader's.
        const OthersStop others(*disk.device, [] { return true; });
        for (const Read& r : c.reads) ExpectAllButBad(*disk.device, r.first, r.count, c.bad);
        EXPECT_FALSE(disk.device->GetDamageMap()->StoppedAnswering());
        EXPECT_EQ(disk.device->GetDamageMap()->GetReadDamage().unreadableSectors,
                  static_cast<std::int64_t>(c.bad.size()));
    }
}

// The other reader reads the damage again and again while its stop comes
// and goes; the reader with no stop of its own gets every sector it asks
// for, and the disk is never said to have stopped answering.
TEST(StopOwner, AReaderBesideAnothersStopsComingAndGoingGetsEverySector) {
    const std::set<std::int64_t> bad = {2000, 6000};
    storage_test::FakeDiskDevice disk(kSectors, bad);
    CDiskDevice& device = *disk.device;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        while (!done.load()) {
            stop.store(!stop.load());
            std::this_thread::yield();
        }
    });
    std::thread other([&] {
        const DamageStopScope scope(&device, [&] { return stop.load(); });
        std::vector<std::uint8_t> buf(64 * 512);
        while (!done.load()) {
            device.ReadSectors(buf.data(), 1990, 20);
            device.ReadSectors(buf.data(), 2000, 1);
            device.ReadSectorsStrict(buf.data(), 5990, 20);
            device.ReadSectors(buf.data(), 9000, 64);
        }
    });
    for (int i = 0; i < 50 && !HasFailure(); ++i) {
        ExpectAllButBad(device, 1990, 20, bad);
        ExpectAllButBad(device, 5990 + i % 10, 20, bad);
        ExpectAllButBad(device, 12000 + 64 * i, 64, bad);
        EXPECT_FALSE(device.GetDamageMap()->StoppedAnswering()) << "after round " << i;
    }
    done = true;
    toggler.join();
    other.join();
    EXPECT_FALSE(device.GetDamageMap()->StoppedAnswering());
}

// A fake disk at a path: its openings share the disk's reader, as the
// openings of one device node do.
class PathProvider : public storage_test::FakeDiskProvider {
public:
    PathProvider(std::shared_ptr<FakeDiskState> state, std::string path)
        : FakeDiskProvider(std::move(state)), path_(std::move(path)) {}
    std::string DiskPath(int) override { return path_; }

private:
    std::string path_;
};

std::string NewPath() {
    static std::atomic<int> next{0};
    return "/test/stop-owner/disk" + std::to_string(next++);
}

struct PathDisk {
    std::shared_ptr<FakeDiskState> state;
    PathProvider provider;
    std::unique_ptr<CDiskDevice> device;
    PathDisk(std::shared_ptr<FakeDiskState> s, const std::string& path) : state(std::move(s)), provider(state, path) {
        if (state->sizeBytes == 0) state->sizeBytes = static_cast<std::uint64_t>(kSectors) * 512;
        device = std::make_unique<CDiskDevice>(0, &provider);
        // Nobody would be asked about a held read before the test lets it fail.
        device->SetAskAgainPauses({std::chrono::hours(1)});
    }
};

enum class Drive { kOneAtATime, kBeside };

// A disk with one sector slow to fail, read by a scan (one reader) that is
// stopped while the drive holds its read of that sector.
struct StoppedScan {
    static constexpr std::int64_t kSlow = 3000;
    storage_test::ScopedSlowRead slowAfter{std::chrono::milliseconds(0)};
    std::shared_ptr<storage_test::SlowFailures> slow = std::make_shared<storage_test::SlowFailures>();
    PathDisk disk;

    StoppedScan(const std::string& path, Drive drive, bool failsWhole)
        : disk(std::make_shared<FakeDiskState>(), path) {
        std::vector<std::uint8_t> first(64 * 512);
        EXPECT_EQ(disk.device->ReadSectors(first.data(), 0, 64), 1);
        slow->sectors = {kSlow};
        disk.state->slow = slow;
        disk.state->badSectors = {kSlow};
        disk.state->failsWhole = failsWhole;
        disk.state->oneAtATime = drive == Drive::kOneAtATime;
    }
    int ReadsOfSlow() {
        std::lock_guard guard(slow->lock);
        return slow->readsOf[kSlow];
    }
    // The scan reads [kSlow - 100, kSlow + 100) on a thread of its own with
    // its stop, which comes while the drive holds the read; the drive fails
    // the read the stop left afterwards.
    void StopInTheHeldRead() {
        std::atomic<bool> stop{false};
        std::vector<std::uint8_t> buf(200 * 512);
        SectorSpans unread;
        auto read = std::async(std::launch::async, [&] {
            const DamageStopScope scope(disk.device.get(), [&] { return stop.load(); });
            return disk.device->ReadSectorsMarked(buf.data(), kSlow - 100, 200, &unread, StepOverUse::kPass);
        });
        ASSERT_TRUE(slow->WaitHeld(1));
        stop = true;
        ASSERT_EQ(read.wait_for(ReadHold::kLongest), std::future_status::ready) << "the stop did not end the wait";
        read.get();
        ASSERT_EQ(ReadsOfSlow(), 1);
        slow->FailHeld();
        ASSERT_TRUE(disk.device->WaitForHeldRead(ReadHold::kLongest));
    }
    // StopInTheHeldRead; then the drive fails the slow sector at once, and
    // the user starts new work on the disk. False after a fatal failure.
    bool StoppedThenNewWork() {
        StopInTheHeldRead();
        if (::testing::Test::HasFatalFailure()) return false;
        slow->Release();
        disk.device->GetDamageMap()->StartWork();
        return true;
    }
};

// Runs `body` with a stopped scan's disk on each kind of drive, failing
// requests in part or whole, each under its trace; stops at a fatal failure.
void OnEveryDrive(const std::function<void(Drive, bool failsWhole)>& body) {
    for (const Drive drive : {Drive::kOneAtATime, Drive::kBeside}) {
        for (const bool failsWhole : {false, true}) {
            SCOPED_TRACE(std::string(drive == Drive::kOneAtATime ? "one request at a time" : "reads beside") +
                         (failsWhole ? ", requests failed whole" : ""));
            body(drive, failsWhole);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// A stop ends the scan's wait for a read the drive then fails: while the
// stop holds, the scan's next steps (another record, the volume's bitmap)
// ask the drive nothing, as when that read had failed before the stop. The
// user's next command reads on.
TEST(StopOwner, WhileAStopHoldsNothingIsAskedAfterAReadItLeft) {
    constexpr std::int64_t kSlow = StoppedScan::kSlow;
    OnEveryDrive([&](Drive drive, bool failsWhole) {
        StoppedScan scan(NewPath(), drive, failsWhole);
        CDiskDevice& device = *scan.disk.device;
        std::atomic<bool> stop{false};
        std::promise<void> firstEnded, leftFailed;
        std::size_t readsBefore = 0;
        auto steps = std::async(std::launch::async, [&] {
            const DamageStopScope scope(&device, [&] { return stop.load(); });
            std::vector<std::uint8_t> buf(200 * 512);
            SectorSpans unread;
            device.ReadSectorsMarked(buf.data(), kSlow - 100, 200, &unread, StepOverUse::kPass);
            firstEnded.set_value();
            leftFailed.get_future().wait();
            // The scan's next steps, its stop still standing.
            device.ReadSectorsMarked(buf.data(), 10000, 64, &unread, StepOverUse::kRecords);
            device.ReadSectorsStrict(buf.data(), 20000, 8);
            device.ReadSectors(buf.data(), 30000, 8);
        });
        // A failed assertion below lets the steps go before they are waited for.
        struct LetGo {
            std::promise<void>& go;
            ~LetGo() {
                try {
                    go.set_value();
                } catch (const std::future_error&) {
                }
            }
        } letGo{leftFailed};
        ASSERT_TRUE(scan.slow->WaitHeld(1));
        stop = true;
        auto ended = firstEnded.get_future();
        ASSERT_EQ(ended.wait_for(ReadHold::kLongest), std::future_status::ready) << "the stop did not end the wait";
        scan.slow->FailHeld();
        ASSERT_TRUE(device.WaitForHeldRead(ReadHold::kLongest));
        {
            const std::lock_guard guard(scan.disk.state->answering);
            readsBefore = scan.disk.state->reads.size();
        }
        leftFailed.set_value();
        steps.get();
        {
            const std::lock_guard guard(scan.disk.state->answering);
            EXPECT_EQ(scan.disk.state->reads.size(), readsBefore) << "the drive was asked after the stop";
        }
        EXPECT_EQ(scan.ReadsOfSlow(), 1);
        EXPECT_FALSE(device.GetDamageMap()->StoppedAnswering());

        device.GetDamageMap()->StartWork();
        ExpectAllButBad(device, 10000, 64, {});
    });
}

// The disk goes away for a moment as a strict read goes around a failure a
// stop left, and answers again: the request is read afresh, and the disk
// reads on after it (it was never left refusing every read).
TEST(StopOwner, ADiskBackFromAnOutageAroundWhatAStopLeftReadsOn) {
    constexpr std::int64_t kSlow = StoppedScan::kSlow;
    StoppedScan scan(NewPath(), Drive::kBeside, true);
    CDiskDevice& device = *scan.disk.device;
    if (!scan.StoppedThenNewWork()) return;
    device.SetAskAgainPauses({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    {
        const std::lock_guard guard(scan.disk.state->answering);
        // Gone for a moment, as after a USB reset: not there, and its
        // device does not open, until it is asked again.
        scan.disk.state->deadError = ENOMEDIUM;
        scan.disk.state->openFails = true;
        scan.disk.state->answersAgainAfter = scan.disk.state->deadReads + scan.disk.state->failedOpens + 2;
    }
    std::vector<std::uint8_t> buf(16 * 512);
    EXPECT_EQ(device.ReadSectorsStrict(buf.data(), kSlow - 20, 8), 1);
    EXPECT_TRUE(HoldsUnits(buf.data(), kSlow - 20, 8));
    EXPECT_EQ(device.ReadSectorsStrict(buf.data(), 10000, 16), 1) << "the disk refuses every read after the outage";
    EXPECT_TRUE(HoldsUnits(buf.data(), 10000, 16));
    EXPECT_FALSE(device.GetDamageMap()->StoppedAnswering());
}

// A read a stop left failed whole, slowly: the user's next command reads
// its sectors one at a time, and those that read are no longer in doubt:
// the next read of them is one request.
TEST(StopOwner, WhatReadOfALeftFailureIsReadWholeAfterwards) {
    constexpr std::int64_t kSlow = StoppedScan::kSlow;
    StoppedScan scan(NewPath(), Drive::kBeside, true);
    CDiskDevice& device = *scan.disk.device;
    if (!scan.StoppedThenNewWork()) return;
    const auto readsOf = [&](std::int64_t first, std::int64_t count) {
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(count) * 512);
        std::size_t before = 0;
        {
            const std::lock_guard guard(scan.disk.state->answering);
            before = scan.disk.state->reads.size();
        }
        EXPECT_EQ(device.ReadSectorsStrict(buf.data(), first, count), 1);
        EXPECT_TRUE(HoldsUnits(buf.data(), first, count));
        const std::lock_guard guard(scan.disk.state->answering);
        return scan.disk.state->reads.size() - before;
    };
    EXPECT_EQ(readsOf(kSlow - 100, 80), 80u) << "the sectors the left read failed over are read one at a time";
    EXPECT_EQ(readsOf(kSlow - 100, 80), 1u) << "sectors that read are still taken for the left failure's";
    EXPECT_EQ(scan.ReadsOfSlow(), 1);
}

TEST(StopOwner, AReadAStopLeftCountsForTheOpeningWhoseReadItWas) {
    struct Case {
        const char* name;
        bool anotherDisk;  // the opening in between is of another disk found at the path
    };
    const Case cases[] = {
        {"a disk-list refresh opens the disk in between", false},
        {"another disk opened at the path in between", true},
    };
    OnEveryDrive([&](Drive drive, bool failsWhole) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = NewPath();
            StoppedScan scan(path, drive, failsWhole);
            scan.StopInTheHeldRead();
            if (HasFatalFailure()) return;
            {
                // The opening in between waits for the read the stop left
                // (its opening reads the disk) and reads around the sector.
                PathDisk between(c.anotherDisk ? std::make_shared<FakeDiskState>() : scan.disk.state, path);
                const std::set<std::int64_t> bad;
                if (c.anotherDisk) ExpectAllButBad(*between.device, StoppedScan::kSlow - 10, 20, bad);
                EXPECT_TRUE(between.device->GetBadRanges().empty())
                    << (c.anotherDisk ? "another disk took the left read's failure for its own"
                                      : "the opening in between counted a read that was not its own");
            }
            // The user recovers a file over the sector through the scan's
            // opening: the read the stop left is one of the sector's two.
            scan.slow->Release();
            scan.disk.device->GetDamageMap()->StartWork();
            ExpectAllButBad(*scan.disk.device, StoppedScan::kSlow - 100, 200, {StoppedScan::kSlow},
                            StepOverUse::kWanted);
            EXPECT_LE(scan.ReadsOfSlow(), CDiskDevice::kReadsOfASlowSector) << "reads of the slow sector in all";
            const std::vector<BadSectorRange> badRanges = scan.disk.device->GetBadRanges();
            EXPECT_TRUE(badRanges.size() == 1 && badRanges[0].first == StoppedScan::kSlow &&
                        badRanges[0].end == StoppedScan::kSlow + 1)
                << "the scan's opening knows the slow sector, and no other";
            EXPECT_FALSE(scan.disk.device->GetDamageMap()->StoppedAnswering());
        }
    });
}

// After a stop in the held read, whatever reads the disk by itself (the
// background check of the files found, results being built) reads nothing
// of the sector; the user's next command (a recovery, a scan) reads it once
// more at most, and the one after that not at all.
TEST(StopOwner, WhatAStopLeftIsNotReadAgainUntilTheUsersNextCommand) {
    constexpr std::int64_t kSlow = StoppedScan::kSlow;
    OnEveryDrive([&](Drive drive, bool failsWhole) {
        StoppedScan scan(NewPath(), drive, failsWhole);
        CDiskDevice& device = *scan.disk.device;
        scan.StopInTheHeldRead();
        if (HasFatalFailure()) return;
        scan.slow->Release();
        // The background check, started by itself: a strict read of a
        // file's clusters over the sector fails without a read of it,
        // and one beside it reads.
        std::vector<std::uint8_t> buf(200 * 512);
        EXPECT_EQ(device.ReadSectorsStrict(buf.data(), kSlow - 8, 16), 0);
        EXPECT_EQ(device.ReadSectorsStrict(buf.data(), kSlow + 200, 16), 1);
        EXPECT_TRUE(HoldsUnits(buf.data(), kSlow + 200, 16));
        // A marked read over it lists it unread without reading it.
        SectorSpans unread;
        EXPECT_EQ(device.ReadSectorsMarked(buf.data(), kSlow - 100, 200, &unread, StepOverUse::kPass), 1);
        EXPECT_FALSE(unread.empty());
        EXPECT_EQ(scan.ReadsOfSlow(), 1) << "the sector was read after the stop before the user's next command";

        // The user recovers: the sector gets its second read, and the
        // rest reads.
        device.GetDamageMap()->StartWork();
        ExpectAllButBad(device, kSlow - 100, 200, {kSlow}, StepOverUse::kWanted);
        EXPECT_LE(scan.ReadsOfSlow(), CDiskDevice::kReadsOfASlowSector);
        // The next command (qvscan's quick --recover) reads it no more.
        device.GetDamageMap()->StartWork();
        ExpectAllButBad(device, kSlow - 100, 200, {kSlow}, StepOverUse::kWanted);
        EXPECT_EQ(device.ReadSectorsStrict(buf.data(), kSlow - 8, 16), 0);
        EXPECT_LE(scan.ReadsOfSlow(), CDiskDevice::kReadsOfASlowSector) << "reads of the slow sector in all";
        EXPECT_FALSE(device.GetDamageMap()->StoppedAnswering());
    });
}

}  // namespace
