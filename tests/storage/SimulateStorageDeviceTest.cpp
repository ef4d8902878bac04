// The 512-byte view over devices of larger sectors, and the memory device under it.
#include "storage/CMemoryStorageDevice.h"
#include "storage/CSimulateStorageDevice.h"
#include "tests/storage/StampedImage.h"

#include <gtest/gtest.h>

#include <thread>

using storage_test::HoldsUnits;
using storage_test::StampedBytes;

// Compared by address: a device whose sectors are already 512 bytes hands out itself, with no
// layer in between.
TEST(SimulateStorageDevice, ViewOfA512ByteDeviceIsTheDeviceItself) {
    CMemoryStorageDevice dev(StampedBytes(16), 512);
    EXPECT_EQ(dev.Get512ByteSectorView(), &dev);
}

TEST(SimulateStorageDevice, ReadsEvery512ByteRangeOfA4096ByteDevice) {
    CMemoryStorageDevice dev(StampedBytes(8 * 10), 4096);  // 10 native sectors
    IStorageDevice* view = dev.Get512ByteSectorView();
    ASSERT_NE(view, &dev);
    // Asking twice gives the same object, so callers of one device share one view and what it has
    // buffered.
    EXPECT_EQ(view, dev.Get512ByteSectorView());
    EXPECT_EQ(view->GetInnerDevice(), &dev);
    EXPECT_EQ(view->GetSectorSize(), 512u);
    EXPECT_EQ(view->GetSectorCount(), 80);

    struct Case { std::int64_t first, count; int ok; };
    // Eight view sectors make one native sector, so {7, 2} crosses from native 0 into 1, and {5,
    // 20} covers 5 to 24: the tail of native 0, all of 1 and 2, and the first sector of 3. {79, 1}
    // is the last sector there is.
    const Case cases[] = {
        {0, 8, 1}, {3, 1, 1}, {7, 2, 1}, {5, 20, 1}, {72, 8, 1}, {79, 1, 1},
        {79, 2, 0},  // runs past the end of the inner device
        {80, 1, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> buf(c.count * 512, 0xEE);
        EXPECT_EQ(view->ReadSectors(buf.data(), c.first, c.count), c.ok) << c.first << "+" << c.count;
        if (c.ok) {
            EXPECT_TRUE(HoldsUnits(buf.data(), c.first, c.count)) << c.first << "+" << c.count;
        }
    }
}

TEST(SimulateStorageDevice, OneNativeReadServesAllEightSectors) {
    CMemoryStorageDevice dev(StampedBytes(8 * 4), 4096);
    IStorageDevice* view = dev.Get512ByteSectorView();
    std::uint8_t sector[512];
    // Counts are taken as differences from here, so reads made while setting up do not matter.
    const auto before = dev.ReadCalls();
    for (int s = 0; s < 8; ++s) {
        ASSERT_EQ(view->ReadSectors(sector, s, 1), 1);
        EXPECT_TRUE(HoldsUnits(sector, s, 1));
    }
    EXPECT_EQ(dev.ReadCalls() - before, 1);
    // Sector 8 is the first of native sector 1, which the buffered native sector 0 cannot serve.
    ASSERT_EQ(view->ReadSectors(sector, 8, 1), 1);
    EXPECT_EQ(dev.ReadCalls() - before, 2);
}

TEST(SimulateStorageDevice, FailedInnerReadLeavesNothingBuffered) {
    CMemoryStorageDevice dev(StampedBytes(8 * 4), 4096);
    IStorageDevice* view = dev.Get512ByteSectorView();
    std::uint8_t sector[512];
    ASSERT_EQ(view->ReadSectors(sector, 9, 1), 1);  // native sector 1 buffered
    // Counted in native sectors: 2 holds view sectors 16 to 23.
    dev.SetUnreadable(2, 1);
    EXPECT_EQ(view->ReadSectors(sector, 15, 2), 0);  // 15 from the buffer, 16 fails
    // The failed read dropped the buffer: native sector 1 is read again.
    const auto before = dev.ReadCalls();
    // A buffer still held would serve sector 9 with no inner read, and the difference would be 0.
    ASSERT_EQ(view->ReadSectors(sector, 9, 1), 1);
    EXPECT_TRUE(HoldsUnits(sector, 9, 1));
    EXPECT_EQ(dev.ReadCalls() - before, 1);
}

TEST(SimulateStorageDevice, SectorSizeNotAMultipleOf512GivesAnEmptyView) {
    CMemoryStorageDevice dev(std::vector<std::uint8_t>(256 * 8), 256);
    IStorageDevice* view = dev.Get512ByteSectorView();
    std::uint8_t sector[512];
    EXPECT_EQ(view->GetSectorCount(), 0);
    EXPECT_EQ(view->ReadSectors(sector, 0, 1), 0);
}

TEST(SimulateStorageDevice, ConcurrentReadersGetTheirOwnSectors) {
    CMemoryStorageDevice dev(StampedBytes(8 * 64), 4096);
    IStorageDevice* view = dev.Get512ByteSectorView();
    std::atomic<int> wrong{0};
    auto reader = [&](int start) {
        std::uint8_t sector[512];
        // The step of 37 exceeds the 8 sectors of a native one, so each read of a thread needs
        // another native sector than its last, while the other threads use the same view.
        for (int round = 0; round < 200; ++round)
            for (int s = start; s < 512; s += 37) {
                if (!view->ReadSectors(sector, s, 1) || !HoldsUnits(sector, s, 1)) ++wrong;
            }
    };
    std::thread a(reader, 0), b(reader, 5), c(reader, 11);
    a.join(); b.join(); c.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(MemoryStorageDevice, RefusesReadsOutsideTheDevice) {
    CMemoryStorageDevice dev(StampedBytes(5), 512);
    struct Case { std::int64_t first, count; int ok; };
    // An empty read may start at the end (5) but not past it (6).
    const Case cases[] = {{0, 5, 1}, {4, 1, 1}, {5, 0, 1}, {4, 2, 0}, {-1, 1, 0}, {0, -1, 0}, {6, 0, 0}};
    for (const auto& c : cases) {
        // At least one sector is allocated, so a count of 0 or -1 still leaves a valid big[0] to
        // check.
        std::vector<std::uint8_t> big(std::max<std::int64_t>(c.count, 1) * 512, 0xEE);
        EXPECT_EQ(dev.ReadSectors(big.data(), c.first, c.count), c.ok) << c.first << "+" << c.count;
        if (c.ok && c.count > 0) {
            EXPECT_TRUE(HoldsUnits(big.data(), c.first, c.count));
        }
        if (!c.ok) {
            EXPECT_EQ(big[0], 0xEE);  // a refused read writes nothing
        }
    }
}
