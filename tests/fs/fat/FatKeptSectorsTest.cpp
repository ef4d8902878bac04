// The directory sectors a FAT deep scan keeps for a disk that no longer
// answers: they fill what the disk refuses and nothing else (the rest is
// listed unread), and what they take stays within their bound.
#include "fs/fat/FatKeptSectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint32_t kSector = 512;

// A disk that refuses every read.
class SilentDevice final : public IStorageDevice {
public:
    int ReadSectors(void*, std::int64_t, std::int64_t) override { return 0; }
    int ReadSectorsMarked(void*, std::int64_t, std::int64_t, SectorSpans* unread, StepOverUse) override {
        if (unread) unread->clear();
        return 0;
    }
    std::int64_t GetSectorCount() override { return std::int64_t{1} << 30; }
    std::uint32_t GetSectorSize() override { return kSector; }
    int Open() override { return 1; }
    int Close() override { return 1; }
};

std::vector<std::uint8_t> Sector(std::uint8_t first, std::uint8_t fill) {
    std::vector<std::uint8_t> s(kSector, fill);
    s[0] = first;
    return s;
}

TEST(FatKeptSectors, FillWhatTheDiskRefusesAndListTheRestUnread) {
    FatKeptSectors kept;
    const auto dir = Sector('A', 0x20), tail = Sector(0, 0xE5), zeros = Sector(0, 0);
    kept.KeepDirectorySector(100, dir);
    kept.KeepIfFollowing(101, tail);
    kept.KeepIfFollowing(102, zeros);
    kept.EndRun();
    kept.KeepIfFollowing(103, zeros);  // after another kind of sector: not the folder's
    SilentDevice disk;
    KeptSectorsDevice device(&disk, kept);

    std::vector<std::uint8_t> out(5 * kSector, 0x77);
    SectorSpans unread;
    ASSERT_EQ(device.ReadSectorsMarked(out.data(), 99, 5, &unread, StepOverUse::kRecords), 1);
    EXPECT_EQ(unread, (SectorSpans{{99, 100}, {103, 104}}));
    EXPECT_TRUE(std::equal(dir.begin(), dir.end(), out.begin() + kSector));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), out.begin() + 2 * kSector));
    EXPECT_TRUE(std::equal(zeros.begin(), zeros.end(), out.begin() + 3 * kSector));
    // A plain read has every sector or fails.
    EXPECT_EQ(device.ReadSectors(out.data(), 100, 3), 1);
    EXPECT_EQ(device.ReadSectors(out.data(), 100, 4), 0);
    // Nothing kept there: refused as the disk refuses it.
    EXPECT_EQ(device.ReadSectorsMarked(out.data(), 5000, 2, &unread, StepOverUse::kRecords), 0);
}

TEST(FatKeptSectors, KeepingStopsAtTheBound) {
    FatKeptSectors kept;
    const auto dir = Sector('A', 0x20), zeros = Sector(0, 0);
    const std::int64_t fit = FatKeptSectors::kMaxBytes / (FatKeptSectors::kCostPerSector + kSector);
    std::int64_t s = 0;
    for (; !kept.Overflowed() && s < 2 * fit; ++s) kept.KeepDirectorySector(s, dir);
    EXPECT_TRUE(kept.Overflowed());
    EXPECT_GE(s, fit);
    EXPECT_LE(s, fit + 1);
    // The first stay; the one that met the bound, and the zeros after it, are not kept.
    kept.KeepIfFollowing(s, zeros);
    std::vector<std::uint8_t> out(kSector);
    EXPECT_TRUE(kept.CopyTo(0, out.data(), kSector));
    EXPECT_FALSE(kept.CopyTo(s - 1, out.data(), kSector));
    EXPECT_FALSE(kept.CopyTo(s, out.data(), kSector));
}

}  // namespace
