/*
 * Builds a fixed-size fingerprint of a disk from its descriptor and its sector 0. Each source
 * fills its own range and is optional, so a disk that answers only one still gives a usable
 * record.
 */
#include "app/scanresult/DiskIdentityRecord.h"

#include <algorithm>
#include <vector>

#include "storage/CDiskDevice.h"
#include "storage/DiskDescriptorInfo.h"

DiskIdentityRecord MakeDiskRecord(CDiskDevice* disk) {
    DiskIdentityRecord record{};
    if (!disk) return record;
    DiskDescriptorInfo info;
    if (disk->QueryDeviceDescriptor(&info)) {
        const auto bytes = info.ToBytes();
        std::copy(bytes.begin(), bytes.end(), record.begin());
    }
    const std::uint32_t sectorSize = disk->GetSectorSize();
    // Zero gives no sector to read, and the 65536 limit bounds the buffer.
    if (sectorSize > 0 && sectorSize <= (1u << 16)) {
        std::vector<std::uint8_t> sector(sectorSize);
        if (disk->ReadSectors(sector.data(), 0, 1)) {
            const std::size_t kept = std::min<std::size_t>(sector.size(), disk_identity::kSectorBytes);
            std::copy_n(sector.begin(), kept, record.begin() + disk_identity::kSectorOffset);
        }
    }
    // Clears bytes 1750 to 1813 (1304 + 446, 64 long) after the copy, which would otherwise bring
    // the table back.
    std::fill_n(record.begin() + disk_identity::kPartitionTableOffset, disk_identity::kPartitionTableBytes, 0);
    return record;
}
