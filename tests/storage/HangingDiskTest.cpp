// A disk whose reads hang (the drive neither answers nor reports an error):
// time never decides that it is gone. The read is waited for, as long as the
// drive holds it, without the disk's lock, with nothing else sent to the
// drive and nobody asked whether the disk is still there, and it reads once
// the drive answers; a stop ends the wait at once and blames no sector. A
// disk destroyed while the system holds one of its reads ends at once.
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/DiskHeldRead.h"
#include "storage/DiskReader.h"
#include "storage/DiskSilenceQuestion.h"
#include "storage/StopOwner.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/ScopedDiskTimes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using storage_test::HoldsUnits;

constexpr std::int64_t kSectors = 1 << 16;
bool AllZero(const std::vector<std::uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// A fake disk whose reads the test can hold, read once before the hold (so
// the disk has sectors known to read).
struct HangingDisk {
    storage_test::FakeDiskDevice disk{kSectors, {}};
    std::shared_ptr<storage_test::ReadHold> hold = std::make_shared<storage_test::ReadHold>();
    CDiskDevice& device = *disk.device;

    HangingDisk() {
        disk.state->hold = hold;
        std::vector<std::uint8_t> first(64 * 512);
        EXPECT_EQ(device.ReadSectors(first.data(), 0, 64), 1);
        disk.state->reads.clear();
    }
    // Whether the disk's lock is free: another thread asks its size.
    bool LockFree() {
        auto asked = std::async(std::launch::async, [this] { return device.IsOpen(); });
        return asked.wait_for(storage_test::ReadHold::kLongest) == std::future_status::ready && asked.get() == 1;
    }
};

TEST(HangingDisk, AHeldReadIsWaitedForUntilTheDriveAnswersAStopComesOrTheUserGivesItUp) {
    enum class End {
        kDriveAnswers,          // nobody in charge (qvscan): waited for on
        kDriveAnswersWhileAsked,  // the user asked after the pauses, who waits on
        kStop,
        kUserGivesUp,  // asked after the pauses
    };
    struct Case {
        const char* name;
        End end;
    };
    const Case cases[] = {
        {"the drive answers", End::kDriveAnswers},
        {"the drive answers while the user is asked", End::kDriveAnswersWhileAsked},
        {"a stop", End::kStop},
        {"the user gives the read up", End::kUserGivesUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The user is asked once a read is slow and held as long as the
        // pauses (none here): a held read is asked about as soon as it is slow.
        const storage_test::ScopedSlowRead slowAfter{std::chrono::milliseconds(1)};
        HangingDisk h;
        const int opensBefore = h.disk.state->opens;
        const bool asked = c.end == End::kDriveAnswersWhileAsked || c.end == End::kUserGivesUp;
        struct Seen {
            int questions = 0;
            bool lockFree = false;
            bool asking = false;
            int heldReads = 0;
        } seen;
        std::optional<disk_silence::QuestionScope> question;
        if (asked)
            question.emplace([&] {
                // A read that is only slow (a busy machine) is waited for on.
                if (!h.hold->AnyHeld() || ++seen.questions > 1) return true;
                seen.lockFree = h.LockFree();
                seen.asking = h.device.GetDamageMap()->AskingAgain();
                {
                    std::lock_guard guard(h.hold->lock);
                    seen.heldReads = h.hold->entered;
                }
                // The box closes by itself once the read comes back.
                if (c.end == End::kUserGivesUp) return false;
                h.hold->Release();
                return true;
            });
        std::atomic<bool> stop{false};
        const DamageStopScope stopScope(&h.device, [&] { return stop.load(); });
        h.hold->Hold();
        std::vector<std::uint8_t> buf(64 * 512);
        // The read is the test's reader's, whose stop it is.
        auto read = std::async(std::launch::async, [&, reader = stop_owner::Current()] {
            const stop_owner::WorkFor work(reader);
            return h.device.ReadSectors(buf.data(), 1000, 64);
        });
        ASSERT_TRUE(h.hold->WaitUntil([&] { return h.hold->entered >= 1; }));
        if (!asked) {
            // However long the drive holds it: nothing is asked, nothing
            // else reaches the drive, and the disk answers whoever asks its size.
            EXPECT_TRUE(h.LockFree()) << "the disk's lock is held over the wait";
            const std::optional<disk_held_read::Held> held = disk_held_read::Current();
            ASSERT_TRUE(held.has_value()) << "the held read is not told";
            EXPECT_EQ(held->sector, 1000u);
            EXPECT_EQ(held->sectors, 64u);
            EXPECT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
                << "the read came back before the drive answered";
            if (c.end == End::kStop) stop = true;
            if (c.end == End::kDriveAnswers) h.hold->Release();
        }
        ASSERT_EQ(read.wait_for(storage_test::ReadHold::kLongest), std::future_status::ready);
        const int ok = read.get();
        if (asked) {
            EXPECT_GE(seen.questions, 1) << "nobody was asked after the pauses";
            EXPECT_TRUE(seen.lockFree) << "the disk's lock is held while the user is asked";
            EXPECT_TRUE(seen.asking) << "the map does not say the disk is asked about";
            EXPECT_EQ(seen.heldReads, 1) << "a read reached the drive beside the held one";
        } else {
            EXPECT_EQ(seen.questions, 0);
        }
        EXPECT_EQ(h.disk.state->opens, opensBefore) << "the disk was reopened over a held read";
        EXPECT_TRUE(h.device.GetBadRanges().empty()) << "a held read blamed a sector";
        DamageMap& map = *h.device.GetDamageMap();
        EXPECT_EQ(map.StoppedAnswering(), c.end == End::kUserGivesUp) << "only the user decides that the disk is gone";
        // Said as a read given up, never as reads that failed.
        EXPECT_EQ(map.GetReadDamage().heldReadGivenUp, c.end == End::kUserGivesUp);
        if (c.end == End::kDriveAnswers || c.end == End::kDriveAnswersWhileAsked) {
            EXPECT_EQ(ok, 1);
            EXPECT_TRUE(HoldsUnits(buf.data(), 1000, 64));
            EXPECT_TRUE(h.device.GetKnownUnreadSectors().empty());
            continue;
        }
        EXPECT_TRUE(AllZero(buf)) << "nothing handed out as read";
        {
            std::lock_guard guard(h.hold->lock);
            EXPECT_EQ(h.hold->entered, 1) << "a read reached the drive after the wait ended";
        }
        // The held read ends: its bytes go to the reader's own buffer, never
        // to the one its caller gave up; with no stop, the disk reads on
        // (asked again first where it was given up, as a new scan asks).
        h.hold->Release();
        ASSERT_TRUE(h.device.WaitForHeldRead(storage_test::ReadHold::kLongest));
        EXPECT_TRUE(AllZero(buf)) << "the held read wrote into its caller's buffer after the caller gave up";
        stop = false;
        question.reset();
        EXPECT_TRUE(map.ConfirmAnswering());
        EXPECT_FALSE(map.GetReadDamage().heldReadGivenUp) << "the disk answers again";
        EXPECT_EQ(h.device.ReadSectors(buf.data(), 1000, 64), 1);
        EXPECT_TRUE(HoldsUnits(buf.data(), 1000, 64));
    }
}

TEST(HangingDisk, ADiskDestroyedWhileTheKernelHoldsItsReadEndsAtOnce) {
    auto h = std::make_unique<HangingDisk>();
    const std::shared_ptr<storage_test::ReadHold> hold = h->hold;
    const std::shared_ptr<storage_test::FakeDiskState> state = h->disk.state;
    std::atomic<bool> stop{false};
    hold->Hold();
    std::vector<std::uint8_t> buf(64 * 512);
    {
        const DamageStopScope stopScope(&h->device, [&] { return stop.load(); });
        auto read = std::async(std::launch::async, [&, reader = stop_owner::Current()] {
            const stop_owner::WorkFor work(reader);
            return h->device.ReadSectors(buf.data(), 1000, 64);
        });
        ASSERT_TRUE(hold->WaitUntil([&] { return hold->entered >= 1; }));
        stop = true;
        ASSERT_EQ(read.wait_for(storage_test::ReadHold::kLongest), std::future_status::ready);
    }
    h.reset();
    {
        std::lock_guard guard(hold->lock);
        EXPECT_EQ(hold->entered, 1) << "the held read alone";
        EXPECT_EQ(hold->left, 0) << "the disk waited for the held read as it went";
    }
    // The read ends after its disk: into what its thread owns, the handle it
    // is in closed after it.
    hold->Release();
    EXPECT_TRUE(hold->WaitUntil([&] { return hold->left == 1 && hold->closed == state->opens; }))
        << "a handle was never closed";
}

// Reads longer than the reader's piece are made piece by piece, each piece's
// bytes where they belong; a piece that fails ends the read after what the
// pieces before it and its own start delivered.
TEST(HangingDisk, LongReadsAreMadeInPieces) {
    constexpr std::size_t kPiece = DiskReader::kPiece;
    struct Case {
        const char* name;
        std::size_t bytes;
        std::int64_t badSector;  // -1: none
        std::size_t delivered;
    };
    const Case cases[] = {
        {"one sector", 512, -1, 512},
        {"one piece", kPiece, -1, kPiece},
        {"two pieces and a sector", 2 * kPiece + 512, -1, 2 * kPiece + 512},
        {"a bad sector in the second piece", 2 * kPiece, static_cast<std::int64_t>(kPiece / 512 + 3), kPiece + 3 * 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_shared<storage_test::FakeDiskState>();
        state->sizeBytes = 4 * kPiece;
        if (c.badSector >= 0) state->badSectors.insert(c.badSector);
        const std::shared_ptr<platform::IBlockDevice> device = std::make_shared<storage_test::FakeBlockDevice>(state);
        DiskReader reader;
        std::vector<std::uint8_t> buf(c.bytes);
        const DiskReader::Result r = reader.Read(device, 0, buf.data(), c.bytes, DiskReader::Wait{});
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(r.read.bytes, c.delivered);
        EXPECT_EQ(r.read.error != 0, c.badSector >= 0);
        EXPECT_TRUE(HoldsUnits(buf.data(), 0, c.delivered / 512));
        EXPECT_EQ(state->reads.size(), (c.delivered + kPiece - 1) / kPiece);
    }
}

// What the system holds in memory is read without a request to the drive
// (nor a hand-over to the reading thread), also while the system holds a
// read a stop left; a read of the drive then first waits for that one and
// hands over what it answered.
TEST(HangingDisk, WhatTheSystemHoldsInMemoryIsReadWithoutTheDrive) {
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = std::uint64_t{kSectors} * 512;
    const auto hold = std::make_shared<storage_test::ReadHold>();
    state->hold = hold;
    const std::shared_ptr<platform::IBlockDevice> device = std::make_shared<storage_test::FakeBlockDevice>(state);
    DiskReader reader;
    std::vector<std::uint8_t> buf(64 * 512);
    std::atomic<bool> stop{false};
    const DiskReader::Wait wait{[&] { return stop.load(); }};
    const auto read = [&](std::int64_t sector) {
        std::fill(buf.begin(), buf.end(), 0);
        return reader.Read(device, static_cast<std::uint64_t>(sector) * 512, buf.data(), buf.size(), wait);
    };

    state->heldInMemory = true;
    DiskReader::Result r = read(1000);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.read.bytes, buf.size());
    EXPECT_TRUE(HoldsUnits(buf.data(), 1000, 64));
    EXPECT_EQ(state->memoryReads, 1u);
    EXPECT_TRUE(state->reads.empty()) << "a read of memory went to the drive";

    // Not in memory: the drive holds the read until a stop.
    state->heldInMemory = false;
    hold->Hold();
    auto held = std::async(std::launch::async, [&] { return read(2000); });
    ASSERT_TRUE(hold->WaitUntil([&] { return hold->entered >= 1; }));
    stop = true;
    ASSERT_EQ(held.wait_for(storage_test::ReadHold::kLongest), std::future_status::ready);
    EXPECT_TRUE(held.get().stopped);
    ASSERT_TRUE(reader.Holding());
    state->heldInMemory = true;
    r = read(1000);
    EXPECT_FALSE(r.stopped) << "memory is read while the system holds a read";
    EXPECT_TRUE(HoldsUnits(buf.data(), 1000, 64));
    EXPECT_EQ(state->memoryReads, 2u);
    state->heldInMemory = false;
    r = read(3000);
    EXPECT_TRUE(r.stopped) << "a read of the drive was made while it held one, a stop holding";

    hold->Release();
    stop = false;
    r = read(3000);
    EXPECT_FALSE(r.stopped);
    ASSERT_TRUE(r.earlier.has_value()) << "what the read the stop left answered";
    EXPECT_EQ(r.earlier->offset, 2000u * 512);
    EXPECT_EQ(r.earlier->read.bytes, buf.size());
    EXPECT_TRUE(HoldsUnits(buf.data(), 3000, 64));
    EXPECT_EQ(state->reads.size(), 2u);
}

}  // namespace

namespace {

// A fake disk the system calls by a path, as every real one is.
class PathFakeDiskProvider : public storage_test::FakeDiskProvider {
public:
    using FakeDiskProvider::FakeDiskProvider;
    std::string DiskPath(int index) override { return index == 0 ? "/dev/fake-hung-disk" : std::string(); }
};

// A disk that hangs opened again and again (each opening stopped, as the
// user does when it does not come up): one reading thread and one handle
// for it, however often it is opened, and no read beside the held one.
TEST(HangingDisk, ADiskOpenedAgainWhileItHoldsAReadGetsNoSecondThreadNorHandle) {
    // A read slower than this is slow; it ends no wait.
    const storage_test::ScopedSlowRead slowAfter{std::chrono::milliseconds(1)};
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = std::uint64_t{kSectors} * 512;
    const auto hold = std::make_shared<storage_test::ReadHold>();
    state->hold = hold;
    PathFakeDiskProvider provider(state);
    hold->Hold();
    std::atomic<bool> stop{false};
    const auto stopped = [&] { return stop.load(); };
    {
        auto opening = std::async(std::launch::async, [&] { return std::make_unique<CDiskDevice>(0, &provider, stopped); });
        ASSERT_TRUE(hold->WaitUntil([&] { return hold->entered >= 1; }));
        stop = true;
        ASSERT_EQ(opening.wait_for(storage_test::ReadHold::kLongest), std::future_status::ready);
        opening.get().reset();
    }
    for (int i = 1; i < 20; ++i) CDiskDevice(0, &provider, stopped);
    {
        std::lock_guard guard(hold->lock);
        EXPECT_EQ(hold->entered, 1) << "reads reached the drive beside the held one";
    }
    EXPECT_EQ(state->liveHandles.load(), 1) << "handles left open";
    {
        std::lock_guard guard(state->threadsLock);
        EXPECT_EQ(state->readingThreads.size(), 1u) << "reading threads";
    }
    // The drive answers: the next opening reads, on the same thread.
    hold->Release();
    stop = false;
    CDiskDevice again(0, &provider);
    std::vector<std::uint8_t> buf(64 * 512);
    EXPECT_EQ(again.ReadSectors(buf.data(), 1000, 64), 1);
    EXPECT_TRUE(HoldsUnits(buf.data(), 1000, 64));
    {
        std::lock_guard guard(state->threadsLock);
        EXPECT_EQ(state->readingThreads.size(), 1u) << "reading threads";
    }
}

}  // namespace
