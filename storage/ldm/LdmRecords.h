// The LDM database of a dynamic disk as read into memory: the PRIVHEAD facts
// used, and the volume, component, partition and disk records, linked into
// volume trees. Sizes are in the disk's sectors once converted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct LdmPrivHead {
    std::uint16_t versionMajor = 0;
    std::uint16_t versionMinor = 0;
    std::string diskId;        // GUID text, at most 64 bytes
    std::string diskGroupName;  // at most 31 bytes
    std::uint64_t logicalDiskStart = 0;
    std::uint64_t logicalDiskSize = 0;
    std::uint64_t configStart = 0;  // absolute sector of the configuration area
    std::uint64_t configSize = 0;
};

// Widths of the text fields, terminating zero included.
namespace ldm_width {
inline constexpr std::size_t kName = 128;
inline constexpr std::size_t kVolumeType = 128;
inline constexpr std::size_t kState = 15;
inline constexpr std::size_t kDiskId = 65;
inline constexpr std::size_t kAltName = 128;
inline constexpr std::size_t kDriveHint = 20;
}  // namespace ldm_width

struct LdmDiskRecord {
    std::uint64_t objectId = 0;
    std::string name;
    std::string diskId;  // GUID text
    std::string altName;
};

struct LdmPartitionRecord {
    std::uint64_t objectId = 0;
    std::string name;
    std::int64_t start = 0;         // on the disk's data area
    std::int64_t volumeOffset = 0;  // still in 512-byte units
    std::int64_t size = 0;
    std::uint64_t componentId = 0;
    std::uint64_t diskId = 0;
    std::uint64_t columnIndex = 0;
    const LdmDiskRecord* disk = nullptr;
};

struct LdmComponentRecord {
    std::uint64_t objectId = 0;
    std::string name;
    std::string state;
    std::uint8_t type = 0;  // 1 striped, 2 concatenated, 3 RAID-5
    std::uint64_t partitionCount = 0;
    std::uint64_t volumeId = 0;
    std::uint64_t stripeSize = 0;
    std::uint64_t columnCount = 0;
    std::vector<const LdmPartitionRecord*> partitions;  // linked, last in the database first
};

struct LdmVolumeRecord {
    std::uint64_t objectId = 0;
    std::string name;
    std::string volumeType;
    std::string state;
    std::uint8_t typeCode = 0;  // 3 plain components, 4 RAID-5
    std::uint8_t volumeNumber = 0;
    std::uint8_t flags = 0;
    std::uint64_t componentCount = 0;
    std::uint64_t size = 0;
    std::uint8_t partitionType = 0;
    std::array<std::uint8_t, 16> guid{};
    std::string driveHint;
    std::vector<const LdmComponentRecord*> components;  // linked, last in the database first
};

// Each kind in database order.
struct LdmRecordSet {
    std::vector<LdmVolumeRecord> volumes;
    std::vector<LdmComponentRecord> components;
    std::vector<LdmPartitionRecord> partitions;
    std::vector<LdmDiskRecord> disks;
};
