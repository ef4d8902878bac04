/*
 * Checks a ring of sector batches laid over a source device: a read that lies wholly inside the
 * held stretch comes from the ring, and other reads go to the source, or fail without one.
 * Appended sectors carry their own numbers while the source holds only 0xFF bytes, so the numbers
 * read back tell which of the two answered. The fixture attaches the window before each test; what
 * it then holds depends on whether each batch follows the one before.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "carving/search/CBufferStorageDevice.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

constexpr std::int64_t kBatch = 4;
constexpr int kBatches = 3;

// Every sector's first 8 bytes hold its sector number.
std::vector<std::uint8_t> Numbered(std::int64_t first, std::int64_t count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 512, 0);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t n = first + i;
        std::memcpy(&bytes[static_cast<std::size_t>(i) * 512], &n, 8);
    }
    return bytes;
}

std::vector<std::int64_t> NumbersOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int64_t> numbers;
    for (std::size_t at = 0; at + 512 <= bytes.size(); at += 512) {
        std::int64_t n = 0;
        std::memcpy(&n, &bytes[at], 8);
        numbers.push_back(n);
    }
    return numbers;
}

struct Window : ::testing::Test {
    // The source says -1 in every sector, so a read it answers is told apart.
    CMemoryStorageDevice source{std::vector<std::uint8_t>(100 * 512, 0xFF)};
    // Declared after the source it points to, so it is destroyed first.
    CBufferStorageDevice window;

    void SetUp() override { window.Attach(&source, 0, 512, kBatch, kBatches); }
    void Append(std::int64_t first) { window.AppendBatch(Numbered(first, kBatch).data(), first); }
    std::vector<std::int64_t> Read(std::int64_t first, std::int64_t count) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(count) * 512);
        // An empty list for a failed read cannot equal a list of expected numbers.
        if (!window.ReadSectors(out.data(), first, count)) return {};
        return NumbersOf(out);
    }
};

}  // namespace

TEST_F(Window, ReadsGoToTheSourceUntilSomethingIsHeld) {
    EXPECT_EQ(Read(0, 2), (std::vector<std::int64_t>{-1, -1}));
    EXPECT_FALSE(window.IsFull());
}

TEST_F(Window, ServesTheLastBatchesAndWrapsAroundTheRing) {
    // Batches starting at 0, 4, 8 and 12 go into room for 12 sectors; the last replaces sectors 0
    // to 3, leaving 4 to 15.
    for (int b = 0; b <= kBatches; ++b) Append(b * kBatch);  // one more than the ring holds
    EXPECT_TRUE(window.IsFull());
    EXPECT_EQ(window.WindowFirst(), kBatch);
    EXPECT_EQ(window.SectorsHeld(), kBatch * kBatches);
    // Sectors 4 and 5 are held, yet all four come from the source: the read is not split between
    // the two.
    EXPECT_EQ(Read(kBatch - 2, 4), (std::vector<std::int64_t>{-1, -1, -1, -1}));  // starts before the window
    EXPECT_EQ(Read(4 * kBatch - 2, 2), (std::vector<std::int64_t>{14, 15}));       // its last two sectors
    EXPECT_EQ(Read(kBatch * 3 - 1, 3), (std::vector<std::int64_t>{11, 12, 13}));   // across the ring's end
    EXPECT_EQ(Read(kBatch, kBatch * kBatches), NumbersOf(Numbered(kBatch, kBatch * kBatches)));
    EXPECT_EQ(Read(4 * kBatch - 1, 2), (std::vector<std::int64_t>{-1, -1}));  // runs past its end
    EXPECT_EQ(window.GetSectorCount(), 100);  // the source's end, for the analysers' bounds
}

TEST_F(Window, ABatchThatDoesNotFollowStartsTheWindowAnew) {
    Append(0);
    Append(kBatch);
    // Sector 8 would have followed; 20 does not, so the eight sectors held are dropped.
    Append(5 * kBatch);  // a skipped stretch
    EXPECT_EQ(window.WindowFirst(), 5 * kBatch);
    EXPECT_EQ(window.SectorsHeld(), kBatch);
    EXPECT_EQ(Read(5 * kBatch, 2), (std::vector<std::int64_t>{20, 21}));
    EXPECT_EQ(Read(0, 1), (std::vector<std::int64_t>{-1}));
}

TEST(BufferStorageDevice, WithoutSourceOutsideReadsFail) {
    CBufferStorageDevice window;
    std::vector<std::uint8_t> out(512);
    EXPECT_EQ(window.ReadSectors(out.data(), 0, 1), 0);  // not open
    // Attached but empty and with no source: the read still fails, while the sector size is
    // already known.
    window.Attach(nullptr, 0, 512, 2, 2);
    EXPECT_EQ(window.ReadSectors(out.data(), 0, 1), 0);
    EXPECT_EQ(window.GetSectorSize(), 512u);
}
