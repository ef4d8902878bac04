// The disks of one enumeration: each disk index is opened on a thread of its
// own and its partition table read there, every read with the enumeration's
// stop. A disk that holds a read (its own, or one another reader left in the
// system before it) holds only its own thread: the enumeration takes the
// disks as they end, and may show those that answered with the others as
// waiting. Nothing decides that a waiting disk is gone: it is taken when it
// answers, or the stop ends its wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/collection/DiskList.h"
#include "storage/collection/MountTable.h"
#include "storage/collection/PartitionCollection.h"
#include "storage/collection/PartitionEntry.h"
#include "storage/collection/PhysicalDiskCollection.h"

// A disk the enumeration still waits for: it has not answered its opening.
struct WaitingDisk {
    int index = -1;
    std::string path;  // what the system calls it; empty when it cannot say
    std::chrono::system_clock::time_point since;  // when its opening began
};

class DiskRound {
public:
    // A disk that ended: opened (with its basic partitions), or not there.
    struct Ended {
        int index = -1;
        std::shared_ptr<CDiskDevice> disk;  // null: it did not open
        std::vector<PartitionEntry> rows;
    };

    // Starts one thread per disk index. `stopped` is asked by every read
    // they make and ends its wait (it must answer true for the round to
    // end while a disk holds a read).
    DiskRound(const PhysicalDiskOptions& disks, const PartitionCollectionOptions& partitions, MountTable mounts,
              std::function<bool()> stopped);
    // Waits for every thread (each ends when its disk answers or the stop comes).
    ~DiskRound();
    DiskRound(const DiskRound&) = delete;
    DiskRound& operator=(const DiskRound&) = delete;

    // Waits until more than `seen` disks have ended, or `until` passes.
    // The number ended now.
    std::size_t WaitForMore(std::size_t seen, std::chrono::steady_clock::time_point until);
    std::size_t WaitForMore(std::size_t seen);
    bool AllEnded() const;
    // The disks that ended and opened, and those still being opened that
    // the system names, each in index order, taken at one moment: a disk
    // that answers meanwhile is in one of them, never in neither.
    struct Now {
        std::vector<Ended> opened;
        std::vector<WaitingDisk> waiting;
    };
    Now Disks() const;

private:
    struct Slot {
        WaitingDisk waiting;
        Ended ended;
        bool done = false;
    };
    void OpenOne(std::size_t slot);

    const PhysicalDiskOptions disks_;
    const PartitionCollectionOptions partitions_;
    const MountTable mounts_;
    const std::function<bool()> stopped_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;  // guarded by lock_
    std::size_t ended_ = 0;    // guarded by lock_
    std::vector<std::thread> threads_;
};
