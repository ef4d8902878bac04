// A disk whose reads hang (the drive neither answers nor reports an error):
// past the read deadline the drive is asked a question beside the read, which
// hangs too; the read fails, blaming no sector, no other read reaches the
// drive while the kernel holds those, and the disk is asked
// again and asked about as a disk whose reads fail. Once the held read ends
// the disk answers, and a try again reads the request afresh. A disk
// destroyed while the kernel holds one of its reads ends at once.
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/DiskReader.h"
#include "storage/DiskSilenceQuestion.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/ScopedDiskTimes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using storage_test::HoldsUnits;

constexpr std::int64_t kSectors = 1 << 16;
// Long beside a read of the fake disk even on a busy machine; a held read
// is held until the test releases it, whatever the deadline.
constexpr std::chrono::milliseconds kDeadline{2000};

bool AllZero(const std::vector<std::uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// A fake disk whose reads the test can hold, read once before the hold (so
// the disk has sectors known to read), with a short deadline.
struct HangingDisk {
    storage_test::ScopedReadDeadline deadline{kDeadline};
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

TEST(HangingDisk, AHeldReadIsAskedAboutAsASilentDisk) {
    struct Case {
        const char* name;
        bool tryAgain;
    };
    const Case cases[] = {{"try again once the held read ended", true}, {"stop", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HangingDisk h;
        const int opensBefore = h.disk.state->opens;
        struct Seen {
            int questions = 0;
            int heldReads = 0;
            std::size_t readsLogged = 0;
            int opens = 0;
            std::size_t badRanges = 0;
            bool lockFree = false;
        } seen;
        disk_silence::QuestionScope question([&] {
            ++seen.questions;
            {
                std::lock_guard guard(h.hold->lock);
                seen.heldReads = h.hold->entered;
            }
            seen.readsLogged = h.disk.state->reads.size();
            seen.opens = h.disk.state->opens;
            seen.badRanges = h.device.GetBadRanges().size();
            seen.lockFree = h.LockFree();
            if (!c.tryAgain) return false;
            h.hold->Release();
            EXPECT_TRUE(h.device.WaitForHeldRead(storage_test::ReadHold::kLongest));
            return true;
        });
        h.hold->Hold();
        std::vector<std::uint8_t> buf(64 * 512);
        const int ok = h.device.ReadSectors(buf.data(), 1000, 64);

        EXPECT_EQ(seen.questions, 1) << "the user is asked about a disk whose read hangs";
        EXPECT_EQ(seen.heldReads, 2) << "no read but one question beside it reaches the drive while it holds one";
        EXPECT_EQ(seen.readsLogged, 0u) << "no read went past the held one";
        EXPECT_EQ(seen.opens, opensBefore) << "the disk is not reopened while the kernel holds a read";
        EXPECT_EQ(seen.badRanges, 0u) << "a read that hangs blames no sector";
        EXPECT_TRUE(seen.lockFree) << "the disk's lock is free while the user is asked";
        EXPECT_TRUE(h.device.GetBadRanges().empty());
        DamageMap& map = *h.device.GetDamageMap();
        if (c.tryAgain) {
            EXPECT_EQ(ok, 1);
            EXPECT_TRUE(HoldsUnits(buf.data(), 1000, 64)) << "the request read afresh once the disk answers";
            EXPECT_FALSE(map.StoppedAnswering());
            EXPECT_TRUE(h.device.GetKnownUnreadSectors().empty());
            continue;
        }
        EXPECT_TRUE(map.StoppedAnswering());
        EXPECT_TRUE(AllZero(buf)) << "nothing handed out as read";
        // The held read ends: its bytes go to the reader's own buffer, never
        // to the one its caller gave up.
        h.hold->Release();
        ASSERT_TRUE(h.device.WaitForHeldRead(storage_test::ReadHold::kLongest));
        EXPECT_TRUE(AllZero(buf)) << "the held read wrote into its caller's buffer after the caller gave up";
        // The disk answers again once asked (a new scan asks).
        EXPECT_TRUE(map.ConfirmAnswering());
        EXPECT_EQ(h.device.ReadSectors(buf.data(), 1000, 64), 1);
        EXPECT_TRUE(HoldsUnits(buf.data(), 1000, 64));
    }
}

TEST(HangingDisk, ADiskDestroyedWhileTheKernelHoldsItsReadEndsAtOnce) {
    auto h = std::make_unique<HangingDisk>();
    const std::shared_ptr<storage_test::ReadHold> hold = h->hold;
    const std::shared_ptr<storage_test::FakeDiskState> state = h->disk.state;
    disk_silence::QuestionScope question([] { return false; });
    hold->Hold();
    std::vector<std::uint8_t> buf(64 * 512);
    h->device.ReadSectors(buf.data(), 1000, 64);
    ASSERT_TRUE(h->device.GetDamageMap()->StoppedAnswering());
    h.reset();
    {
        std::lock_guard guard(hold->lock);
        EXPECT_EQ(hold->entered, 2) << "the held read and the question beside it";
        EXPECT_EQ(hold->left, 0) << "the disk waited for the held reads as it went";
    }
    // The read ends after its disk: into what its thread owns, the handle it
    // is in closed after it.
    hold->Release();
    EXPECT_TRUE(hold->WaitUntil([&] { return hold->left == 2 && hold->closed == state->opens; }))
        << "a handle was never closed";
}

// A bad sector the drive takes longer than the deadline to fail (as real
// drives take seconds over one): the first read over it is given up and the
// disk asked again; once that read comes back, failing, the area is read as
// long as it takes, so the request reads every sector but the bad one, which
// alone is marked bad, instead of being taken for an outage at every read.
TEST(HangingDisk, ABadSectorTheDriveIsSlowToFailIsFailedNotTakenForAnOutageAgain) {
    // The drive takes four deadlines over each read of the bad sector: past
    // the deadline however busy the machine (the deadline runs from before
    // the read starts). Nothing here waits on that time: should the pauses
    // end before the slow read comes back, the question waits for it and
    // tries again, so the outcome is the same on any machine.
    constexpr std::chrono::milliseconds kShortDeadline{250};
    const storage_test::ScopedReadDeadline deadline{kShortDeadline};
    storage_test::FakeDiskDevice disk{kSectors, {1010}};
    disk.device->SetAskAgainPauses(CDiskDevice::Pauses(5, 4 * kShortDeadline));
    disk.state->onFailedRead = [&] { std::this_thread::sleep_for(4 * kShortDeadline); };
    disk_silence::QuestionScope question([&] {
        EXPECT_TRUE(disk.device->WaitForHeldRead(storage_test::ReadHold::kLongest));
        return true;
    });
    std::vector<std::uint8_t> first(64 * 512);
    ASSERT_EQ(disk.device->ReadSectors(first.data(), 0, 64), 1);

    std::vector<std::uint8_t> buf(64 * 512);
    SectorSpans unread;
    const int ok = disk.device->ReadSectorsMarked(buf.data(), 1000, 64, &unread, StepOverUse::kPass);

    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(disk.device->GetDamageMap()->StoppedAnswering());
    EXPECT_TRUE(HoldsUnits(buf.data(), 1000, 10)) << "the sectors before the bad one are read";
    EXPECT_TRUE(HoldsUnits(buf.data() + 11 * 512, 1011, 53)) << "the sectors after the bad one are read";
    const std::vector<BadSectorRange> bad = disk.device->GetBadRanges();
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].first, 1010);
    EXPECT_EQ(bad[0].end, 1011);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].first, 1010);
    EXPECT_EQ(unread[0].end, 1011);
}

// Reads longer than the reader's piece are made piece by piece, each piece's
// bytes where they belong; a piece that fails ends the read after what the
// pieces before it and its own start delivered.
TEST(HangingDisk, LongReadsAreMadeInPieces) {
    constexpr std::size_t kPiece = DiskReader::kDeadlinePiece;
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
        // Nothing is held: no deadline is meant to pass.
        const DiskReader::Result r = reader.Read(device, 0, buf.data(), c.bytes, storage_test::ReadHold::kLongest);
        EXPECT_EQ(r.outcome, DiskReader::Outcome::kAnswered);
        EXPECT_EQ(r.read.bytes, c.delivered);
        EXPECT_EQ(r.read.error != 0, c.badSector >= 0);
        EXPECT_TRUE(HoldsUnits(buf.data(), 0, c.delivered / 512));
        EXPECT_EQ(state->reads.size(), (c.delivered + kPiece - 1) / kPiece);
    }
}

// What the system holds in memory is read without a request to the drive
// (nor a hand-over to the reading thread); while the kernel holds a read
// given up, nothing is read, not even that; once it ends, memory is read
// again.
TEST(HangingDisk, WhatTheSystemHoldsInMemoryIsReadWithoutTheDriveUnlessAReadIsHeld) {
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = std::uint64_t{kSectors} * 512;
    const auto hold = std::make_shared<storage_test::ReadHold>();
    state->hold = hold;
    const std::shared_ptr<platform::IBlockDevice> device = std::make_shared<storage_test::FakeBlockDevice>(state);
    DiskReader reader;
    std::vector<std::uint8_t> buf(64 * 512);
    const auto read = [&](std::int64_t sector, std::chrono::milliseconds deadline) {
        std::fill(buf.begin(), buf.end(), 0);
        return reader.Read(device, static_cast<std::uint64_t>(sector) * 512, buf.data(), buf.size(), deadline);
    };

    state->heldInMemory = true;
    DiskReader::Result r = read(1000, storage_test::ReadHold::kLongest);
    EXPECT_EQ(r.outcome, DiskReader::Outcome::kAnswered);
    EXPECT_EQ(r.read.bytes, buf.size());
    EXPECT_TRUE(HoldsUnits(buf.data(), 1000, 64));
    EXPECT_EQ(state->memoryReads, 1u);
    EXPECT_TRUE(state->reads.empty()) << "a read of memory went to the drive";

    // Not in memory: the drive holds the read past its deadline.
    state->heldInMemory = false;
    hold->Hold();
    r = read(2000, std::chrono::milliseconds(100));
    EXPECT_EQ(r.outcome, DiskReader::Outcome::kNotAnswering);
    ASSERT_TRUE(reader.Holding());
    state->heldInMemory = true;
    r = read(1000, storage_test::ReadHold::kLongest);
    EXPECT_EQ(r.outcome, DiskReader::Outcome::kNotAnswering) << "read while the kernel holds one";
    EXPECT_EQ(state->memoryReads, 1u);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0; }));

    hold->Release();
    ASSERT_TRUE(reader.WaitWhileHolding(storage_test::ReadHold::kLongest));
    const std::size_t driveReads = state->reads.size();
    r = read(3000, storage_test::ReadHold::kLongest);
    EXPECT_EQ(r.outcome, DiskReader::Outcome::kAnswered);
    EXPECT_TRUE(HoldsUnits(buf.data(), 3000, 64));
    EXPECT_EQ(state->memoryReads, 2u);
    EXPECT_EQ(state->reads.size(), driveReads);
}

}  // namespace
