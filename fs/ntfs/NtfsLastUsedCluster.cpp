/*
 * Finds the last sector a volume uses by searching its cluster bitmap from the end backwards.
 * NtfsLastUsedSector checks the geometry, gets the bitmap's runs from ReadNtfsBitmapRuns and
 * passes them to LastBitIn, highest VCN first, until one holds a set bit. The cluster found is
 * raised to the end of the $MFT where that lies further, and then turned into a device sector. A
 * failed bitmap read ends the search with -1, since the unread part might have held a later
 * cluster.
 */
#include "fs/ntfs/NtfsLastUsedCluster.h"

#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsMftRuns.h"
#include "fs/ntfs/NtfsRecord.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::int64_t kBitmapRecord = 6;
// Bytes of the bitmap read at a time, from its end backwards.
constexpr std::int64_t kChunkBytes = 64 * 1024;

}  // namespace

bool ReadNtfsBitmapRuns(IStorageDevice& device, const CNTFSMftRuns& mft, const NtfsVolumePlace& place,
                        CNTFSRunList& runs) {
    const std::uint32_t sectorsPerRecord = mft.GetSectorsPerRecord();
    const std::uint32_t sectorSize = device.GetSectorSize();
    if (sectorsPerRecord == 0 || sectorSize == 0) return false;
    const std::int64_t sector =
        NTFSRecordNumberToSector(kBitmapRecord, place.sectorsPerCluster, place.clusterBase, mft, sectorsPerRecord);
    if (sector < 0) return false;
    std::vector<std::uint8_t> record(std::size_t{sectorsPerRecord} * sectorSize, 0);
    if (!device.ReadSectorsStrict(record.data(), sector, sectorsPerRecord)) return false;
    const CNTFSRecordView view(ntfs::Bytes(record.data(), record.size()));
    if (!view.IsValid() || !view.IsInUse() || view.IsExtensionRecord()) return false;
    // A record that carries its own number must say 6, which catches a wrong place; one without
    // that field is accepted on the tests above.
    if (HasNTFSRecordNumberField(view.Image()) && GetNTFSRecordNumberField(view.Image()) != kBitmapRecord)
        return false;
    return DecodeNTFSRecordDataRuns(view, runs, false, nullptr) && !runs.IsEmpty();
}

namespace {

// The last bitmap bit set below `bits` inside bytes [from, to) of the bitmap,
// which the extent at `firstSector` holds from byte `extentByte` on; -1 when
// none is, -2 when a read failed.
std::int64_t LastBitIn(IStorageDevice& device, std::int64_t firstSector, std::int64_t extentByte, std::int64_t from,
                       std::int64_t to, std::int64_t bits) {
    const std::int64_t sectorSize = device.GetSectorSize();
    std::vector<std::uint8_t> buffer;
    for (std::int64_t end = to; end > from;) {
        // Whole sectors of the extent around [begin, end).
        const std::int64_t begin = std::max(from, end - kChunkBytes);
        // Rounded down to a sector of the extent, because begin need not lie on one. With
        // extentByte 0, 512-byte sectors and end 100000, begin is 34464, firstByte 34304 and
        // sectors 129, so byte 34464 sits at buffer index 160.
        const std::int64_t firstByte = (begin - extentByte) / sectorSize * sectorSize;
        const std::int64_t lastByte = end - extentByte;
        const std::int64_t sectors = (lastByte - firstByte + sectorSize - 1) / sectorSize;
        buffer.assign(static_cast<std::size_t>(sectors * sectorSize), 0);
        if (!device.ReadSectorsStrict(buffer.data(), firstSector + firstByte / sectorSize, sectors)) return -2;
        for (std::int64_t byte = end - 1; byte >= begin; --byte) {
            std::uint8_t value = buffer[static_cast<std::size_t>(byte - extentByte - firstByte)];
            const std::int64_t firstBit = byte * 8;
            // Clears the bits past the cluster count in the bitmap's last byte. For 20 clusters,
            // byte 2 starts at bit 16 and keeps its low 4 bits (mask 0x0F). The caller caps `to`
            // at the bitmap's size, so at least one bit is left.
            if (firstBit + 8 > bits) value &= static_cast<std::uint8_t>((1u << (bits - firstBit)) - 1);
            for (int bit = 7; bit >= 0; --bit)
                if (value & (1u << bit)) return firstBit + bit;
        }
        end = begin;
    }
    return -1;
}

}  // namespace

std::int64_t NtfsLastUsedSector(IStorageDevice& device, const CNTFSMftRuns& mft, const NtfsVolumePlace& place) {
    const std::int64_t spc = place.sectorsPerCluster;
    const std::int64_t sectorSize = device.GetSectorSize();
    if (spc <= 0 || sectorSize <= 0 || place.clusterCount <= 0 || place.clusterBase < 0) return -1;
    // Keeps clusterBase + clusterCount x spc within 64 bits; the sector sums below rely on it, as
    // they use only clusters below clusterCount.
    if (place.clusterCount > (INT64_MAX - place.clusterBase) / spc) return -1;
    CNTFSRunList runs;
    if (!ReadNtfsBitmapRuns(device, mft, place, runs)) return -1;

    const std::int64_t clusterBytes = spc * sectorSize;
    const std::int64_t bitmapBytes = (place.clusterCount + 7) / 8;
    std::vector<NtfsExtent> extents = runs.Extents();
    // Highest VCN first: the first extent with a set bit then holds the last cluster in use, and
    // the rest need no reading.
    std::sort(extents.begin(), extents.end(), [](const NtfsExtent& a, const NtfsExtent& b) { return a.vcn > b.vcn; });
    std::int64_t last = -1;
    for (const NtfsExtent& e : extents) {
        if (e.lcn < 0 || e.vcn < 0 || e.length <= 0) continue;  // sparse: nothing in use there
        // Tested before the multiplication, so `from` cannot pass bitmapBytes; an extent placed
        // beyond the volume's clusters is skipped as well.
        if (e.vcn >= bitmapBytes / clusterBytes + 1 || e.lcn >= place.clusterCount) continue;
        const std::int64_t from = e.vcn * clusterBytes;
        const std::int64_t to = std::min(bitmapBytes, (e.vcn + std::min(e.length, place.clusterCount)) * clusterBytes);
        if (from >= to) continue;
        last = LastBitIn(device, place.clusterBase + e.lcn * spc, from, from, to, place.clusterCount);
        if (last == -2) return -1;
        if (last >= 0) break;
    }
    // The $MFT counts as used even where the bitmap does not mark it. Extents that run past the
    // claimed cluster count are cut there.
    for (const NtfsExtent& e : mft.GetRuns().Extents())
        if (e.lcn >= 0 && e.length > 0 && e.lcn < place.clusterCount)
            last = std::max(last, std::min(e.lcn + e.length, place.clusterCount) - 1);
    if (last < 0) return -1;
    // The last sector of that cluster, not its first: base 2048, 8 sectors per cluster and last 99
    // give 2048 + 800 - 1 = 2847.
    return place.clusterBase + (last + 1) * spc - 1;
}
