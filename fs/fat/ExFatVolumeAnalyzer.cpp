/*
 * Checks the boot sector, then follows the root directory's cluster chain through the FAT until
 * the label scan reports the directory's end. The size and label are stored in the analyser, so
 * its getters need no further device access.
 */
#include "fs/fat/ExFatVolumeAnalyzer.h"

#include "fs/fat/CExFatDBR.h"
#include "fs/fat/CExFatFATCache.h"
#include "fs/fat/ExFatDirEntries.h"
#include "storage/IStorageDevice.h"
#include "storage/volumes/FileSystemTypes.h"
#include "storage/volumes/VolumeAnalyzerList.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The largest directory exFAT allows; a longer root chain is damage.
constexpr std::uint64_t kMaxDirectoryBytes = 256ull << 20;
// The bad-cluster mark 0xFFFFFFF7 and the end-of-chain mark 0xFFFFFFFF both lie above this, so one
// comparison stops the walk at either.
constexpr std::uint32_t kFirstReservedCluster = 0xFFFFFFF6;

}  // namespace

std::unique_ptr<CExFatVolumeAnalyer> CExFatVolumeAnalyer::Create(IStorageDevice* device, std::int64_t firstSector) {
    if (!device) return nullptr;
    const std::uint32_t sectorSize = device->GetSectorSize();
    if (sectorSize == 0) return nullptr;
    std::vector<std::uint8_t> bootSector(std::max<std::size_t>(4096, sectorSize));
    if (!device->ReadSectors(bootSector.data(), firstSector, 1)) return nullptr;
    const CExFatDBR dbr(bootSector);
    if (!dbr.IsValid(sectorSize)) return nullptr;

    std::unique_ptr<CExFatVolumeAnalyer> analyzer(new CExFatVolumeAnalyer());
    analyzer->m_totalSectors = static_cast<std::int64_t>(dbr.GetVolumeLength());

    CExFatFATCache fat;
    // The boot sector counts its offsets from the volume's start, so firstSector is added for the
    // FAT and the cluster heap alike.
    fat.Open(device, static_cast<std::uint64_t>(firstSector) + dbr.GetFatOffset(), dbr.GetFatLength(), dbr.GetClusterCount());
    const std::int64_t heap = firstSector + static_cast<std::int64_t>(dbr.GetClusterHeapOffset());
    const std::uint32_t sectorsPerCluster = dbr.GetSectorsPerCluster();
    const std::uint64_t clusterBytes = std::uint64_t{sectorsPerCluster} * sectorSize;
    // With 32 MiB clusters this allows 8 of them; the lower bound of 1 lets the first root cluster
    // be read.
    const std::uint64_t maxClusters = std::max<std::uint64_t>(1, kMaxDirectoryBytes / clusterBytes);
    std::vector<std::uint8_t> cluster(static_cast<std::size_t>(clusterBytes));
    std::array<char16_t, 12> label{};
    std::set<std::uint32_t> visited;
    std::uint32_t current = dbr.GetRootDirectoryCluster();
    // The insert comes last and fails for a cluster already met, which ends a chain that loops
    // back on itself.
    while (current >= 2 && current < kFirstReservedCluster && visited.size() < maxClusters &&
           visited.insert(current).second) {
        // Cluster numbering starts at 2: cluster 5 with 8 sectors per cluster lies 24 sectors into
        // the heap.
        const std::int64_t at = heap + std::int64_t{current - 2} * sectorsPerCluster;
        // A failed read only ends the search; the analyser is still returned with whatever label
        // was found.
        if (!device->ReadSectors(cluster.data(), at, sectorsPerCluster)) break;
        if (ScanExFatRootEntriesForLabel(cluster, cluster.size(), label, dbr.GetBytesPerSectorShift(),
                                         dbr.GetSectorsPerClusterShift(),
                                         static_cast<std::uint64_t>(device->GetSectorCount())))
            break;  // the directory ended in this cluster
        current = fat.GetEntry(current);
    }
    // The rest of m_label stays zero, so even 12 filled units are followed by a terminator.
    std::copy(label.begin(), label.end(), analyzer->m_label.begin());
    return analyzer;
}

FileSystemTypeCode CExFatVolumeAnalyer::GetFileSystemType() { return FsType::kExFat; }

void CExFatVolumeAnalyer::GetVolumeLabel(char* destination, std::size_t size) {
    if (!destination) return;
    const auto length = static_cast<std::size_t>(std::find(m_label.begin(), m_label.end(), u'\0') - m_label.begin());
    if (length + 1 >= size) return;
    std::string text;
    // UTF-8 can take more bytes than the units counted above, so the conversion has its own limit,
    // terminator included.
    WideToAnsiUnderscore(m_label.data(), length, text, std::min(size, kMaxLabelBytes + 1));
    std::memcpy(destination, text.c_str(), text.size() + 1);
}

std::unique_ptr<IVolume> MakeExFatVolumeAnalyzer(IStorageDevice* device, std::int64_t firstSector) {
    return CExFatVolumeAnalyer::Create(device, firstSector);
}
