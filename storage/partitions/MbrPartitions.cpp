#include "storage/partitions/MbrPartitions.h"

#include "storage/IStorageDevice.h"
#include "storage/partitions/PartitionRecords.h"
#include "storage/volumes/VolumeAnalyzerList.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

// A file system whose size differs this much from its table entry is listed
// with both sizes: 32130 sectors is two cylinders of 255 x 63 sectors.
constexpr std::int64_t kSizeMismatchSectors = 32130;

// A chain longer than this is taken for damage; no partitioning tool writes
// that many logical partitions.
constexpr std::size_t kMaxExtendedTables = 4096;

// One walk over the EBR chains of a disk. Every table sector is read at most
// once, so a chain that loops back, even through EBRs without logical
// partitions, ends; so does a link that points outside the disk.
class ExtendedChainWalk {
public:
    ExtendedChainWalk(IStorageDevice* disk, PartitionInfoList& list)
        : m_disk(disk), m_list(list), m_diskSectors(disk->GetSectorCount()) {}

    void Walk(std::int64_t extendedBase, std::int64_t ebrSector) {
        if (ebrSector < 0 || ebrSector >= m_diskSectors) return;
        if (m_visited.size() >= kMaxExtendedTables || !m_visited.insert(ebrSector).second) return;
        const auto sector = partitions::ReadDiskSectors(m_disk, ebrSector, 1);
        if (!sector || !mbr::IsValidTable(*sector)) return;
        for (int i = 0; i < mbr::kEntryCount; ++i) {
            const mbr::Entry entry = mbr::ReadEntry(*sector, i);
            if (entry.unused) continue;
            // An entry that names a partition already listed means the chain
            // came round again: the rest of this table is left alone.
            if (IsListed(ebrSector + entry.start)) return;
            if (entry.type == mbr::kTypeDynamicDisk) continue;
            if (entry.IsExtended()) {
                // Links are relative to the extended partition's start, data
                // entries to their own table's sector.
                Walk(extendedBase, extendedBase + entry.start);
            } else {
                AddMbrPartition(m_disk, entry, ebrSector, m_list);
            }
        }
    }

private:
    bool IsListed(std::int64_t first) const {
        return std::any_of(m_list.begin(), m_list.end(),
                           [first](const PartitionInfo& p) { return p.firstSector == first; });
    }

    IStorageDevice* m_disk;
    PartitionInfoList& m_list;
    std::int64_t m_diskSectors;
    std::set<std::int64_t> m_visited;
};

}  // namespace

void AddMbrPartition(IStorageDevice* disk, const mbr::Entry& entry, std::int64_t baseSector,
                     PartitionInfoList& list) {
    const std::int64_t diskSectors = disk->GetSectorCount();
    const std::int64_t first = baseSector + entry.start;
    std::int64_t count = partitions::ClipToDisk(first, entry.count, diskSectors);
    if (count <= 0) return;
    const auto volume = RecognizeVolume(disk, first);
    if (volume && partitions::ClaimedSizeFits(first, volume->totalSectors, diskSectors)) {
        const std::int64_t claimed = volume->totalSectors;
        // The difference is taken over the low 32 bits, as the entry holds them.
        const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(claimed) - entry.count);
        if (std::llabs(static_cast<long long>(difference)) >= kSizeMismatchSectors)
            partitions::AppendPartition(disk, first, count, volume, list);
        count = claimed;
    }
    partitions::AppendPartition(disk, first, count, volume, list);
}

bool AddUnpartitionedVolume(IStorageDevice* disk, PartitionInfoList& list) {
    const auto volume = RecognizeVolume(disk, 0);
    if (!volume) return false;
    const std::int64_t count = partitions::ClipToDisk(0, volume->totalSectors, disk->GetSectorCount());
    if (count <= 0) return false;
    partitions::AppendPartition(disk, 0, count, volume, list);
    return true;
}

bool ReadMbrEntries(IStorageDevice* disk, PartitionInfoList& list) {
    const auto sector = partitions::ReadDiskSectors(disk, 0, 1);
    if (!sector || !mbr::IsValidTable(*sector)) return false;
    ExtendedChainWalk chains(disk, list);
    // The volume at sector 0, when one is listed, is not listed again through
    // an entry that names it (mkfs.fat writes such a table into the boot
    // sector of a whole medium).
    const bool volumeAtZero = std::any_of(list.begin(), list.end(), [](const PartitionInfo& p) { return p.firstSector == 0; });
    for (int i = 0; i < mbr::kEntryCount; ++i) {
        const mbr::Entry entry = mbr::ReadEntry(*sector, i);
        if (entry.unused || entry.type == mbr::kTypeDynamicDisk) continue;
        if (entry.start == 0 && volumeAtZero) continue;
        if (entry.IsExtended())
            chains.Walk(entry.start, entry.start);
        else
            AddMbrPartition(disk, entry, 0, list);
    }
    return true;
}

int ReadMbrPartitions(IStorageDevice* disk, PartitionInfoList& list) {
    // A boot sector at sector 0 can also pass as a partition table; both
    // readings are listed, the volume itself once.
    AddUnpartitionedVolume(disk, list);
    ReadMbrEntries(disk, list);
    return static_cast<int>(list.size());
}
