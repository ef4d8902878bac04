// qvscan partitions: the partition list as the location page gets it.
#include "carving/RegisterFileSystems.h"
#include "storage/CDiskDevice.h"
#include "storage/collection/PartitionCollection.h"
#include "storage/collection/PhysicalDiskCollection.h"
#include "tools/qvscan/Commands.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace qvscan {

namespace {

// Tabs and newlines inside a field would break the row into columns.
std::string Field(const std::string& text) {
    // Works on a copy, so the row keeps its own text: a, tab, b, newline, c comes out as "a b|c".
    std::string out = text;
    for (char& c : out)
        if (c == '\t') c = ' ';
        else if (c == '\n') c = '|';
    return out;
}

}  // namespace

// Registers the file systems, collects the disks, turns them into partition rows and prints one
// tab-separated line a row. Answers 2 when given an argument, else 0, even when no row was found.
int RunPartitions(Args args) {
    if (!args.empty()) {
        std::fprintf(stderr, "qvscan partitions: takes no arguments\n");
        return 2;
    }
    RegisterFileSystems();
    PhysicalDiskOptions diskOptions;
    diskOptions.reportInventory = [](const void*, int) {};  // a developer tool reports no usage
    const DiskList disks = CCollectAllPhysicalDisk::CollectAllPhysicalDisk(diskOptions);
    std::vector<PartitionEntry> rows;
    CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume(disks, rows);
    std::printf("# disk\tkind\tfirst sector\tsectors\tfs type\tlabel\tmount path\tusb\tdescription\n");
    for (const auto& row : rows) {
        // Only the first extent is shown, so a volume made of several shows just where its first
        // piece lies; a row with none prints disk -1 and 0 in both sector columns.
        const PartitionExtent* extent = row.extents.empty() ? nullptr : &row.extents.front();
        const int disk = extent && extent->disk ? extent->disk->GetDiskNumber() : -1;
        // The strings Field returns live until the whole call ends, so their pointers hold while
        // printf reads them.
        std::printf("%d\t%s\t%" PRId64 "\t%" PRId64 "\t%d\t%s\t%s\t%d\t%s\n", disk,
                    row.dynamicVolume ? "dynamic" : "basic", extent ? extent->firstSector : 0,
                    extent ? extent->sectorCount : 0, ToStoredCode(row.fileSystemType), Field(row.label).c_str(),
                    Field(row.mountPath).c_str(), row.usb ? 1 : 0, Field(row.diskText).c_str());
    }
    return 0;
}

}  // namespace qvscan
