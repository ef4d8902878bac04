// A disk that falls silent is opened again at its path; what answers there is
// read only when it is shown to be the disk: another disk that took the name
// (another serial, another length, other bytes in any sector of the sample of
// what read before) is never read, nor one that cannot be told (too few
// sectors with content read before: zeros are on every disk), and the disk's
// map says why it was given up.
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/PathDiskProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using storage_test::FakeBlockDevice;
using storage_test::FakeDiskState;
using storage_test::HoldsUnits;
using PathProvider = storage_test::PathDiskProvider;

constexpr std::int64_t kSectors = 1 << 16;  // 32 MiB
constexpr std::int64_t kBlock = 8192;

std::shared_ptr<FakeDiskState> NewDisk(std::int64_t sectors) {
    auto s = std::make_shared<FakeDiskState>();
    s->sizeBytes = static_cast<std::uint64_t>(sectors) * 512;
    return s;
}

TEST(DiskIdentity, AnotherDiskAtThePathOfASilentDiskIsNeverRead) {
    struct Case {
        const char* name;
        std::int64_t sectors;                       // of the disk that comes to the path
        const char* serial;
        std::function<void(FakeDiskState&)> make;   // its bytes, when not the stamped disk's
        bool theDisk;
    };
    const auto otherBytes = [](FakeDiskState& s) {
        s.image = std::make_shared<const std::vector<std::uint8_t>>(s.sizeBytes, std::uint8_t{0xEE});
    };
    const Case cases[] = {
        {"the disk itself, back", kSectors, "S1", {}, true},
        {"another serial", kSectors, "S2", {}, false},
        {"another length", kSectors + 8, "S1", {}, false},
        {"other bytes where it read before", kSectors, "S1", otherBytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathProvider provider;
        provider.at = NewDisk(kSectors);
        provider.serial = "S1";
        CDiskDevice device(0, &provider);
        std::vector<std::uint8_t> buf(kBlock * 512);
        // The first half reads; the disk is unplugged and the next one takes
        // its path.
        for (std::int64_t s = 0; s < kSectors / 2; s += kBlock) ASSERT_EQ(device.ReadSectors(buf.data(), s, kBlock), 1);
        provider.at->deadError = EIO;
        const auto back = NewDisk(c.sectors);
        if (c.make) c.make(*back);
        provider.at = back;
        provider.serial = c.serial;

        std::fill(buf.begin(), buf.end(), std::uint8_t{0x11});
        const int ok = device.ReadSectors(buf.data(), kSectors / 2, kBlock);
        const ReadDamage met = device.GetDamageMap()->GetReadDamage();
        if (c.theDisk) {
            EXPECT_EQ(ok, 1);
            EXPECT_TRUE(HoldsUnits(buf.data(), kSectors / 2, kBlock));
            EXPECT_FALSE(met.stoppedAnswering);
            EXPECT_FALSE(met.otherDiskAtPath);
            continue;
        }
        // Nothing of the other disk reached the caller, and nothing but a
        // sector that read before was asked of it.
        EXPECT_FALSE(std::any_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0xEE; }));
        EXPECT_GT(back->opens, 0);
        EXPECT_TRUE(std::all_of(back->reads.begin(), back->reads.end(),
                                [](const FakeDiskState::Read& r) { return r.bytes == 512; }));
        EXPECT_TRUE(met.stoppedAnswering);
        EXPECT_TRUE(met.otherDiskAtPath);
        // A later read neither: the disk at the path is still not the one.
        EXPECT_FALSE(device.GetDamageMap()->ConfirmAnswering());
        EXPECT_EQ(device.ReadSectors(buf.data(), 0, 1), 0);
    }
}

// A disk image of zeros but for a few sectors with content, at `content`
// (each sector's bytes made from `seed` and its number).
std::shared_ptr<FakeDiskState> MostlyZeros(const std::vector<std::int64_t>& content, unsigned seed) {
    auto s = NewDisk(kSectors);
    std::vector<std::uint8_t> bytes(s->sizeBytes, 0);
    for (const std::int64_t sector : content)
        for (std::size_t i = 0; i < 512; ++i)
            bytes[static_cast<std::size_t>(sector) * 512 + i] = static_cast<std::uint8_t>((sector + i) * seed + 1);
    s->image = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return s;
}

// A disk back at its path is the disk only when every sector of the sample
// of what it read reads as before; its serial shows nothing of itself (a
// card reader says its own for every card). Another disk that shares much
// of what was read (a clone of it that differs in a quarter of those
// sectors, another card flashed from the same image) is not read, nor one
// with content where the disk read zeros. The bytes a mount writes are set
// aside only where the file system's library says so (tests/fs).
TEST(DiskIdentity, TheDiskBackIsToldByEverySampledSectorReadingAsBefore) {
    struct Case {
        const char* name;
        const char* serial;  // of the disk, before and after; empty: none
        // The disk's bytes (its first half is read before the silence) and
        // what the disk at the path holds instead.
        std::function<std::shared_ptr<const std::vector<std::uint8_t>>()> disk;
        std::function<void(std::vector<std::uint8_t>&)> change;
        bool theDisk;
    };
    const auto stamped = [] { return std::make_shared<const std::vector<std::uint8_t>>(storage_test::StampedBytes(kSectors)); };
    // Sectors [8192, 16383) other: a quarter of the half read before, none
    // of the first sectors read nor the last of the latest reads.
    const auto aQuarter = [](std::vector<std::uint8_t>& b) {
        std::fill(b.begin() + 8192 * 512, b.begin() + 16383 * 512, std::uint8_t{0xEE});
    };
    // Six sectors with content read before, as a quick scan reads few.
    const std::vector<std::int64_t> six = {0, 63, 2048, 2049, 9000, 30000};
    const auto sixOfContent = [six] { return MostlyZeros(six, 7)->image; };
    // Another card flashed from the same image: one of the six other.
    const auto oneOfSix = [](std::vector<std::uint8_t>& b) { b[9000 * 512 + 100] ^= 0x01; };
    // Content where the disk read zeros, the six the same.
    const auto zerosNoMore = [six](std::vector<std::uint8_t>& b) {
        for (std::int64_t s = 0; s < kSectors / 2; ++s)
            if (std::find(six.begin(), six.end(), s) == six.end()) b[static_cast<std::size_t>(s) * 512 + 7] = 0x5A;
    };
    const Case cases[] = {
        {"no serial, a quarter of the sectors read before other", "", stamped, aQuarter, false},
        {"the serial (a reader's), a quarter of the sectors read before other", "S1", stamped, aQuarter, false},
        {"the serial (a reader's), one of six sectors with content other", "S1", sixOfContent, oneOfSix, false},
        {"no serial, one of six sectors with content other", "", sixOfContent, oneOfSix, false},
        {"no serial, content where it read zeros", "", sixOfContent, zerosNoMore, false},
        {"no serial, unchanged", "", stamped, {}, true},
        {"the serial, unchanged", "S1", sixOfContent, {}, true},
        {"no serial, six sectors with content, unchanged", "", sixOfContent, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathProvider provider;
        const auto original = c.disk();
        provider.at = NewDisk(kSectors);
        provider.at->image = original;
        provider.serial = c.serial;
        CDiskDevice device(0, &provider);
        std::vector<std::uint8_t> buf(kBlock * 512);
        for (std::int64_t s = 0; s < kSectors / 2; s += kBlock) ASSERT_EQ(device.ReadSectors(buf.data(), s, kBlock), 1);
        provider.at->deadError = EIO;
        std::vector<std::uint8_t> bytes = *original;
        if (c.change) c.change(bytes);
        const auto back = NewDisk(kSectors);
        back->image = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        provider.at = back;

        std::fill(buf.begin(), buf.end(), std::uint8_t{0x11});
        const int ok = device.ReadSectors(buf.data(), kSectors / 2, kBlock);
        const ReadDamage met = device.GetDamageMap()->GetReadDamage();
        EXPECT_EQ(met.otherDiskAtPath, !c.theDisk);
        if (c.theDisk) {
            EXPECT_EQ(ok, 1);
            EXPECT_FALSE(met.stoppedAnswering);
            EXPECT_TRUE(std::equal(buf.begin(), buf.end(), back->image->begin() + kSectors / 2 * 512));
            continue;
        }
        // Nothing of it reached the caller, and only single sectors that
        // read before were asked of it.
        EXPECT_TRUE(met.stoppedAnswering);
        EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0; }));
        for (const FakeDiskState::Read& r : back->reads) {
            EXPECT_EQ(r.bytes, 512u);
            EXPECT_LT(r.offset, static_cast<std::uint64_t>(kSectors / 2 * 512));
        }
        EXPECT_FALSE(device.GetDamageMap()->ConfirmAnswering());
        EXPECT_EQ(device.ReadSectors(buf.data(), 0, 1), 0);
    }
}

TEST(DiskIdentity, OnlySectorsWithContentOrTheSerialShowTheDisk) {
    // Every read before the silence ends in zeros: the disk is told by the
    // sectors with content inside those reads, never by sectors of zeros,
    // which another disk holds as well; its serial stands in only where
    // fewer than two sectors with content read, each of them reading as
    // before now (one that fails to read shows nothing).
    const std::vector<std::int64_t> content = {1000, 20000};
    struct Case {
        const char* name;
        std::vector<std::int64_t> content;  // of the scanned disk
        std::function<std::shared_ptr<FakeDiskState>()> back;
        const char* serial;                 // of both; empty: none
        bool theDisk;
        bool untold;
    };
    const auto failingAt = [&](std::int64_t sector) {
        auto back = MostlyZeros(content, 7);
        back->badSectors.insert(sector);
        return back;
    };
    const Case cases[] = {
        {"the disk itself, back", content, [&] { return MostlyZeros(content, 7); }, "", true, false},
        {"another disk, its zeros where the disk's read zeros", content, [&] { return MostlyZeros(content, 11); }, "",
         false, false},
        {"only zeros read, no serial", {}, [] { return MostlyZeros({}, 7); }, "", false, true},
        {"only zeros read, the serial the disk's", {}, [] { return MostlyZeros({}, 7); }, "S1", true, false},
        {"the serial, one of two sectors with content failing to read now", content, [&] { return failingAt(20000); },
         "S1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathProvider provider;
        provider.at = MostlyZeros(c.content, 7);
        provider.serial = c.serial;
        CDiskDevice device(0, &provider);
        std::vector<std::uint8_t> buf(kBlock * 512);
        for (std::int64_t s = 0; s < kSectors / 2; s += kBlock) ASSERT_EQ(device.ReadSectors(buf.data(), s, kBlock), 1);
        provider.at->deadError = EIO;
        const auto back = c.back();
        provider.at = back;
        const std::size_t readsBefore = back->reads.size();

        const int ok = device.ReadSectors(buf.data(), kSectors / 2, kBlock);
        const ReadDamage met = device.GetDamageMap()->GetReadDamage();
        EXPECT_EQ(met.otherDiskAtPath, !c.theDisk);
        EXPECT_EQ(met.untoldDiskAtPath, c.untold);
        if (c.theDisk) {
            EXPECT_EQ(ok, 1);
            EXPECT_FALSE(met.stoppedAnswering);
            continue;
        }
        // Nothing but single sectors that read before was asked of it.
        EXPECT_TRUE(met.stoppedAnswering);
        for (std::size_t i = readsBefore; i < back->reads.size(); ++i) {
            EXPECT_EQ(back->reads[i].bytes, 512u);
            EXPECT_LT(back->reads[i].offset, static_cast<std::uint64_t>(kSectors / 2 * 512));
        }
        EXPECT_FALSE(device.GetDamageMap()->ConfirmAnswering());
        EXPECT_EQ(device.ReadSectors(buf.data(), 0, 1), 0);
    }
}

}  // namespace
