#include "tools/qvscan/Commands.h"

namespace qvscan {

std::span<const Command> AllCommands() {
    static const Command commands[] = {
        {"disks", "", "list the disks (index, device, sector size, sectors, vendor, product, bus type, USB)",
         RunDisks},
        {"read", "DISK FIRST COUNT", "SHA-256 of COUNT sectors from FIRST of disk DISK, read as the scan reads them",
         RunRead},
        {"partitions", "",
         "list the partition rows (disk, kind, first sector, sectors, fs type code, label, mount path, USB, description)",
         RunPartitions},
    };
    return commands;
}

}  // namespace qvscan
