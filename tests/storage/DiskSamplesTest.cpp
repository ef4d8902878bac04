// The sectors by which a disk back at its path is told are drawn evenly from
// everything it read, however much it read: a deep scan's half a million sectors
// read in large blocks are sampled in their last quarter as in their first,
// so a clone that differs in any quarter of them is told from the disk.
#include "storage/DiskSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kSector = 512;

// Sector `n`'s bytes: its number, then a pattern.
void Stamp(std::int64_t n, unsigned char* out) {
    for (std::size_t i = 0; i < kSector; ++i) out[i] = static_cast<unsigned char>(i * 7 + 3);
    std::memcpy(out, &n, sizeof n);
}

TEST(DiskSamples, EveryQuarterOfALongReadIsSampled) {
    constexpr std::int64_t kSectors = std::int64_t{1} << 19;  // 256 MiB
    constexpr std::int64_t kBlock = 2048;
    struct Case {
        const char* name;
        std::int64_t otherFrom, otherTo;  // the clone's other sectors
        DiskSamples::Verdict verdict;
    };
    const Case cases[] = {
        {"the disk itself", 0, 0, DiskSamples::Verdict::kSame},
        {"other in the first quarter", 0, kSectors / 4, DiskSamples::Verdict::kOther},
        {"other in the third quarter", kSectors / 2, kSectors / 4 * 3, DiskSamples::Verdict::kOther},
        {"other in the last quarter", kSectors / 4 * 3, kSectors, DiskSamples::Verdict::kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskSamples samples;
        std::vector<unsigned char> block(static_cast<std::size_t>(kBlock) * kSector);
        for (std::int64_t first = 0; first < kSectors; first += kBlock) {
            for (std::int64_t i = 0; i < kBlock; ++i) Stamp(first + i, block.data() + i * kSector);
            samples.Keep(block.data(), first, kBlock, kSector);
        }
        EXPECT_EQ(samples.WithContent(), DiskSamples::kFirstWithContent + DiskSamples::kWithContent);
        const auto read = [&](std::int64_t sector, unsigned char* out) {
            Stamp(sector, out);
            if (sector >= c.otherFrom && sector < c.otherTo) out[100] ^= 0x01;
            return DiskSamples::ReadBack{true, false};
        };
        EXPECT_EQ(samples.Compare(read, kSector, false), c.verdict);
    }
}

}  // namespace
