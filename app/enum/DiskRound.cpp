/*
 * Opens the disks in parallel and gathers the results as they come. The constructor fills one slot
 * per disk index and starts a thread for each; OpenOne does the slow reading without the lock,
 * then stores the outcome, counts it in ended_ and wakes the waiters. WaitForMore follows that
 * count, and Disks copies the slots as they stand.
 */
#include "app/enum/DiskRound.h"

#include <system_error>

#include "storage/CDiskDevice.h"
#include "storage/DamageStopScope.h"
#include "storage/IDiskProvider.h"

DiskRound::DiskRound(const PhysicalDiskOptions& disks, const PartitionCollectionOptions& partitions, MountTable mounts,
                     std::function<bool()> stopped)
    : disks_(disks), partitions_(partitions), mounts_(std::move(mounts)), stopped_(std::move(stopped)) {
    IDiskProvider& provider = disks_.provider ? *disks_.provider : SystemDiskProvider();
    // Full size before the first thread starts: OpenOne writes into its slot by index, so the
    // vector must not grow or move later.
    slots_.resize(CCollectAllPhysicalDisk::kDiskIndexes);
    const auto now = std::chrono::system_clock::now();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const int index = static_cast<int>(i);
        slots_[i].waiting = WaitingDisk{index, provider.DiskPath(index), now};
        slots_[i].ended.index = index;
    }
    threads_.reserve(slots_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        try {
            threads_.emplace_back([this, i] { OpenOne(i); });
        } catch (const std::system_error&) {
            OpenOne(i);  // no thread to be had: this disk is opened here
        }
    }
}

DiskRound::~DiskRound() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void DiskRound::OpenOne(std::size_t slot) {
    const int index = static_cast<int>(slot);
    // The stop reaches the opening's reads and then the table's.
    auto disk = std::make_shared<CDiskDevice>(index, disks_.provider, stopped_);
    std::vector<PartitionEntry> rows;
    if (disk->IsOpen()) {
        const DamageStopScope stop(disk.get(), stopped_);
        CCollectBasicPartition::Collect(DiskList{disk}, rows, partitions_, mounts_);
    } else {
        // Null marks a disk that did not open; it still counts as ended.
        disk.reset();
    }
    {
        std::lock_guard guard(lock_);
        Slot& s = slots_[slot];
        s.ended.disk = std::move(disk);
        s.ended.rows = std::move(rows);
        s.done = true;
        ++ended_;
    }
    changed_.notify_all();
}

std::size_t DiskRound::WaitForMore(std::size_t seen, std::chrono::steady_clock::time_point until) {
    std::unique_lock guard(lock_);
    // Counting on from seen loses no disk that ended between two calls: with seen at 2 and 3
    // already ended, it returns 3 at once. At the time limit it returns the count as it is.
    changed_.wait_until(guard, until, [&] { return ended_ > seen; });
    return ended_;
}

std::size_t DiskRound::WaitForMore(std::size_t seen) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return ended_ > seen; });
    return ended_;
}

bool DiskRound::AllEnded() const {
    std::lock_guard guard(lock_);
    return ended_ == slots_.size();
}

DiskRound::Now DiskRound::Disks() const {
    std::lock_guard guard(lock_);
    Now now;
    for (const Slot& s : slots_) {
        // A finished slot without a disk goes into neither list.
        if (s.done && s.ended.disk) now.opened.push_back(s.ended);
        // An index the system names no disk at is not one (it ends at once).
        if (!s.done && !s.waiting.path.empty()) now.waiting.push_back(s.waiting);
    }
    return now;
}
