// The view of one deep-scan block: sectors of the block, and bytes joined
// across the block's end through the look-ahead (the one way the deep searches
// read data cut by a block's end), for both sector sizes and at the device's
// end.
#include "engine/search/DeepBlock.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Bytes that tell where they lie: byte i of the device holds i * 7 + i / 251.
std::vector<std::uint8_t> DeviceBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

bool IsDeviceRange(platform::Bytes got, std::size_t offset, const std::vector<std::uint8_t>& device) {
    return offset + got.size() <= device.size() &&
           std::equal(got.begin(), got.end(), device.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

TEST(DeepBlock, JoinedRunsIntoTheLookAheadAndStopsAtTheDeviceEnd) {
    struct Case {
        std::uint32_t sectorSize;
        std::size_t blockSectors;
        std::size_t nextSectors;  // of the look-ahead; 0 at the device's end
    };
    const Case cases[] = {{512, 64, 64}, {512, 64, 5}, {512, 64, 0}, {512, 8, 8}, {4096, 40, 40}, {4096, 40, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sectorSize) + " " + std::to_string(c.blockSectors) + "+" +
                     std::to_string(c.nextSectors));
        const std::int64_t first = 1000;
        const std::size_t blockBytes = c.blockSectors * c.sectorSize;
        const std::vector<std::uint8_t> device = DeviceBytes(first * c.sectorSize + blockBytes + c.nextSectors * c.sectorSize);
        const platform::Bytes all(device);
        DeepBlock block(first, c.sectorSize, all.subspan(first * c.sectorSize, blockBytes),
                        all.subspan(first * c.sectorSize + blockBytes));
        EXPECT_EQ(block.Count(), static_cast<std::int64_t>(c.blockSectors));
        EXPECT_TRUE(block.Sector(first - 1).empty());
        EXPECT_TRUE(block.Joined(block.End(), 512).empty()) << "only sectors of the block";
        for (std::int64_t s = first; s < block.End(); ++s) {
            const std::size_t offset = static_cast<std::size_t>(s) * c.sectorSize;
            EXPECT_TRUE(IsDeviceRange(block.Sector(s), offset, device));
            EXPECT_EQ(block.Sector(s).size(), c.sectorSize);
            EXPECT_EQ(block.ToEnd(s).size(), (block.End() - s) * c.sectorSize);
            const platform::Bytes joined = block.Joined(s, block.JoinBytes());
            EXPECT_TRUE(IsDeviceRange(joined, offset, device)) << s;
            EXPECT_EQ(joined.size(), std::min(block.JoinBytes(), device.size() - offset)) << s;
        }
    }
}

TEST(DeepBlock, ANewBlockReplacesTheSeam) {
    const std::vector<std::uint8_t> device = DeviceBytes(3 * 64 * 512);
    const platform::Bytes all(device);
    DeepBlock block;
    for (std::int64_t b = 0; b < 3; ++b) {
        const platform::Bytes next = b < 2 ? all.subspan((b + 1) * 64 * 512, 64 * 512) : platform::Bytes();
        block.Set(b * 64, 512, all.subspan(b * 64 * 512, 64 * 512), next);
        const std::int64_t last = block.End() - 1;
        EXPECT_TRUE(IsDeviceRange(block.Joined(last, 4096), last * 512, device));
        EXPECT_EQ(block.Joined(last, 4096).size(), b < 2 ? 4096u : 512u);
    }
}
