// The directory sectors a FAT deep scan keeps for a disk that no longer
// answers: they fill what the disk refuses and nothing else (the rest is
// listed unread), and what they take stays within their bound.
#include "fs/fat/FatKeptSectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// A disk whose sectors from kGoneFrom on no longer read: as a disk that steps
// over damage, every read call answers them with zeros (listed unread where
// the call lists), and the sectors before them read as 0x5A.
class GoneTailDevice final : public IStorageDevice {
public:
    static constexpr std::int64_t kGoneFrom = 100;
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        SectorSpans unread;
        return ReadSectorsMarked(buffer, first, count, &unread, StepOverUse::kPass);
    }
    int ReadSectorsStrict(void* buffer, std::int64_t first, std::int64_t count) override {
        SectorSpans unread;
        return ReadSectorsMarked(buffer, first, count, &unread, StepOverUse::kPass) && unread.empty();
    }
    int ReadSectorsMarked(void* buffer, std::int64_t first, std::int64_t count, SectorSpans* unread,
                          StepOverUse) override {
        if (unread) unread->clear();
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::int64_t s = first; s < first + count; ++s) {
            std::fill_n(out + (s - first) * kSector, kSector, static_cast<std::uint8_t>(s < kGoneFrom ? 0x5A : 0));
            if (s >= kGoneFrom && unread) AddUnreadSpan(unread, SectorSpan{s, s + 1});
        }
        return 1;
    }
    std::int64_t GetSectorCount() override { return 1000; }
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

// A disk that answers a read with zeros where it no longer gives a sector:
// every read call serves the kept sectors alike (a folder walk reading with
// the plain call would otherwise take the zeros for the folder's end).
TEST(FatKeptSectors, EveryReadCallServesTheKeptSectors) {
    FatKeptSectors kept;
    const auto dir = Sector('A', 0x20);
    kept.KeepDirectorySector(GoneTailDevice::kGoneFrom, dir);
    GoneTailDevice disk;
    KeptSectorsDevice device(&disk, kept);
    const std::vector<std::uint8_t> before(kSector, 0x5A);
    const auto holds = [&](const std::vector<std::uint8_t>& out) {
        return std::equal(before.begin(), before.end(), out.begin()) &&
               std::equal(dir.begin(), dir.end(), out.begin() + kSector) &&
               std::all_of(out.begin() + 2 * kSector, out.end(), [](std::uint8_t b) { return b == 0; });
    };
    const std::int64_t first = GoneTailDevice::kGoneFrom - 1;
    struct Call {
        const char* name;
        std::function<int(std::uint8_t*)> read;
        int ok;
    };
    const Call calls[] = {
        {"plain", [&](std::uint8_t* out) { return device.ReadSectors(out, first, 3); }, 1},
        {"marked",
         [&](std::uint8_t* out) {
             SectorSpans unread;
             const int ok = device.ReadSectorsMarked(out, first, 3, &unread);
             EXPECT_EQ(unread, (SectorSpans{{first + 2, first + 3}}));
             return ok;
         },
         1},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        std::vector<std::uint8_t> out(3 * kSector, 0x77);
        ASSERT_EQ(call.read(out.data()), call.ok);
        EXPECT_TRUE(holds(out));
    }
    // Strict: every sector or none; the two that read or are kept, whole.
    std::vector<std::uint8_t> out(3 * kSector, 0x77);
    ASSERT_EQ(device.ReadSectorsStrict(out.data(), first, 2), 1);
    EXPECT_TRUE(std::equal(dir.begin(), dir.end(), out.begin() + kSector));
    EXPECT_EQ(device.ReadSectorsStrict(out.data(), first, 3), 0);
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
