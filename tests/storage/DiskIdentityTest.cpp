// A disk that falls silent is opened again at its path; what answers there is
// read only when it is shown to be the disk: another disk that took the name
// (another serial, another length, other bytes in sectors that read before)
// is never read, nor one that cannot be told (no serial, and no sector with
// content read before: zeros are on every disk), and the disk's map says why
// it was given up. The disk itself, a sector of it written while it was away,
// is read on when it says its serial.
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "tests/storage/FakeDisk.h"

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

constexpr std::int64_t kSectors = 1 << 16;  // 32 MiB
constexpr std::int64_t kBlock = 8192;

// Disk 0 is whatever disk is at "/dev/sdq" now, with its serial.
class PathProvider : public IDiskProvider {
public:
    std::shared_ptr<FakeDiskState> at;
    std::string serial;

    PathProvider() { CDiskDevice::SetAskAgainPausesForNewDisks(CDiskDevice::Pauses(3)); }
    std::unique_ptr<platform::IBlockDevice> OpenDisk(int index, int* error) override {
        return OpenDiskAt(index, DiskPath(index), error);
    }
    std::unique_ptr<platform::IBlockDevice> OpenDiskAt(int, const std::string& path, int* error) override {
        if (path != "/dev/sdq" || !at) {
            if (error) *error = ENOENT;
            return nullptr;
        }
        ++at->opens;
        return std::make_unique<FakeBlockDevice>(at);
    }
    std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int) override {
        platform::BlockDeviceDescriptor d;
        d.busType = platform::kBusUsb;
        d.product = "Stick";
        d.serial = serial;
        return d;
    }
    std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int) override { return std::nullopt; }
    std::string DiskPath(int index) override { return index == 0 ? "/dev/sdq" : std::string(); }
};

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

// A sector that read before and changed since (the state byte a desktop's
// automatic mount writes into a FAT boot sector) does not make the disk
// another: the disk that says its serial and its length is told by most of
// the sectors that read before. One that says no serial is told by its
// bytes alone, every one of them; another disk with the serial and length
// (a card changed in a reader that gives its own serial) shares few sectors
// with the disk, and is not read.
TEST(DiskIdentity, TheDiskBackWithASectorChangedIsToldByItsSerialAndMostOfItsSectors) {
    struct Case {
        const char* name;
        const char* serial;                        // of the disk, before and after; empty: none
        std::function<void(std::vector<std::uint8_t>&)> change;  // of its bytes while away
        bool theDisk;
    };
    // One byte of sector 0, which every disk's first read holds.
    const auto oneSector = [](std::vector<std::uint8_t>& b) { b[0x41] ^= 0x01; };
    // Every sector but sector 0 (a partition table copied alike) changed.
    const auto allButTheFirst = [](std::vector<std::uint8_t>& b) {
        std::fill(b.begin() + 512, b.end(), std::uint8_t{0xEE});
    };
    const Case cases[] = {
        {"the disk back, a byte of a sector that read before changed", "S1", oneSector, true},
        {"the disk back, unchanged", "S1", {}, true},
        {"no serial, a byte of a sector that read before changed", "", oneSector, false},
        {"no serial, unchanged", "", {}, true},
        {"the serial and the length, but most sectors that read before other", "S1", allButTheFirst, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathProvider provider;
        provider.at = NewDisk(kSectors);
        provider.serial = c.serial;
        CDiskDevice device(0, &provider);
        std::vector<std::uint8_t> buf(kBlock * 512);
        for (std::int64_t s = 0; s < kSectors / 2; s += kBlock) ASSERT_EQ(device.ReadSectors(buf.data(), s, kBlock), 1);
        provider.at->deadError = EIO;
        std::vector<std::uint8_t> bytes = storage_test::StampedBytes(kSectors);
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
            EXPECT_TRUE(HoldsUnits(buf.data(), kSectors / 2, kBlock));
            // Another silence: the disk as it is now is known again.
            back->deadError = EIO;
            const auto again = NewDisk(kSectors);
            again->image = back->image;
            provider.at = again;
            EXPECT_EQ(device.ReadSectors(buf.data(), kSectors / 2 + kBlock, kBlock), 1);
            EXPECT_TRUE(HoldsUnits(buf.data(), kSectors / 2 + kBlock, kBlock));
            EXPECT_FALSE(device.GetDamageMap()->GetReadDamage().otherDiskAtPath);
            continue;
        }
        // Nothing of it reached the caller, and only single sectors that
        // read before were asked of it.
        EXPECT_TRUE(met.stoppedAnswering);
        EXPECT_FALSE(std::any_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0xEE; }));
        EXPECT_FALSE(HoldsUnits(buf.data(), kSectors / 2, 1));
        EXPECT_TRUE(std::all_of(back->reads.begin(), back->reads.end(),
                                [](const FakeDiskState::Read& r) { return r.bytes == 512; }));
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

TEST(DiskIdentity, OnlySectorsWithContentOrTheSerialShowTheDisk) {
    // Every read before the silence ends in zeros: the disk is told by the
    // sectors with content inside those reads, or by its serial, never by
    // sectors of zeros, which another disk holds as well.
    const std::vector<std::int64_t> content = {1000, 20000};
    struct Case {
        const char* name;
        std::vector<std::int64_t> content;  // of the scanned disk
        std::function<std::shared_ptr<FakeDiskState>()> back;
        const char* serial;                 // of both; empty: none
        bool theDisk;
        bool untold;
    };
    const Case cases[] = {
        {"the disk itself, back", content, [&] { return MostlyZeros(content, 7); }, "", true, false},
        {"another disk, its zeros where the disk's read zeros", content, [&] { return MostlyZeros(content, 11); }, "",
         false, false},
        {"only zeros read, no serial", {}, [] { return MostlyZeros({}, 7); }, "", false, true},
        {"only zeros read, the serial the disk's", {}, [] { return MostlyZeros({}, 7); }, "S1", true, false},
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
        // Nothing but sectors that read before with content was asked of it.
        EXPECT_TRUE(met.stoppedAnswering);
        for (std::size_t i = readsBefore; i < back->reads.size(); ++i) {
            const auto sector = static_cast<std::int64_t>(back->reads[i].offset / 512);
            EXPECT_EQ(back->reads[i].bytes, 512u);
            EXPECT_TRUE(std::find(c.content.begin(), c.content.end(), sector) != c.content.end()) << sector;
        }
        EXPECT_FALSE(device.GetDamageMap()->ConfirmAnswering());
        EXPECT_EQ(device.ReadSectors(buf.data(), 0, 1), 0);
    }
}

}  // namespace

namespace {

// The disk, with a serial, back after each of two outages with one more of
// the few sectors with content that read before changed (each outage one
// mount that marked it): each time it is the disk, known by what it held
// when it was last known, not only by what it held at the first read.
TEST(DiskIdentity, TheDiskBackIsKnownByWhatItHeldWhenLastKnown) {
    const std::vector<std::int64_t> content = {1000, 20000, 30000};
    PathProvider provider;
    provider.serial = "S1";
    provider.at = MostlyZeros(content, 7);
    std::vector<std::uint8_t> bytes = *provider.at->image;
    CDiskDevice device(0, &provider);
    std::vector<std::uint8_t> buf(kBlock * 512);
    for (std::int64_t s = 0; s < kSectors / 2; s += kBlock) ASSERT_EQ(device.ReadSectors(buf.data(), s, kBlock), 1);
    std::int64_t next = kSectors / 2;
    for (const std::int64_t changed : {content[0], content[1]}) {
        SCOPED_TRACE(changed);
        provider.at->deadError = EIO;
        bytes[static_cast<std::size_t>(changed) * 512 + 3] ^= 0x01;
        const auto back = NewDisk(kSectors);
        back->image = std::make_shared<const std::vector<std::uint8_t>>(bytes);
        provider.at = back;
        EXPECT_EQ(device.ReadSectors(buf.data(), next, kBlock), 1);
        const ReadDamage met = device.GetDamageMap()->GetReadDamage();
        EXPECT_FALSE(met.otherDiskAtPath);
        EXPECT_FALSE(met.stoppedAnswering);
        next += kBlock;
    }
}

}  // namespace
