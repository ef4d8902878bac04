// The process-wide list of what the user can scan: the physical disks, their
// partitions and dynamic volumes, the lost partitions found in large
// unallocated gaps, and the mounted volumes with their free space. It
// enumerates on threads of its own, one at a time, at start-up and on every
// refresh, and owns every device it lists.
//
// Each disk is opened on a thread of its own (DiskRound), every read with
// the enumeration's stop: a disk that holds a read holds only itself. Once
// showListAfter has passed, the disks that answered are shown (their lists
// replace the last ones) with the others as waiting, and shown again as each
// of those answers; the enumeration is done once all have. A refresh while
// one shows its list and waits for a disk ends that one's waits (its stop)
// and begins at once; so does the program's end.
//
// Lists are replaced as a whole under a lock and handed out as copies whose
// rows share their devices, so a refresh never deletes a device that a
// running scan or a page still holds.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/enum/DiskRound.h"
#include "app/enum/PartitionGaps.h"
#include "app/enum/SizeTexts.h"
#include "storage/collection/DiskList.h"
#include "storage/collection/PartitionCollection.h"
#include "storage/collection/PartitionEntry.h"
#include "storage/collection/PhysicalDiskCollection.h"

// Usage events with the enumeration's size summaries.
inline constexpr int kUsagePartitionSizes = 8196;
inline constexpr int kUsageDiskSizes = 8197;

struct EnumerationOptions {
    PhysicalDiskOptions disks;                // the system's disks by default
    PartitionCollectionOptions partitions;
    VolumeSpaceQuery querySpace;              // empty: statvfs
    // Receives the usage texts; empty: the usage-report library.
    std::function<void(int code, const std::string& text)> reportUsage;
    // How long the enumeration waits for every disk before it shows the ones
    // that answered with the others as waiting (it waits for those on).
    std::chrono::milliseconds showListAfter{1000};
};

class EnumCollectPartition {
public:
    // The singleton; its first use starts the first enumeration.
    static EnumCollectPartition* GetInstance();

    // An enumerator that has not enumerated yet (tests; the singleton's own).
    explicit EnumCollectPartition(EnumerationOptions options = {});
    // Ends the waits of its enumeration threads (a disk that holds a read is
    // not waited for), waits for them, then lets go of every list.
    ~EnumCollectPartition();
    EnumCollectPartition(const EnumCollectPartition&) = delete;
    EnumCollectPartition& operator=(const EnumCollectPartition&) = delete;

    // Starts one more enumeration (the refresh command). Returns 0.
    int StartEnumThread();
    // The body of an enumeration thread, on the caller's thread. Waits while
    // another enumeration runs; returns at once instead when the program is
    // closing.
    void EnumThread();

    // 1 after an enumeration finished, 0 before the first and while one runs.
    int IsEnumerationDone() const { return done_.load(); }
    int IsEnumerationRunning() const { return running_.load(); }
    // True when an enumeration has finished within the time (-1 waits without limit).
    bool WaitEnumerationDone(int timeoutMs) const;
    // 1 while the lists are those of an enumeration that has shown them:
    // done, or waiting for the disks GetWaitingDisks names; 0 from the start
    // of an enumeration until it shows its lists.
    int IsListShown() const { return shown_.load(); }
    // Changes each time the lists are replaced.
    std::uint64_t ListGeneration() const { return generation_.load(); }
    // Waits at most `limit` for lists newer than `generation`: the generation now.
    std::uint64_t WaitForNewLists(std::uint64_t generation, std::chrono::milliseconds limit) const;
    // The disks the lists were shown without: still being opened.
    std::vector<WaitingDisk> GetWaitingDisks() const;

    DiskList GetDiskList() const;
    std::vector<PartitionEntry> GetPartitionList() const;
    std::vector<PartitionEntry> GetLostPartitionList() const;
    std::vector<VolumeExtentInfo> GetVolumeList() const;
    // The first volume extent with that disk number and first sector.
    std::optional<VolumeExtentInfo> FindVolume(int diskNumber, std::int64_t firstSector) const;

    // The size text of a row, with the free space of the volume it holds.
    int FormatPartitionFreeSpace(const PartitionEntry& entry, std::string* text, float* usedPercent) const;

    // The texts the last enumeration reported ("Disk[d]:size[N]M;..." and
    // "Disk[d]:partition:[p]size[N]M;...").
    std::string DiskSizesText() const;
    std::string PartitionSizesText() const;

private:
    struct Lists {
        DiskList disks;
        std::vector<PartitionEntry> partitions;
        std::vector<PartitionEntry> lost;
        std::vector<VolumeExtentInfo> volumes;
        std::vector<WaitingDisk> waiting;
        std::string diskSizes;
        std::string partitionSizes;
    };
    // One enumeration's disks and its lists, shown as they come.
    void Enumerate();
    // The lists of the disks of `round` that answered.
    Lists Collect(const DiskRound& round) const;
    // Replaces the lists; `done`: the enumeration has ended.
    void Show(Lists fresh, bool done);
    bool Stopped() const;

    const EnumerationOptions options_;
    std::atomic<int> done_{0};
    std::atomic<int> running_{0};
    std::atomic<int> shown_{0};
    std::atomic<std::uint64_t> generation_{0};
    // Stops the enumeration under way: a refresh made it make way, or the
    // enumerator ends.
    std::atomic<bool> makeWay_{false};
    std::atomic<bool> ending_{false};
    // One enumeration at a time: set while one works on new lists.
    std::mutex runMutex_;
    std::condition_variable runFree_;
    bool enumerating_ = false;
    mutable std::mutex listsMutex_;
    mutable std::condition_variable doneChanged_;
    Lists lists_;
    std::mutex threadsMutex_;
    std::vector<std::thread> threads_;
};

// Adds one lost partition per gap of `disk` to `lost`, each with a partition
// device over the gap and the disk's description; the row's extent keeps the
// disk alive as long as the row. The rows of one disk are labelled
// "<LostDesc>-<n>", numbered from 1 on each disk, so that they keep their
// names when another disk comes or goes; a gap that is the whole disk (no
// partition on it at all) is no lost partition: it is labelled "WholeDiskDesc".
void AddLostPartitions(const std::shared_ptr<CDiskDevice>& disk, const std::vector<SectorRange>& gaps,
                       std::vector<PartitionEntry>& lost);
// A row over the whole of its one disk, from its first sector to its last.
bool CoversWholeDisk(const PartitionEntry& entry);

// 0 for a null row, one without device or whose first extent has no disk;
// otherwise whether that disk still answers.
int IsPartitionDeviceReady(const PartitionEntry* entry);

// Volume extents of the mounted rows: one per extent, each with the volume's
// total and free bytes from `query`; rows whose volume cannot be asked are left out.
std::vector<VolumeExtentInfo> CollectVolumeExtents(const std::vector<PartitionEntry>& rows,
                                                   const VolumeSpaceQuery& query);
