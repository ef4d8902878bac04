// Every view that wraps a disk (the read-ahead device, the 512-byte sector
// view, a partition, dynamic volumes) hands a strict read to the disk's own
// strict read, so a sector that did not read fails it even where an ordinary
// read was answered with zeros before, and says what the disks under it met.
#include "storage/CBasicPartitionDevice.h"
#include "storage/CSimulateStorageDevice.h"
#include "storage/CStorageDeviceWithCache.h"
#include "storage/DamageMap.h"
#include "storage/dynamic/DynamicVolumeFactories.h"
#include "tests/storage/StampedImage.h"
#include "tests/storage/ZeroFillingDevice.h"
#include "tests/storage/dynamic/DynamicVolumeParts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using storage_test::StampedBytes;
using storage_test::ZeroFillingDevice;

namespace {

constexpr std::int64_t kDiskSectors = 64;

// The disks under one view and the view, with where a bad sector of the
// disks shows in the view and a stretch of the view that reads.
struct Wrapped {
    std::vector<std::shared_ptr<ZeroFillingDevice>> disks;
    std::shared_ptr<IStorageDevice> holder;  // what the view needs kept alive
    IStorageDevice* view = nullptr;
    std::int64_t badInView = 0;
    std::int64_t goodFirst = 0, goodCount = 0;
    std::int64_t badSectorsBelow = 0;  // disk sectors the bad one spans
};

std::shared_ptr<ZeroFillingDevice> Disk(std::int64_t bad, std::uint32_t sectorSize = 512) {
    auto d = std::make_shared<ZeroFillingDevice>(StampedBytes(static_cast<std::uint64_t>(kDiskSectors) * sectorSize / 512),
                                                 sectorSize);
    d->SetBad(bad);
    return d;
}

using storage_test::Description;
using storage_test::Member;

struct Case {
    const char* name;
    std::function<Wrapped()> make;
};

const Case kCases[] = {
    {"read-ahead device, the bad sector's block held in memory",
     [] {
         Wrapped w;
         w.disks = {Disk(10)};
         auto cache = std::make_shared<CStorageDeviceWithCache>(w.disks[0].get());
         cache->SetBlockSize(16);
         cache->StartReadAhead(0);
         cache->LoadBlock(0);
         w.holder = cache;
         w.view = cache.get();
         w.badInView = 10;
         w.goodFirst = 16;
         w.goodCount = 20;
         w.badSectorsBelow = 1;
         return w;
     }},
    {"512-byte view of a disk of 4096-byte sectors",
     [] {
         Wrapped w;
         w.disks = {Disk(3, 4096)};
         auto view = std::make_shared<CSimulateStorageDevice>(w.disks[0].get());
         w.holder = view;
         w.view = view.get();
         w.badInView = 3 * 8 + 5;
         w.goodFirst = 4 * 8;
         w.goodCount = 12;
         w.badSectorsBelow = 1;
         return w;
     }},
    {"partition",
     [] {
         Wrapped w;
         w.disks = {Disk(20)};
         auto part = std::make_shared<CBasicPartitionDevice>(w.disks[0].get(), 8, 40);
         w.holder = part;
         w.view = part.get();
         w.badInView = 12;
         w.goodFirst = 13;
         w.goodCount = 10;
         w.badSectorsBelow = 1;
         return w;
     }},
    {"simple dynamic volume",
     [] {
         Wrapped w;
         w.disks = {Disk(30)};
         std::shared_ptr<IDynamicDevice> volume =
             CreateSimpleVolumeDevice(kVolumeSimple, Description(40), {Member(w.disks[0], 10, 0, 40)});
         w.holder = volume;
         w.view = volume.get();
         w.badInView = 20;
         w.goodFirst = 0;
         w.goodCount = 20;
         w.badSectorsBelow = 1;
         return w;
     }},
    {"spanned dynamic volume over two disks, each with a bad sector",
     [] {
         Wrapped w;
         w.disks = {Disk(5), Disk(40)};
         std::shared_ptr<IDynamicDevice> volume = CreateSpannedVolumeDevice(
             kVolumeSpanned, Description(60), {Member(w.disks[0], 0, 0, 30), Member(w.disks[1], 20, 30, 30)});
         w.holder = volume;
         w.view = volume.get();
         w.badInView = 50;
         w.goodFirst = 6;
         w.goodCount = 30;
         w.badSectorsBelow = 2;
         return w;
     }},
};

}  // namespace

TEST(StrictReadPassThrough, AViewFailsAStrictReadOfASectorItsDiskDidNotRead) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Wrapped w = c.make();
        ASSERT_NE(w.view, nullptr);
        const std::uint32_t size = w.view->GetSectorSize();
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(w.goodCount + 8) * size);

        // The ordinary read is answered, zeros where the disk failed.
        ASSERT_EQ(w.view->ReadSectors(buffer.data(), w.badInView - 2, 5), 1);
        EXPECT_TRUE(std::all_of(buffer.begin() + 2 * size, buffer.begin() + 3 * size, [](std::uint8_t b) { return b == 0; }));
        // The strict read is not, whatever the ordinary read left behind.
        EXPECT_EQ(w.view->ReadSectorsStrict(buffer.data(), w.badInView - 2, 5), 0);
        EXPECT_EQ(w.view->ReadSectorsStrict(buffer.data(), w.badInView, 1), 0);
        std::int64_t strictBelow = 0;
        for (const auto& d : w.disks) strictBelow += d->StrictReads();
        EXPECT_GT(strictBelow, 0) << "the disk's strict read was not used";

        // Sectors that read come whole through the strict read.
        std::vector<std::uint8_t> direct(buffer.size());
        ASSERT_EQ(w.view->ReadSectors(direct.data(), w.goodFirst, w.goodCount), 1);
        ASSERT_EQ(w.view->ReadSectorsStrict(buffer.data(), w.goodFirst, w.goodCount), 1);
        EXPECT_TRUE(std::equal(direct.begin(), direct.begin() + w.goodCount * size, buffer.begin()));
        EXPECT_FALSE(std::all_of(buffer.begin(), buffer.begin() + size, [](std::uint8_t b) { return b == 0; }));

        // The view says what its disks met.
        for (const auto& d : w.disks) {
            std::vector<std::uint8_t> all(static_cast<std::size_t>(d->GetSectorCount()) * d->GetSectorSize());
            d->ReadSectors(all.data(), 0, d->GetSectorCount());
        }
        EXPECT_EQ(w.view->GetDamageMap()->GetReadDamage().unreadableSectors, w.badSectorsBelow);
        EXPECT_EQ(w.view->GetDamageMap()->GetReadDamage().unreadableAreas, w.badSectorsBelow);
    }
}
