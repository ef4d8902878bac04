// One row of the partition list: a basic partition or a dynamic volume that
// the user can scan, with its device, file system, label, mount path and the
// extents it occupies on the disks. Rows are held by value; the stored
// 1277-byte form is PartitionEntryRecord's business.
#pragma once

#include "storage/volumes/FileSystemTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDiskDevice;
class IStorageDevice;

struct PartitionExtent {
    std::int64_t firstSector = 0;  // on its disk
    std::int64_t sectorCount = 0;
    std::shared_ptr<CDiskDevice> disk;  // null in rows read back from a file
};

struct PartitionEntry {
    static constexpr std::size_t kMaxExtents = 32;
    // Text limits of the stored form, in bytes without the terminating zero.
    static constexpr std::size_t kLabelBytes = 99;
    static constexpr std::size_t kDiskTextBytes = 511;
    static constexpr std::size_t kBasicDiskTextBytes = 49;
    static constexpr std::size_t kImageSetPathBytes = 259;

    // 0 for rows of attached disks; another value marks a row read from a
    // scan-result file that names a disk-image set by imageSetPath.
    std::int32_t entryKind = 0;
    // Declared before the device so that a row holding the last references
    // lets go of the partition device before the disks it reads through.
    std::vector<PartitionExtent> extents;
    std::shared_ptr<IStorageDevice> device;
    bool dynamicVolume = false;
    FileSystemTypeCode fileSystemType = FsType::kUnknown;
    std::string label;
    // Where the system mounted the volume; empty when it is not mounted. It
    // stands where a drive letter would, and is not stored.
    std::string mountPath;
    std::uint32_t reserved = 0;  // kept as read; compared when a saved scan is matched
    bool usb = false;            // the disk of a basic partition hangs on USB
    std::string diskText;
    std::string imageSetPath;

    bool IsMounted() const { return !mountPath.empty(); }
};
