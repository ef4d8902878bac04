// Every view of a disk (a partition, the read-ahead device, the 512-byte
// view, dynamic volumes over one or two disks) answers what its disks' maps
// hold: the damage they met, each disk once, a version that grows as they
// learn, a disk that stopped answering and one that is back, and a stop that
// reaches their reads.
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/CSimulateStorageDevice.h"
#include "storage/CStorageDeviceWithCache.h"
#include "storage/DamageMap.h"
#include "storage/dynamic/DynamicVolumeFactories.h"
#include "tests/storage/FakeDisk.h"
#include "tests/storage/dynamic/DynamicVolumeParts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

namespace {

using storage_test::Description;
using storage_test::FakeDiskDevice;
using storage_test::Member;

constexpr std::int64_t kDiskSectors = 4096;

// The disks under one view and the view.
struct Wrapped {
    std::vector<std::unique_ptr<FakeDiskDevice>> disks;
    std::vector<std::shared_ptr<IStorageDevice>> holders;  // what the view needs kept alive
    IStorageDevice* view = nullptr;
};

std::unique_ptr<FakeDiskDevice> Disk(std::int64_t bad) {
    return std::make_unique<FakeDiskDevice>(kDiskSectors, std::set<std::int64_t>{bad, bad + 1, bad + 2});
}

// A member's disk, kept by the test, not by the volume.
std::shared_ptr<IStorageDevice> Borrowed(FakeDiskDevice& disk) {
    return std::shared_ptr<IStorageDevice>(std::shared_ptr<void>{}, disk.device.get());
}

// A disk, a partition of it, and the view made over the partition (none:
// the partition is the view).
Wrapped OverPartition(const std::function<std::shared_ptr<IStorageDevice>(IStorageDevice*)>& over) {
    Wrapped w;
    w.disks.push_back(Disk(100));
    auto part = std::make_shared<CBasicPartitionDevice>(w.disks[0]->device.get(), 64, 2048);
    w.holders = {part};
    if (over) w.holders.push_back(over(part.get()));
    w.view = w.holders.back().get();
    return w;
}

struct Case {
    const char* name;
    std::function<Wrapped()> make;
};

const Case kCases[] = {
    {"the disk itself",
     [] {
         Wrapped w;
         w.disks.push_back(Disk(100));
         w.view = w.disks[0]->device.get();
         return w;
     }},
    {"partition", [] { return OverPartition(nullptr); }},
    {"read-ahead device over a partition",
     [] { return OverPartition([](IStorageDevice* part) { return std::make_shared<CStorageDeviceWithCache>(part); }); }},
    {"512-byte view of a partition",
     [] { return OverPartition([](IStorageDevice* part) { return std::make_shared<CSimulateStorageDevice>(part); }); }},
    {"simple dynamic volume",
     [] {
         Wrapped w;
         w.disks.push_back(Disk(100));
         std::shared_ptr<IStorageDevice> volume =
             CreateSimpleVolumeDevice(kVolumeSimple, Description(1024), {Member(Borrowed(*w.disks[0]), 10, 0, 1024)});
         w.holders = {volume};
         w.view = volume.get();
         return w;
     }},
    {"spanned dynamic volume over two disks",
     [] {
         Wrapped w;
         w.disks.push_back(Disk(100));
         w.disks.push_back(Disk(700));
         std::shared_ptr<IStorageDevice> volume = CreateSpannedVolumeDevice(
             kVolumeSpanned, Description(2048),
             {Member(Borrowed(*w.disks[0]), 0, 0, 1024), Member(Borrowed(*w.disks[1]), 500, 1024, 1024)});
         w.holders = {volume};
         w.view = volume.get();
         return w;
     }},
};

// Reads the whole disk the way a scan does, meeting its bad sectors.
void ReadAll(FakeDiskDevice& disk) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kDiskSectors) * 512);
    disk.device->ReadSectors(buffer.data(), 0, kDiskSectors);
}

// Every read fails from now on, wherever it asks, until the disk answers
// again; read until the disk has stopped answering.
void Silence(FakeDiskDevice& disk) {
    disk.state->deadError = EIO;
    std::vector<std::uint8_t> sector(512);
    for (std::int64_t s = 0; s < kDiskSectors && !disk.device->GetDamageMap()->GetReadDamage().stoppedAnswering; s += 97)
        disk.device->ReadSectors(sector.data(), s, 1);
}

ReadDamage Sum(const Wrapped& w) {
    ReadDamage sum;
    for (const auto& disk : w.disks) {
        const ReadDamage d = disk->device->GetDamageMap()->GetReadDamage();
        sum = {sum.unreadableSectors + d.unreadableSectors, sum.unreadableAreas + d.unreadableAreas,
               sum.skippedSectors + d.skippedSectors, sum.stoppedAnswering || d.stoppedAnswering};
    }
    return sum;
}

}  // namespace

TEST(DamageMapThroughViews, AViewAnswersWhatItsDisksMet) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Wrapped w = c.make();
        ASSERT_NE(w.view, nullptr);

        // Each disk named once, however often asked.
        std::vector<DamageMap*> records;
        w.view->GetDamageMap()->AddDiskMaps(&records);
        w.view->GetDamageMap()->AddDiskMaps(&records);
        EXPECT_EQ(records.size(), w.disks.size());
        // The maps named are the disks' own.
        for (std::size_t d = 0; d < records.size() && d < w.disks.size(); ++d)
            EXPECT_EQ(records[d], w.disks[d]->device->GetDamageMap());

        const std::uint64_t before = w.view->GetDamageMap()->GetKnownUnreadVersion();
        EXPECT_EQ(w.view->GetDamageMap()->GetReadDamage().unreadableSectors, 0);
        for (const auto& disk : w.disks) ReadAll(*disk);
        EXPECT_GT(w.view->GetDamageMap()->GetKnownUnreadVersion(), before) << "the disks learned, the version did not grow";

        const ReadDamage seen = w.view->GetDamageMap()->GetReadDamage(), met = Sum(w);
        EXPECT_EQ(seen.unreadableSectors, met.unreadableSectors);
        EXPECT_GE(seen.unreadableSectors, 3 * static_cast<std::int64_t>(w.disks.size()));
        EXPECT_EQ(seen.unreadableAreas, met.unreadableAreas);
        EXPECT_EQ(seen.skippedSectors, met.skippedSectors);
        EXPECT_FALSE(seen.stoppedAnswering);
    }
}

TEST(DamageMapThroughViews, AStopAddedThroughAViewReachesEveryDisksReads) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Wrapped w = c.make();
        // While the stop answers true, a read that meets damage gives up and
        // teaches the map nothing; once it is removed, the read learns.
        const int key = w.view->GetDamageMap()->AddStop([] { return true; });
        EXPECT_NE(key, 0);
        for (const auto& disk : w.disks) ReadAll(*disk);
        EXPECT_EQ(w.view->GetDamageMap()->GetReadDamage().unreadableSectors, 0);
        w.view->GetDamageMap()->RemoveStop(key);
        for (const auto& disk : w.disks) ReadAll(*disk);
        EXPECT_GE(w.view->GetDamageMap()->GetReadDamage().unreadableSectors, 3 * static_cast<std::int64_t>(w.disks.size()));
    }
}

TEST(DamageMapThroughViews, AViewSaysADiskStoppedAnsweringAndAsksItAgain) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Wrapped w = c.make();
        for (const auto& disk : w.disks) ReadAll(*disk);
        EXPECT_FALSE(w.view->GetDamageMap()->StoppedAnswering());
        EXPECT_TRUE(w.view->GetDamageMap()->ConfirmAnswering());

        // The last disk stops answering: the view says so, also for a volume
        // whose other disk still answers.
        FakeDiskDevice& last = *w.disks.back();
        Silence(last);
        ASSERT_TRUE(last.device->GetDamageMap()->GetReadDamage().stoppedAnswering);
        EXPECT_TRUE(w.view->GetDamageMap()->StoppedAnswering());
        EXPECT_TRUE(w.view->GetDamageMap()->GetReadDamage().stoppedAnswering);
        EXPECT_FALSE(w.view->GetDamageMap()->ConfirmAnswering()) << "a silent disk was said to answer";

        // Back: asked through the view, it is read again.
        last.state->deadError = 0;
        EXPECT_TRUE(w.view->GetDamageMap()->ConfirmAnswering());
        EXPECT_FALSE(w.view->GetDamageMap()->StoppedAnswering());
        EXPECT_FALSE(w.view->GetDamageMap()->GetReadDamage().stoppedAnswering);
    }
}

TEST(DamageMapThroughViews, ADeviceOverNoDiskAnswersNothingMet) {
    CMemoryStorageDevice memory(std::vector<std::uint8_t>(64 * 512));
    CBasicPartitionDevice part(&memory, 8, 32);
    for (IStorageDevice* device : {static_cast<IStorageDevice*>(&memory), static_cast<IStorageDevice*>(&part)}) {
        DamageMap* map = device->GetDamageMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetReadDamage().unreadableSectors, 0);
        EXPECT_FALSE(map->StoppedAnswering());
        EXPECT_TRUE(map->ConfirmAnswering());
        EXPECT_EQ(map->AddStop([] { return true; }), 0) << "a device over no disk keeps no stop";
        std::vector<DamageMap*> disks;
        map->AddDiskMaps(&disks);
        EXPECT_TRUE(disks.empty());
        EXPECT_TRUE(device->GetKnownUnreadSectors().empty());
    }
}
