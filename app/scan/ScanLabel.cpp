#include "app/scan/ScanLabel.h"

#include "platform/os/CheckedFormat.h"
#include "platform/os/Text.h"
#include "storage/collection/PartitionEntry.h"

const char* ScanFileSystemName(std::int32_t type) {
    switch (type) {
        case 0: return "FAT12";
        case 1: return "FAT16";
        case 2: return "FAT32";
        case 3: return "NTFS";
        case 4: return "EXT2";
        case 5: return "EXT3";
        case 6: return "RAW";
        case 7: return "EXFAT";
        case 9: return "UNKONWN";
        default: return "";
    }
}

std::string MakeScanLabel(const PartitionEntry& entry) {
    const std::string place = entry.IsMounted() ? entry.mountPath : std::string("*");
    return platform::CutUtf8(
        platform::FormatChecked("%s (%s:%s)", entry.label, place, ScanFileSystemName(entry.fileSystemType)), 259);
}
