/*
 * Shared helpers for the partition table readers: they read raw sectors, fit sector ranges to the
 * disk and append finished records. Bad ranges come back as nullopt, 0 or false instead of raising
 * an error.
 */
#include "storage/partitions/PartitionRecords.h"

#include "storage/CBasicPartitionDevice.h"
#include "storage/IStorageDevice.h"

namespace partitions {

std::optional<std::vector<std::uint8_t>> ReadDiskSectors(IStorageDevice* disk, std::int64_t first,
                                                         std::int64_t count) {
    if (!disk || first < 0 || count <= 0) return std::nullopt;
    const std::uint32_t sectorSize = disk->GetSectorSize();
    if (sectorSize == 0) return std::nullopt;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count) * sectorSize);
    // A result of 0 from ReadSectors is taken as failure.
    if (disk->ReadSectors(buffer.data(), first, count) == 0) return std::nullopt;
    return buffer;
}

std::int64_t ClipToDisk(std::int64_t first, std::int64_t count, std::int64_t diskSectors) {
    if (first < 0 || first >= diskSectors) return 0;
    const std::int64_t room = diskSectors - first;
    // A count of zero or less means up to the end of the disk. With 1000 sectors and first 900,
    // counts of 0 and 500 both give 100.
    if (count <= 0 || count > room) return room;
    return count;
}

bool ClaimedSizeFits(std::int64_t first, std::int64_t claimed, std::int64_t diskSectors) {
    return first >= 0 && first < diskSectors && claimed > 0 && claimed < diskSectors - first;
}

void AppendPartition(IStorageDevice* disk, std::int64_t first, std::int64_t count,
                     const std::optional<RecognizedVolume>& volume, PartitionInfoList& list) {
    if (count <= 0) return;
    PartitionInfo info;
    info.firstSector = first;
    info.sectorCount = count;
    if (volume) {
        info.fileSystemType = volume->fileSystemType;
        info.label = volume->label;
    }
    // The device gets the same range as the record.
    info.device = std::make_shared<CBasicPartitionDevice>(disk, first, count);
    list.push_back(std::move(info));
}

}  // namespace partitions
