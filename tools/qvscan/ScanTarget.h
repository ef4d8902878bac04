// What the scanning commands of qvscan share: their arguments (DISK
// [--partition N] [--recover DIR]) and the device they open for them, a whole
// disk or one of its partitions, with the file system found on it.
#pragma once

#include "storage/CDiskDevice.h"
#include "storage/collection/DiskList.h"
#include "storage/partitions/DistinctVolumes.h"
#include "storage/volumes/FileSystemTypes.h"
#include "tools/qvscan/Commands.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvscan {

struct ScanArgs {
    std::string disk;
    std::optional<std::int64_t> partition;
    std::string recoverDir;
    // --check: the bytes of deleted files and files whose place is guessed are checked before the listing.
    bool check = false;
};

// The arguments of `command`, or nullopt after printing its usage.
std::optional<ScanArgs> ParseScanArgs(const char* command, Args args);

struct Target {
    DiskList disks;  // the disks a partition device reads through, kept open with it
    std::shared_ptr<IStorageDevice> device;
    FileSystemTypeCode fileSystemType = FsType::kUnknown;
    SectorExtent extent;  // a partition's sectors on its disk (its first extent)
};

// The disk index DISK names: a number, or an image file served as disk 0;
// nullopt after printing why not (a file that does not exist is said so).
// Sets *usageError when the argument itself is wrong.
std::optional<int> ResolveDisk(const char* command, const std::string& disk, bool* usageError);

// Opens the disk (as ResolveDisk) or its partition; nullopt after printing
// why not. Sets *usageError when the arguments themselves were wrong, a
// --recover folder on the disk being scanned included: the tool never
// writes to the disk it reads.
// `stopped` ends the opening's waits on a disk that does not answer.
std::optional<Target> OpenScanTarget(const char* command, const ScanArgs& args, bool* usageError,
                                     const std::function<bool()>& stopped = {});

// Whether the device's first sector did not read (or the disk stopped
// answering): what lies there, a partition table or a volume's boot sector,
// was never seen.
bool FirstSectorUnread(IStorageDevice& device);

// Whether `dir` (or, while it does not exist, the folder it would be made
// in) lies on disk `index`: on a file system of that disk, or on a loop
// mount of its image file. An image file's own folder does not.
bool RecoverDirOnScannedDisk(const std::string& dir, int index);
// The partitions of the disk OpenScanTarget opened for `args` (whole), in the
// order --partition counts them; empty when its table names none. While
// their volumes are recognised, a read that meets damage gives up at once
// once `stopped` answers true (see DamageStopScope).
std::vector<Target> OpenDiskPartitions(const ScanArgs& args, const std::function<bool()>& stopped = {});

}  // namespace qvscan
