#include "tools/qvscan/ScanTarget.h"

#include "engine/controller/TargetSize.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/collection/TargetDevice.h"
#include "storage/collection/PartitionCollection.h"
#include "storage/collection/PhysicalDiskCollection.h"
#include "storage/volumes/VolumeAnalyzerList.h"
#include "tools/qvscan/Numbers.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qvscan {

bool FirstSectorUnread(IStorageDevice& device) {
    if (device.GetDamageMap()->StoppedAnswering()) return true;
    const SectorSpans unread = device.GetKnownUnreadSectors();
    return !unread.empty() && unread.front().first <= 0 && unread.front().end > 0;
}

namespace {

std::optional<Target> OpenWholeDisk(const char* command, int index, const std::function<bool()>& stopped) {
    auto disk = std::make_shared<CDiskDevice>(index, nullptr, stopped);
    // Its size and its volume are read with the stop too.
    const DamageStopScope stop(disk.get(), stopped);
    if (!disk->IsOpen()) {
        std::fprintf(stderr, "qvscan %s: disk %d does not open: %s\n", command, index,
                     std::strerror(disk->GetOpenError()));
        return std::nullopt;
    }
    if (const TargetSizeCheck size = CheckTargetSize(disk.get()); size.fault != TargetSizeFault::kNone) {
        std::fprintf(stderr, "qvscan %s: %s (%" PRIu64 " bytes): nothing to scan\n", command,
                     TargetSizeFaultText(size.fault), size.bytes);
        return std::nullopt;
    }
    const auto volume = RecognizeVolume(disk.get(), 0);
    return Target{{}, disk, volume ? volume->fileSystemType : FsType::kUnknown, {}};
}

// What the opening of a disk's partitions met on it.
struct TableRead {
    bool silent = false;      // the disk stopped answering meanwhile
    bool firstUnread = false;  // its first sector, where its table lies, did not read
};

// The partitions of disk `index`, in the order --partition counts them;
// `read`, when given, says what the reading of its table met.
std::vector<Target> PartitionsOf(int index, const std::function<bool()>& stopped = {}, TableRead* read = nullptr) {
    PhysicalDiskOptions options;
    options.reportInventory = [](const void*, int) {};  // a developer tool reports no usage
    options.stopped = stopped;
    DiskList disks = CCollectAllPhysicalDisk::CollectAllPhysicalDisk(options);
    std::vector<PartitionEntry> rows;
    {
        // Recognising a volume reads its records (a FAT, a root folder).
        std::vector<std::unique_ptr<DamageStopScope>> stops;
        for (const auto& disk : disks) stops.push_back(std::make_unique<DamageStopScope>(disk.get(), stopped));
        CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume(disks, rows);
    }
    if (read)
        for (const auto& disk : disks) {
            if (disk->GetDiskNumber() != index) continue;
            read->silent = read->silent || disk->GetDamageMap()->StoppedAnswering();
            read->firstUnread = read->firstUnread || FirstSectorUnread(*disk);
        }
    std::vector<Target> partitions;
    for (const auto& row : rows) {
        const PartitionExtent* extent = row.extents.empty() ? nullptr : &row.extents.front();
        if (!extent || !extent->disk || extent->disk->GetDiskNumber() != index) continue;
        partitions.push_back(Target{disks, row.device, row.fileSystemType, {extent->firstSector, extent->sectorCount}});
    }
    return partitions;
}

std::optional<Target> OpenPartition(const char* command, const std::string& disk, int index, std::int64_t partition,
                                    const std::function<bool()>& stopped) {
    TableRead read;
    std::vector<Target> partitions = PartitionsOf(index, stopped, &read);
    if (partition >= 0 && static_cast<std::uint64_t>(partition) < partitions.size())
        return std::move(partitions[static_cast<std::size_t>(partition)]);
    // A stop cut the reading of the table short: the caller says so, and
    // nothing of the table.
    if (stopped && stopped()) return std::nullopt;
    if (read.silent) {
        // What did not read says nothing of the table: the disk went quiet.
        std::fprintf(stderr,
                     "qvscan %s: disk %d could not be read at its open: it stopped answering while its partitions "
                     "were read; when it answers again, "
                     "scan it again, or copy it with a rescue copier to an image and scan the image\n",
                     command, index);
        return std::nullopt;
    }
    if (read.firstUnread && partitions.empty()) {
        // The table was never read: nothing is known of its partitions.
        std::fprintf(stderr,
                     "qvscan %s: disk %d could not be read at its open: its first sector, which holds its partition "
                     "table, did not read, so its partitions are not known; the deep scan of the whole disk (qvscan "
                     "deep %s) reads every sector it can and finds partitions by their volumes' own records\n",
                     command, index, disk.c_str());
        return std::nullopt;
    }
    // Its table may be damaged or gone: the deep scan of the whole disk
    // finds lost partitions by their volumes' own records.
    std::fprintf(stderr,
                 "qvscan %s: disk %d has no partition %" PRId64
                 " (its partition table names %zu; see qvscan partitions); to find lost partitions, try the deep "
                 "scan of the whole disk (qvscan deep %s)\n",
                 command, index, partition, partitions.size(), disk.c_str());
    return std::nullopt;
}

}  // namespace

std::vector<Target> OpenDiskPartitions(const ScanArgs& args, const std::function<bool()>& stopped) {
    const auto index = ParseCount(args.disk);
    return PartitionsOf(index ? static_cast<int>(*index) : 0, stopped);
}

std::optional<ScanArgs> ParseScanArgs(const char* command, Args args) {
    ScanArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--partition" && i + 1 < args.size()) {
            out.partition = ParseCount(args[++i]);
            if (!out.partition) {
                std::fprintf(stderr, "qvscan %s: --partition takes a number\n", command);
                return std::nullopt;
            }
        } else if (args[i] == "--recover" && i + 1 < args.size()) {
            out.recoverDir = args[++i];
        } else if (args[i] == "--check") {
            out.check = true;
        } else if (out.disk.empty() && !args[i].starts_with("--")) {
            out.disk = args[i];
        } else {
            PrintUsage(command);
            return std::nullopt;
        }
    }
    if (out.disk.empty()) {
        PrintUsage(command);
        return std::nullopt;
    }
    return out;
}

std::optional<int> ResolveDisk(const char* command, const std::string& disk, bool* usageError) {
    *usageError = false;
    auto index = ParseCount(disk);
    if (!index) {
        // A plain image file stands in for disk 0 through the catalogue's seam.
        std::error_code ec;
        if (!std::filesystem::exists(disk, ec)) {
            std::fprintf(stderr, "qvscan %s: %s does not exist (DISK is a disk number or an image file)\n", command,
                         disk.c_str());
            return std::nullopt;
        }
        if (!std::filesystem::is_regular_file(disk, ec) || disk.find_first_of(":@") != std::string::npos) {
            std::fprintf(stderr, "qvscan %s: %s is neither a disk number nor a regular image file without ':' or '@'\n",
                         command, disk.c_str());
            *usageError = true;
            return std::nullopt;
        }
        setenv("QUARVELTON_DISK_IMAGES", std::filesystem::absolute(disk).c_str(), 1);
        index = 0;
    }
    if (*index > CDiskDevice::kHighestDiskIndex) {
        std::fprintf(stderr, "qvscan %s: DISK must be 0..%d\n", command, CDiskDevice::kHighestDiskIndex);
        *usageError = true;
        return std::nullopt;
    }
    return static_cast<int>(*index);
}

std::optional<Target> OpenScanTarget(const char* command, const ScanArgs& args, bool* usageError,
                                     const std::function<bool()>& stopped) {
    const std::optional<int> index = ResolveDisk(command, args.disk, usageError);
    if (!index) return std::nullopt;
    if (!args.recoverDir.empty() && RecoverDirOnScannedDisk(args.recoverDir, *index)) {
        std::fprintf(stderr,
                     "qvscan %s: %s lies on the disk being scanned; recovered files written there could overwrite "
                     "the very data being recovered: choose a folder on another disk\n",
                     command, args.recoverDir.c_str());
        *usageError = true;
        return std::nullopt;
    }
    return args.partition ? OpenPartition(command, args.disk, *index, *args.partition, stopped)
                          : OpenWholeDisk(command, *index, stopped);
}

bool RecoverDirOnScannedDisk(const std::string& dir, int index) {
    // The folder may not exist yet: the nearest folder above it that does
    // is where it will be made.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(dir, ec);
    while (!ec && !folder.empty() && !std::filesystem::exists(folder, ec) && folder != folder.parent_path())
        folder = folder.parent_path();
    const platform::BlockDeviceRoots roots = platform::GetBlockDeviceRoots();
    const recovery::DeviceIdentity scanned = recovery::DiskDevices(index, roots);
    return !scanned.Empty() && recovery::FolderDevices(folder.string(), roots).Intersects(scanned);
}

}  // namespace qvscan
