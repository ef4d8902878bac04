/*
 * Finds the disks, partitions, unallocated gaps and mounted volumes on background threads and
 * keeps the latest result for other threads. EnumThread lets one enumeration run at a time;
 * Enumerate follows a DiskRound, turns what has ended into a Lists with Collect and puts it in
 * place with Show, at first perhaps as a partial list, at last as the final one. The getters
 * return copies made under listsMutex_, so a caller's list stays whole when Show replaces the
 * shared one. Stops are flags polled through Stopped, not interrupts.
 */
#include "app/enum/EnumCollectPartition.h"

#include <chrono>

#include "app/ResourceManager.h"
#include "app/common/ProgramClosing.h"
#include "platform/os/BlockDeviceRoots.h"
#include "platform/os/CheckedFormat.h"
#include "platform/os/Log.h"
#include "platform/os/Text.h"
#include "platform/os/UsageReport.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "storage/DamageStopScope.h"
#include "storage/collection/DiskText.h"

EnumCollectPartition* EnumCollectPartition::GetInstance() {
    static EnumCollectPartition* instance = [] {
        // The inner static is built and its thread started once, even when several threads make
        // the first call together; at exit its destructor joins the threads.
        static EnumCollectPartition enumerator;
        enumerator.StartEnumThread();
        return &enumerator;
    }();
    return instance;
}

EnumCollectPartition::EnumCollectPartition(EnumerationOptions options) : options_(std::move(options)) {}

EnumCollectPartition::~EnumCollectPartition() {
    // Every wait of an enumeration ends at its stop: a disk that holds a
    // read keeps only its reading thread, which the disk's reader owns.
    ending_ = true;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(threadsMutex_);
        // Joined outside the lock, on a local list, so that threadsMutex_ is not held for as long
        // as a disk read takes to end.
        threads.swap(threads_);
    }
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
    LogRunTo("EnumCollectPartition::~EnumCollectPartition", 0);
}

int EnumCollectPartition::StartEnumThread() {
    std::lock_guard lock(threadsMutex_);
    threads_.emplace_back([this] { EnumThread(); });
    return 0;
}

bool EnumCollectPartition::WaitEnumerationDone(int timeoutMs) const {
    std::unique_lock lock(listsMutex_);
    const auto isDone = [this] { return done_.load() == 1; };
    if (timeoutMs < 0) {
        doneChanged_.wait(lock, isDone);
        return true;
    }
    return doneChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isDone);
}

std::uint64_t EnumCollectPartition::WaitForNewLists(std::uint64_t generation, std::chrono::milliseconds limit) const {
    std::unique_lock lock(listsMutex_);
    // Partial lists count too, since each Show raises the generation. A caller that passes 3 gets
    // 4 after the next Show, or 3 again when the limit passes first.
    doneChanged_.wait_for(lock, limit, [&] { return generation_.load() != generation; });
    return generation_.load();
}

// makeWay_ gives up the current enumeration in favour of a waiting one; the other two flags are
// about the end of this object or of the program.
bool EnumCollectPartition::Stopped() const { return makeWay_.load() || ending_.load() || ProgramClosing().load(); }

void EnumCollectPartition::EnumThread() {
    // One enumeration at a time; a late one gives up when the program
    // closes. One that shows its lists while it waits for a disk makes way.
    {
        std::unique_lock lock(runMutex_);
        while (enumerating_) {
            // The closing flags send no notice on runFree_, so the wait below is cut into steps of
            // 100 ms to look at them. A thread leaving here has not built the guard yet and so
            // leaves another's turn alone.
            if (ProgramClosing().load() || ending_.load()) return;
            if (shown_.load() == 1 && done_.load() == 0) makeWay_ = true;
            runFree_.wait_for(lock, std::chrono::milliseconds(100));
        }
        enumerating_ = true;
        // Meant for the enumeration before; left set, it would stop this one at once.
        makeWay_ = false;
    }
    struct RunGuard {
        EnumCollectPartition* self;
        ~RunGuard() {
            {
                std::lock_guard lock(self->runMutex_);
                self->enumerating_ = false;
            }
            self->runFree_.notify_all();
        }
    } guard{this};
    {
        std::lock_guard lock(listsMutex_);
        // Only the state is reset; the former lists stay readable until Show replaces them.
        done_ = 0;
        running_ = 1;
        shown_ = 0;
    }
    Enumerate();
}

void EnumCollectPartition::Enumerate() {
    LogRunTo("EnumCollectPartition::EnumThread", 5);
    const PartitionCollectionOptions& partitions = options_.partitions;
    MountTable mounts =
        MountTable::Read(partitions.procfs.empty() ? platform::GetBlockDeviceRoots().procfs : partitions.procfs);
    std::optional<Lists> last;
    {
        DiskRound round(options_.disks, partitions, std::move(mounts), [this] { return Stopped(); });
        const auto showAt = std::chrono::steady_clock::now() + options_.showListAfter;
        std::size_t seen = 0;
        bool shown = false;
        // The disks that answered are shown once the time to show them has
        // come, and again as each waited-for one answers.
        while (!round.AllEnded() && !Stopped()) {
            // Until the first show the wait ends at showAt; later it needs no limit, because a
            // stop makes held reads end and their threads raise the count.
            const std::size_t ended = shown ? round.WaitForMore(seen) : round.WaitForMore(seen, showAt);
            if (round.AllEnded() || Stopped()) break;
            // A disk ended before the time to show, so only the count is noted. With showListAfter
            // at 2 s and one slow disk, the first partial list comes at 2 s, however early the
            // others ended.
            if (!shown && std::chrono::steady_clock::now() < showAt) {
                seen = ended;
                continue;
            }
            seen = ended;
            shown = true;
            Show(Collect(round), false);
        }
        if (!Stopped()) last = Collect(round);
    }  // the disks' threads end here, at once after a stop
    LogRunTo("EnumCollectPartition::EnumThread", 7);
    // Empty after a stop: nothing final is shown, and done_ stays 0.
    if (!last) return;
    CCollectAllPhysicalDisk::ReportInventory(last->disks, options_.disks);
    // Copied first, because the next call moves the lists away.
    const std::string diskSizes = last->diskSizes, partitionSizes = last->partitionSizes;
    Show(std::move(*last), true);
    LogRunTo("EnumCollectPartition::EnumThread", 8);
    if (options_.reportUsage) {
        options_.reportUsage(kUsageDiskSizes, diskSizes);
        options_.reportUsage(kUsagePartitionSizes, partitionSizes);
    } else {
        platform::SendUsageText(kUsageDiskSizes, diskSizes.c_str());
        platform::SendUsageText(kUsagePartitionSizes, partitionSizes.c_str());
    }
}

void EnumCollectPartition::Show(Lists fresh, bool done) {
    Lists old;
    {
        std::lock_guard lock(listsMutex_);
        old = std::exchange(lists_, std::move(fresh));
        ++generation_;
        shown_ = 1;
        // A partial list leaves done_ at 0, so WaitEnumerationDone goes on waiting; shown_ lets a
        // waiting enumeration ask this one to make way.
        if (done) {
            done_ = 1;
            running_ = 0;
        }
    }
    doneChanged_.notify_all();
    runFree_.notify_all();
    // The old lists go here, outside the lock; devices still held by a scan
    // or a page stay alive through their rows.
    old = Lists{};
}

EnumCollectPartition::Lists EnumCollectPartition::Collect(const DiskRound& round) const {
    Lists lists;
    DiskRound::Now now = round.Disks();
    for (const DiskRound::Ended& disk : now.opened) {
        lists.disks.push_back(disk.disk);
        lists.partitions.insert(lists.partitions.end(), disk.rows.begin(), disk.rows.end());
    }
    LogRunTo("EnumCollectPartition::EnumThread", 6);
    {
        // The dynamic volumes' databases are read with the enumeration's stop too.
        std::vector<std::unique_ptr<DamageStopScope>> stops;
        for (const auto& disk : lists.disks)
            stops.push_back(std::make_unique<DamageStopScope>(disk.get(), [this] { return Stopped(); }));
        CCollectAllBasicPartitionandDynamicVolume::AddDynamicVolumesAndSort(lists.disks, lists.partitions,
                                                                            options_.partitions);
    }
    lists.waiting = std::move(now.waiting);
    lists.volumes = CollectVolumeExtents(lists.partitions, options_.querySpace ? options_.querySpace : QueryVolumeSpace);
    for (size_t d = 0; d < lists.disks.size(); ++d) {
        const std::shared_ptr<CDiskDevice>& disk = lists.disks[d];
        if (!disk) continue;
        const std::int64_t sectors = disk->GetSectorCount();
        const std::int64_t sectorSize = disk->GetSectorSize();
        // d is the place in this list, not the system's disk index: if index 1 did not open,
        // indexes 0 and 2 appear as Disk[0] and Disk[1]. Sizes are whole MiB, so 4,194,304 sectors
        // of 512 bytes give 2048.
        lists.diskSizes += platform::FormatChecked(
            "Disk[%d]:size[%I64u]M;", static_cast<int>(d),
            static_cast<std::uint64_t>(sectors) * static_cast<std::uint64_t>(sectorSize) / 1048576u);
        const DiskPartitionMap map =
            BuildDiskPartitionMap(lists.partitions, disk.get(), static_cast<int>(d), sectorSize, &lists.partitionSizes);
        AddLostPartitions(disk, FindPartitionGaps(map, sectors, sectorSize), lists.lost);
    }
    return lists;
}

void AddLostPartitions(const std::shared_ptr<CDiskDevice>& disk, const std::vector<SectorRange>& gaps,
                       std::vector<PartitionEntry>& lost) {
    if (!disk) return;
    // A disk that tells nothing of itself is named by its path.
    std::string description = DescribeDisk(*disk);
    if (description.find_first_not_of(' ') == std::string::npos) description = disk->GetDiskPath();
    const std::string diskText = platform::CutUtf8(description, PartitionEntry::kBasicDiskTextBytes);
    int number = 0;
    for (const SectorRange& gap : gaps) {
        PartitionEntry entry;
        entry.fileSystemType = FsType::kUnallocated;
        entry.extents.push_back(PartitionExtent{gap.firstSector, gap.sectorCount, disk});
        // The extent must be in place before this test. A gap over the whole disk takes no number;
        // the others count from 1 on each disk, as the increment runs only in that branch.
        const std::string label = CoversWholeDisk(entry)
                                      ? LoadLangString("WholeDiskDesc")
                                      : platform::FormatChecked("%s-%d", LoadLangString("LostDesc"), ++number);
        entry.label = platform::CutUtf8(label, PartitionEntry::kLabelBytes);
        entry.diskText = diskText;
        entry.device = std::make_shared<CBasicPartitionDevice>(disk.get(), gap.firstSector, gap.sectorCount);
        lost.push_back(std::move(entry));
    }
}

bool CoversWholeDisk(const PartitionEntry& entry) {
    if (entry.extents.size() != 1) return false;
    const PartitionExtent& extent = entry.extents.front();
    // On a disk of 1000 sectors, start 0 with count 1000 passes and start 1 with count 999 does
    // not. The test for more than 0 keeps an empty extent from matching a disk that reports no
    // sectors.
    return extent.disk && extent.firstSector == 0 && extent.sectorCount > 0 &&
           extent.sectorCount == extent.disk->GetSectorCount();
}

std::vector<VolumeExtentInfo> CollectVolumeExtents(const std::vector<PartitionEntry>& rows,
                                                   const VolumeSpaceQuery& query) {
    std::vector<VolumeExtentInfo> volumes;
    for (const PartitionEntry& row : rows) {
        if (!row.IsMounted() || !query) continue;
        const auto space = query(row.mountPath);
        if (!space) continue;
        for (const PartitionExtent& extent : row.extents) {
            // Ends this row at the first extent with no disk or no place. Each extent before that
            // gets an entry with the figures of the whole volume, so one spread over two disks is
            // listed twice with equal totals.
            if (!extent.disk || (extent.firstSector == 0 && extent.sectorCount == 0)) break;
            volumes.push_back({extent.disk->GetDiskNumber(), extent.firstSector, space->totalBytes, space->freeBytes});
        }
    }
    return volumes;
}

// Gives 0 when a part is missing, else the first disk's own answer to a geometry query; the
// geometry itself is dropped.
int IsPartitionDeviceReady(const PartitionEntry* entry) {
    if (entry == nullptr || !entry->device || entry->extents.empty() || !entry->extents.front().disk) return 0;
    platform::DiskGeometry geometry{};
    return entry->extents.front().disk->GetGeometry(&geometry);
}

DiskList EnumCollectPartition::GetDiskList() const {
    std::lock_guard lock(listsMutex_);
    return lists_.disks;
}

std::vector<PartitionEntry> EnumCollectPartition::GetPartitionList() const {
    std::lock_guard lock(listsMutex_);
    return lists_.partitions;
}

std::vector<PartitionEntry> EnumCollectPartition::GetLostPartitionList() const {
    std::lock_guard lock(listsMutex_);
    return lists_.lost;
}

std::vector<WaitingDisk> EnumCollectPartition::GetWaitingDisks() const {
    std::lock_guard lock(listsMutex_);
    return lists_.waiting;
}

std::vector<VolumeExtentInfo> EnumCollectPartition::GetVolumeList() const {
    std::lock_guard lock(listsMutex_);
    return lists_.volumes;
}

std::optional<VolumeExtentInfo> EnumCollectPartition::FindVolume(int diskNumber, std::int64_t firstSector) const {
    std::lock_guard lock(listsMutex_);
    // Needs the exact start sector; a sector inside the volume finds nothing.
    for (const VolumeExtentInfo& v : lists_.volumes)
        if (v.diskNumber == diskNumber && v.firstSector == firstSector) return v;
    return std::nullopt;
}

int EnumCollectPartition::FormatPartitionFreeSpace(const PartitionEntry& entry, std::string* text,
                                                   float* usedPercent) const {
    // The leading :: picks the free function of the same name. Each lookup takes listsMutex_ by
    // itself, so the caller must not hold it.
    return ::FormatPartitionFreeSpace(
        entry.extents, [this](int disk, std::int64_t first) { return FindVolume(disk, first); }, text, usedPercent);
}

std::string EnumCollectPartition::DiskSizesText() const {
    std::lock_guard lock(listsMutex_);
    return lists_.diskSizes;
}

std::string EnumCollectPartition::PartitionSizesText() const {
    std::lock_guard lock(listsMutex_);
    return lists_.partitionSizes;
}
