/*
 * Builds titles, tool tips and free-space texts for volume tiles from partition entries and
 * language strings. The origin found by OriginOf picks the form of the title and which free-space
 * query is tried first. Extents and their disk objects may be absent, so a disk number of -1
 * stands for "unknown" and leaves the disk out of the text.
 */
#include "wizard/pages/TileTexts.h"

#include <algorithm>

#include "app/ResourceManager.h"
#include "app/enum/EnumCollectPartition.h"
#include "app/enum/SizeTexts.h"
#include "platform/os/CheckedFormat.h"
#include "storage/CDiskDevice.h"
#include "storage/collection/PartitionEntry.h"
#include "wizard/pages/LocationSource.h"

namespace UiCtrl {

TileOrigin OriginOf(const PartitionEntry& entry, bool lostPartition) {
    // Lost wins over the mount state, so a lost partition is never titled by a mount path.
    if (lostPartition) return TileOrigin::kLost;
    return entry.IsMounted() ? TileOrigin::kMounted : TileOrigin::kNotMounted;
}

std::string TileLabel(const PartitionEntry& entry) {
    return entry.label.empty() ? LoadLangString("LocalDisk") : entry.label;
}

std::string TileTitle(const PartitionEntry& entry, TileOrigin origin) {
    const std::string label = TileLabel(entry);
    switch (origin) {
        case TileOrigin::kMounted:
            return label + " (" + entry.mountPath + ":" + TileFileSystemName(entry.fileSystemType) + ")";
        case TileOrigin::kNotMounted: {
            // Unmounted volumes of two disks would read alike: the title names the disk.
            // A dynamic volume may span disks: its tip lists them.
            const int disk = !entry.dynamicVolume && !entry.extents.empty() && entry.extents.front().disk
                                 ? entry.extents.front().disk->GetDiskNumber()
                                 : -1;
            // Disk 0 is a real disk, so only a negative number drops the disk name.
            if (disk < 0) return label + " (*:)";
            return label + " (*:) " + platform::FormatChecked(LoadLangString("TileOnDisk"), disk);
        }
        case TileOrigin::kLost: return LostTileTitle(entry);
    }
    return label;
}

std::string LostTileTitle(const PartitionEntry& entry) {
    std::string name;
    if (CoversWholeDisk(entry)) {
        name = LoadLangString("WholeDiskDesc");
    } else {
        // The row's number, from a label made in whichever language.
        name = LoadLangString("LostDesc");
        // A label such as "Lost-12" adds "-12" to the name in the present language. "Lost-" and
        // "Lost-1a" add nothing, since only digits may follow the last dash.
        const std::size_t dash = entry.label.rfind('-');
        if (dash != std::string::npos && dash + 1 < entry.label.size() &&
            entry.label.find_first_not_of("0123456789", dash + 1) == std::string::npos)
            name += entry.label.substr(dash);
    }
    // Rows are numbered on each disk: the title names the disk.
    const int disk = !entry.extents.empty() && entry.extents.front().disk ? entry.extents.front().disk->GetDiskNumber() : -1;
    if (disk >= 0) name += " " + platform::FormatChecked(LoadLangString("TileOnDisk"), disk);
    return name + " ";
}

std::string WaitingDiskTitle(const WaitingDisk& disk) {
    return platform::FormatChecked(LoadLangString("TileDisk"), disk.index, disk.path);
}

std::string TileToolTip(const PartitionEntry& entry) {
    // front() below needs at least one extent, so an entry without any gives only its disk text.
    if (entry.extents.empty()) return entry.diskText;
    const PartitionExtent& first = entry.extents.front();
    const int diskNumber = first.disk ? first.disk->GetDiskNumber() : -1;
    std::string text = diskNumber >= 0 ? platform::FormatChecked(LoadLangString("TileDisk"), diskNumber, entry.diskText)
                                       : entry.diskText;
    std::uint64_t bytes = 0;
    for (const PartitionExtent& extent : entry.extents) {
        // A disk that no longer answers is counted in 512-byte sectors.
        std::uint32_t sectorSize = extent.disk ? extent.disk->GetSectorSize() : 0;
        if (sectorSize == 0) sectorSize = 512;
        // A negative sector count is taken as 0, because the unsigned cast would make it huge. The
        // product is formed in 64 bits: 2048 sectors of 512 bytes add 1048576.
        bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(extent.sectorCount, 0)) * sectorSize;
    }
    // The start sector is that of the first extent, while the size is the sum over all extents.
    const std::string where = platform::FormatChecked(LoadLangString("TileWhere"),
                                                      static_cast<long long>(first.firstSector), FormatSizeText(bytes));
    return text.empty() ? where : text + "\n" + where;
}

int TileFreeSpace(const PartitionEntry& entry, TileOrigin origin, std::string* text, float* usedPercent) {
    ILocationSource& source = GetLocationSource();
    // A result of 0 from the drive query ends the work. On any other result, and for tiles that
    // are not mounted, the partition query fills the same outputs.
    if (origin == TileOrigin::kMounted && source.FormatDriveFreeSpace(entry.mountPath, text, usedPercent) == 0)
        return 0;
    return source.FormatPartitionFreeSpace(entry, text, usedPercent);
}

}  // namespace UiCtrl
