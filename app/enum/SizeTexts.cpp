/*
 * Turns byte counts into size texts and shares in use, for a mount path or for the disk extents of
 * a row. The path functions ask a VolumeSpaceQuery afresh on each call, while the row function
 * looks its extents up among known volumes and falls back to adding up their sizes. Every text
 * takes its unit from the total. Nothing is kept between calls.
 */
#include "app/enum/SizeTexts.h"

#include <sys/statvfs.h>

#include "app/ResourceManager.h"
#include "app/SizeNumber.h"
#include "platform/os/CheckedFormat.h"
#include "storage/CDiskDevice.h"

std::optional<VolumeSpace> QueryVolumeSpace(const std::string& path) {
    struct statvfs info {};
    if (path.empty() || ::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // The block counts are in units of f_frsize; f_bsize stands in only when the file system
    // reports that as 0.
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    VolumeSpace space{static_cast<std::uint64_t>(info.f_blocks) * unit, static_cast<std::uint64_t>(info.f_bavail) * unit};
    // A file system that counts no inodes (FAT, many network ones) says 0 of 0.
    if (info.f_files != 0) space.freeFiles = static_cast<std::uint64_t>(info.f_favail);
    return space;
}

SizeUnit ChooseSizeUnit(std::uint64_t totalBytes) {
    // Exactly 1073741824 bytes still counts as MB and gives the figure 1024; one byte more
    // switches to GB.
    return totalBytes > 1073741824u ? SizeUnit{"GB", 1073741824.0} : SizeUnit{"MB", 1048576.0};
}

std::string FormatFreeOfText(std::uint64_t freeBytes, std::uint64_t totalBytes) {
    // Chosen from the total alone, so both figures share a unit: 536870912 free of 2147483648
    // bytes gives 0.5 and 2 in GB.
    const SizeUnit unit = ChooseSizeUnit(totalBytes);
    return platform::FormatChecked("%s %s %s %s %s", FormatSizeNumber(static_cast<double>(freeBytes) / unit.divisor),
                                   unit.name, LoadLangString("FreeOf"),
                                   FormatSizeNumber(static_cast<double>(totalBytes) / unit.divisor), unit.name);
}

std::string FormatSizeText(std::uint64_t totalBytes) {
    const SizeUnit unit = ChooseSizeUnit(totalBytes);
    return FormatSizeNumber(static_cast<double>(totalBytes) / unit.divisor) + " " + unit.name;
}

namespace {

float UsedPercent(std::uint64_t total, std::uint64_t free) {
    // Free space above the total counts as nothing used, since the unsigned subtraction would wrap
    // to a huge number. The total must not be 0, as it is the divisor below; both callers check
    // that first.
    const std::uint64_t used = free < total ? total - free : 0;
    return static_cast<float>(static_cast<double>(used) * 100.0 / static_cast<double>(total));
}

}  // namespace

int FormatDriveFreeSpace(const std::string& mountPath, std::string* text, float* usedPercent,
                         const VolumeSpaceQuery& query) {
    const auto space = query ? query(mountPath) : std::nullopt;
    // Neither output is written on this path, so a caller keeps what it had in them.
    if (!space || space->totalBytes <= 100) return -1;
    if (text != nullptr) *text = FormatFreeOfText(space->freeBytes, space->totalBytes);
    if (usedPercent != nullptr) *usedPercent = UsedPercent(space->totalBytes, space->freeBytes);
    return 0;
}

int GetDriveFreeBytes(const std::string& mountPath, std::uint64_t* freeBytes, const VolumeSpaceQuery& query) {
    const auto space = query ? query(mountPath) : std::nullopt;
    if (!space || space->totalBytes <= 100) return -1;
    if (freeBytes != nullptr) *freeBytes = space->freeBytes;
    return 0;
}

int FormatPartitionFreeSpace(const std::vector<PartitionExtent>& extents, const VolumeLookup& lookup,
                             std::string* text, float* usedPercent) {
    std::uint64_t total = 0;
    std::optional<VolumeExtentInfo> volume;
    for (size_t i = 0; i < extents.size() && i < PartitionEntry::kMaxExtents; ++i) {
        const PartitionExtent& extent = extents[i];
        if (!extent.disk || (extent.firstSector == 0 && extent.sectorCount == 0)) break;
        if (lookup) volume = lookup(extent.disk->GetDiskNumber(), extent.firstSector);
        if (volume) {
            // The volume's own size replaces whatever earlier extents had added, and the later
            // extents are not looked at.
            total = volume->totalBytes;
            break;
        }
        // Two extents of 2097152 sectors of 512 bytes add up to 2147483648, shown as 2 in GB.
        total += static_cast<std::uint64_t>(extent.sectorCount) * extent.disk->GetSectorSize();
    }
    if (volume && total != 0) {
        if (text != nullptr) *text = FormatFreeOfText(volume->freeBytes, total);
        if (usedPercent != nullptr) *usedPercent = UsedPercent(total, volume->freeBytes);
    } else if (text != nullptr) {
        *text = FormatSizeText(total);
    }
    return 0;
}
