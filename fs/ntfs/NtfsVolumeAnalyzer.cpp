/*
 * Probes one partition start for NTFS and keeps the answers. The constructor reads the boot
 * sector, then the label through CNTFSVolumeNameReader; the getters only hand back what it stored.
 */
#include "fs/ntfs/NtfsVolumeAnalyzer.h"

#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsVolumeName.h"
#include "platform/os/Text.h"
#include "storage/IStorageDevice.h"
#include "storage/volumes/FileSystemTypes.h"
#include "storage/volumes/VolumeAnalyzerList.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

CNtfsVolumeAnalyze::CNtfsVolumeAnalyze(IStorageDevice* device, std::int64_t firstSector) : m_type(FsType::kUnknown) {
    if (!device) return;
    const std::uint32_t sectorSize = device->GetSectorSize();
    if (sectorSize == 0) return;
    // Room for one sector even where sectors exceed the usual 4096 bytes.
    std::vector<std::uint8_t> sector(std::max<std::size_t>(4096, sectorSize));
    if (!device->ReadSectors(sector.data(), firstSector, 1)) return;
    CNTFSDBR dbr;
    if (!dbr.Load(sector)) return;
    // Set before the label is read, so a volume whose label cannot be read still counts as NTFS,
    // with an empty label.
    m_type = FsType::kNtfs;
    m_totalSectors = dbr.GetTotalDeviceSectors(sectorSize);
    std::string label;
    CNTFSVolumeNameReader(device).ReadVolumeName(firstSector, dbr, label);
    // Cut to 99 bytes at most, so the zero-filled field keeps a final zero.
    const std::string_view cut = platform::CutUtf8View(label, kLabelField - 1);
    std::memcpy(m_label.data(), cut.data(), cut.size());
}

void CNtfsVolumeAnalyze::GetVolumeLabel(char* destination, std::size_t size) {
    if (!destination) return;
    // A size below 100 can cut the label without a closing zero; bytes past 100 are not written.
    std::memcpy(destination, m_label.data(), std::min(size, kLabelField));
}

std::unique_ptr<IVolume> MakeNtfsVolumeAnalyzer(IStorageDevice* device, std::int64_t firstSector) {
    return std::make_unique<CNtfsVolumeAnalyze>(device, firstSector);
}
