// qvscan disks: the disk catalogue as the program sees it.
#include "platform/os/BlockDeviceCatalogue.h"
#include "storage/CDiskDevice.h"
#include "tools/qvscan/Commands.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace qvscan {

int RunDisks(Args args) {
    if (!args.empty()) {
        std::fprintf(stderr, "qvscan disks: takes no arguments\n");
        return 2;
    }
    std::printf("# index\tdevice\tsector size\tsectors\tvendor\tproduct\tbus type\tusb\n");
    // A disk that does not open is listed with the others and said on
    // standard error; the exit status then says it too.
    int status = 0;
    for (const auto& entry : platform::ListDisks()) {
        CDiskDevice disk(entry.index);
        DiskDescriptorInfo info;
        disk.QueryDeviceDescriptor(&info);
        if (disk.IsOpen())
            std::printf("%d\t%s\t%u\t%" PRId64, entry.index, entry.devicePath.c_str(), disk.GetSectorSize(),
                        disk.GetSectorCount());
        else {
            std::printf("%d\t%s\t-\t-", entry.index, entry.devicePath.c_str());
            std::fprintf(stderr, "qvscan disks: disk %d (%s) does not open: %s\n", entry.index,
                         entry.devicePath.c_str(), std::strerror(disk.GetOpenError()));
            status = 1;
        }
        std::printf("\t%s\t%s\t%d\t%d\n", info.vendor, info.product, info.busType, info.IsUsb() ? 1 : 0);
    }
    return status;
}

}  // namespace qvscan
