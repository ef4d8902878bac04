// The deep scan's read-ahead device: every block delivered in order for
// devices of whole and partial blocks and any read-ahead start, reads through
// the window equal to direct reads, the look-ahead and queued blocks served
// without an inner read, no inner read past the device end, the
// start-sector setting, and the sectors a failing disk learns read past a
// dead band.
#include "storage/CDiskDevice.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/CStorageDeviceWithCache.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/StampedImage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

using storage_test::HoldsUnits;
using storage_test::StampedBytes;

namespace {

// Writes down every read it passes on to a memory device.
class RecordingDevice : public IStorageDevice {
public:
    explicit RecordingDevice(std::int64_t sectors) : mem_(StampedBytes(static_cast<std::uint64_t>(sectors))) {}
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        {
            std::lock_guard guard(lock_);
            reads_.emplace_back(first, count);
        }
        return mem_.ReadSectors(buffer, first, count);
    }
    std::int64_t GetSectorCount() override { return mem_.GetSectorCount(); }
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return 1; }
    int Close() override { return 1; }

    std::vector<std::pair<std::int64_t, std::int64_t>> Reads() {
        std::lock_guard guard(lock_);
        return reads_;
    }
    void ClearReads() {
        std::lock_guard guard(lock_);
        reads_.clear();
    }
    CMemoryStorageDevice& Memory() { return mem_; }

private:
    CMemoryStorageDevice mem_;
    std::mutex lock_;
    std::vector<std::pair<std::int64_t, std::int64_t>> reads_;
};

constexpr std::uint32_t kBlock = 8;

}  // namespace

TEST(CachedDevice, DeliversEveryBlockInOrderWhateverTheSizeAndStart) {
    struct Case {
        std::int64_t sectors;
        std::int64_t start;
    };
    const Case cases[] = {
        {20, 0},   {24, 0},  {96, 0},  {204, 0}, {201, 0},  // 2.5, 3, 12, 25.5 blocks; one-sector last block
        {96, 8},   {96, 13}, {204, 40},                     // the read-ahead starts one block or more in
        {24, 500},                                          // ... or past the end: every block is read directly
        {201, 200},                                         // ... or in the one-sector last block
    };
    for (const Case& c : cases) {
        RecordingDevice inner(c.sectors);
        CStorageDeviceWithCache cache(&inner);
        cache.SetBlockSize(kBlock);
        cache.StartReadAhead(c.start);
        const std::int64_t blocks = (c.sectors + kBlock - 1) / kBlock;
        ASSERT_EQ(cache.GetBlockCount(), blocks);
        for (std::int64_t b = 0; b < blocks; ++b) {
            ASSERT_EQ(cache.LoadBlock(b), 1) << c.sectors << "@" << c.start << " block " << b;
            const std::int64_t count = std::min<std::int64_t>(kBlock, c.sectors - b * kBlock);
            const std::uint8_t* window = cache.WindowBytes(b * kBlock, count);
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(HoldsUnits(window, static_cast<std::uint64_t>(b * kBlock), static_cast<std::uint64_t>(count)))
                << c.sectors << "@" << c.start << " block " << b;
            EXPECT_EQ(cache.WindowBytes(b * kBlock, count + 1), nullptr) << "nothing past the block or device end";
        }
        EXPECT_EQ(cache.LoadBlock(blocks), 0);
        EXPECT_EQ(cache.GetLoadedBlock(), blocks - 1) << "a failed load leaves the window as it was";
        cache.StopReadAhead();
        for (const auto& [first, count] : inner.Reads())
            EXPECT_LE(first + count, c.sectors) << c.sectors << "@" << c.start << ": no read past the device end";
        // Blocks the read-ahead starts at or after come from it; the others are read directly.
        const std::int64_t startBlock = std::min(c.start / kBlock, blocks);
        EXPECT_EQ(cache.DirectBlocks(), startBlock) << c.sectors << "@" << c.start;
    }
}

TEST(CachedDevice, ReadsThroughTheWindowEqualDirectReads) {
    RecordingDevice inner(100);
    CStorageDeviceWithCache cache(&inner);
    cache.SetBlockSize(kBlock);
    struct Case {
        std::int64_t first, count;
        int ok;
    };
    const Case cases[] = {
        {0, 1, 1},  {38, 4, 1}, {40, 8, 1}, {44, 10, 1}, {35, 20, 1}, {47, 1, 1}, {48, 3, 1},
        {99, 1, 1}, {99, 2, 0},  // runs past the device end
    };
    // Before any block is loaded and with block 5 (sectors [40, 48)) in the window.
    for (int loaded : {0, 1}) {
        if (loaded) {
            cache.StartReadAhead(0);
            for (int b = 0; b <= 5; ++b) ASSERT_EQ(cache.LoadBlock(b), 1);
        }
        for (const Case& c : cases) {
            std::vector<std::uint8_t> buf(static_cast<std::size_t>(c.count) * 512, 0xEE);
            EXPECT_EQ(cache.ReadSectors(buf.data(), c.first, c.count), c.ok) << c.first << "+" << c.count;
            if (c.ok) {
                EXPECT_TRUE(HoldsUnits(buf.data(), c.first, c.count)) << loaded << " " << c.first << "+" << c.count;
            }
        }
    }
}

TEST(CachedDevice, HeldSectorsAreServedFromMemoryAndOnlyTheRestIsRead) {
    RecordingDevice inner(100);
    CStorageDeviceWithCache cache(&inner);
    cache.SetBlockSize(kBlock);
    std::vector<std::uint8_t> buf(20 * 512);
    ASSERT_EQ(cache.ReadSectors(buf.data(), 42, 2), 1);
    EXPECT_EQ(inner.Reads().back(), std::make_pair(std::int64_t{42}, std::int64_t{2})) << "nothing loaded yet";

    cache.StartReadAhead(0);
    for (int b = 0; b <= 5; ++b) ASSERT_EQ(cache.LoadBlock(b), 1);
    cache.StopReadAhead();  // no read-ahead reads mixed into the record below
    struct Case {
        std::int64_t first, count;
        std::vector<std::pair<std::int64_t, std::int64_t>> innerReads;
    };
    const Case cases[] = {
        {42, 4, {}},                  // inside the window
        {38, 4, {{38, 2}}},           // starts before it: the part before it from the inner device
        {30, 20, {{30, 2}, {32, 8}, {48, 2}}},  // around it: block by block
        {46, 5, {{48, 3}}},           // starts inside: the rest from the inner device
        {50, 2, {{50, 2}}},
    };
    for (const Case& c : cases) {
        inner.ClearReads();
        ASSERT_EQ(cache.ReadSectors(buf.data(), c.first, c.count), 1);
        EXPECT_TRUE(HoldsUnits(buf.data(), c.first, c.count));
        EXPECT_EQ(inner.Reads(), c.innerReads) << c.first << "+" << c.count;
    }
}

TEST(CachedDevice, TheLookAheadAndQueuedBlocksAreServedWithoutAnInnerRead) {
    RecordingDevice inner(kBlock * 30 + 3);  // a last block of three sectors
    CStorageDeviceWithCache cache(&inner);
    cache.SetBlockSize(kBlock);
    cache.StartReadAhead(0);
    ASSERT_EQ(cache.LoadBlock(0), 1);
    std::vector<std::uint8_t> buf(6 * kBlock * 512);
    // The read-ahead has queued the first blocks before its thread started.
    inner.ClearReads();
    const std::span<const std::uint8_t> next = cache.LookAheadBytes();
    ASSERT_EQ(next.size(), kBlock * 512u);
    EXPECT_TRUE(HoldsUnits(next.data(), kBlock, kBlock));
    ASSERT_EQ(cache.ReadSectors(buf.data(), 5, 6 * kBlock), 1) << "window, look-ahead and queued blocks";
    EXPECT_TRUE(HoldsUnits(buf.data(), 5, 6 * kBlock));
    // The read-ahead thread goes on reading later blocks meanwhile; none of
    // the wanted sectors is read again.
    for (const auto& [first, count] : inner.Reads())
        EXPECT_TRUE(first + count <= 5 || first >= 5 + 6 * kBlock) << first << "+" << count;
    ASSERT_EQ(cache.LoadBlock(1), 1);
    EXPECT_EQ(cache.WindowBytes(kBlock, kBlock), next.data()) << "the look-ahead becomes the window as it is";

    // At the device's end: the partial last block, then nothing.
    for (std::int64_t b = 2; b <= 29; ++b) ASSERT_EQ(cache.LoadBlock(b), 1);
    EXPECT_EQ(cache.LookAheadBytes().size(), 3u * 512);
    EXPECT_TRUE(HoldsUnits(cache.LookAheadBytes().data(), 30 * kBlock, 3));
    ASSERT_EQ(cache.LoadBlock(30), 1);
    EXPECT_TRUE(cache.LookAheadBytes().empty());
    cache.StopReadAhead();

    // Without a read-ahead the look-ahead is read once and becomes the window.
    ASSERT_EQ(cache.LoadBlock(3), 1);
    inner.ClearReads();
    EXPECT_TRUE(HoldsUnits(cache.LookAheadBytes().data(), 4 * kBlock, kBlock));
    ASSERT_EQ(cache.LoadBlock(4), 1);
    EXPECT_TRUE(HoldsUnits(cache.WindowBytes(4 * kBlock, kBlock), 4 * kBlock, kBlock));
    EXPECT_EQ(inner.Reads().size(), 1u);
}

TEST(CachedDevice, ReadAheadStaysBoundedUntilTheScanTakesBlocks) {
    RecordingDevice inner(kBlock * 100);
    CStorageDeviceWithCache cache(&inner);
    cache.SetBlockSize(kBlock);
    cache.StartReadAhead(0);
    EXPECT_GE(cache.ReadAheadBlocks(), static_cast<std::int64_t>(CStorageDeviceWithCache::kQueueBound));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(cache.ReadAheadBlocks(), static_cast<std::int64_t>(CStorageDeviceWithCache::kQueueBound) + 1);
    // Taking blocks lets it go on; a scan that jumps ahead is served too.
    for (int b = 0; b < 30; ++b) ASSERT_EQ(cache.LoadBlock(b), 1);
    ASSERT_EQ(cache.LoadBlock(80), 1);
    EXPECT_TRUE(HoldsUnits(cache.WindowBytes(80 * kBlock, kBlock), 80 * kBlock, kBlock));
    ASSERT_EQ(cache.LoadBlock(3), 1) << "a block the read-ahead has passed is read directly";
    EXPECT_TRUE(HoldsUnits(cache.WindowBytes(3 * kBlock, kBlock), 3 * kBlock, kBlock));
    cache.StopReadAhead();
    ASSERT_EQ(cache.LoadBlock(81), 1) << "after the read-ahead ended, loads do not wait for it";
    EXPECT_TRUE(HoldsUnits(cache.WindowBytes(81 * kBlock, kBlock), 81 * kBlock, kBlock));
}

TEST(CachedDevice, UnreadableBlockReadsAsZerosAndTheRestStaysRight) {
    RecordingDevice inner(40);
    inner.Memory().SetUnreadable(17, 1);  // inside block 2
    CStorageDeviceWithCache cache(&inner);
    cache.SetBlockSize(kBlock);
    cache.StartReadAhead(0);
    for (int b = 0; b < 5; ++b) {
        ASSERT_EQ(cache.LoadBlock(b), 1);
        const std::uint8_t* w = cache.WindowBytes(b * kBlock, kBlock);
        if (b == 2) {
            EXPECT_EQ(std::count(w, w + kBlock * 512, 0), kBlock * 512);
        } else {
            EXPECT_TRUE(HoldsUnits(w, b * kBlock, kBlock)) << b;
        }
    }
}


TEST(CachedDevice, SectorsADiskLearnsReadPastADeadBandAreScanned) {
    // A disk stepping over a dead band reaches past its end only with a
    // probe blocks later, and reads back from there: the blocks it had
    // stepped over read as zeros when first read. Whatever the read-ahead
    // start, every sector outside the band comes to the scan as it is.
    constexpr std::int64_t kBlockSectors = 8192, kBandFirst = 16384, kBandEnd = 33000;
    for (const std::int64_t start : {std::int64_t{0}, 3 * kBlockSectors}) {
        SCOPED_TRACE(start);
        auto state = std::make_shared<storage_test::FakeDiskState>();
        state->sizeBytes = 12 * kBlockSectors * 512;
        for (std::int64_t s = kBandFirst; s < kBandEnd; ++s) state->badSectors.insert(s);
        storage_test::FakeDiskProvider provider(state);
        CDiskDevice disk(0, &provider);
        CStorageDeviceWithCache cache(&disk);
        cache.SetBlockSize(kBlockSectors);
        cache.StartReadAhead(start);
        for (std::int64_t b = start / kBlockSectors; b < 12; ++b) {
            ASSERT_EQ(cache.LoadBlock(b), 1);
            const std::span<const std::uint8_t> next = cache.LookAheadBytes();
            for (std::int64_t s = b * kBlockSectors; s < (b + 2) * kBlockSectors && s < 12 * kBlockSectors; ++s) {
                if (s >= kBandFirst && s < kBandEnd) continue;
                const std::uint8_t* at = s < (b + 1) * kBlockSectors ? cache.WindowBytes(s, 1)
                                                                    : next.data() + (s - (b + 1) * kBlockSectors) * 512;
                ASSERT_TRUE(HoldsUnits(at, s, 1)) << "sector " << s << " with block " << b << " in the window";
            }
        }
        cache.StopReadAhead();
    }
}
