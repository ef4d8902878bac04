/*
 * Decodes joined VBLK records field by field with a cursor set behind the 24-byte header, sorts
 * them by kind and ties them together by object id. ParseRecords picks the parser from the kind
 * byte; ConvertRecordSizes and LinkRecords then change the finished set in place. The links are
 * raw pointers into the set's own vectors, so linking comes last, and a copy of the set would
 * still point into the old one. Converting twice would scale the sizes twice.
 */
#include "storage/ldm/LdmRecordParser.h"

#include "storage/ldm/LdmFields.h"

#include <cstring>
#include <span>

namespace {

constexpr std::size_t kHeaderBytes = 24;
constexpr std::size_t kFlagsOffset = 18;
constexpr std::size_t kKindOffset = 19;

// A record too short for the byte reads as 0, which equals none of the tested values, so its
// optional fields are left at their defaults.
std::uint8_t Flags(const LdmRawRecord& record) { return record.size() > kFlagsOffset ? record[kFlagsOffset] : 0; }

// The record data, bounded by the buffer whatever the header claims.
LdmRecordCursor DataOf(const LdmRawRecord& record) {
    // Taking a subspan past the end is undefined, so a record without data gets an empty cursor
    // instead.
    if (record.size() <= kHeaderBytes) return LdmRecordCursor({});
    return LdmRecordCursor(std::span<const std::uint8_t>(record).subspan(kHeaderBytes));
}

}  // namespace

std::string GuidBytesText(const std::uint8_t* bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        // High nibble first: 0x3F becomes "3f".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

LdmVolumeRecord ParseVolumeVblk(const LdmRawRecord& record) {
    LdmVolumeRecord v;
    LdmRecordCursor c = DataOf(record);
    // The reads follow the stored layout. Each one moves the cursor, so leaving one out or
    // swapping two would shift the fields behind it.
    v.objectId = c.Number();
    v.name = c.Text(ldm_width::kName);
    v.volumeType = c.Text(ldm_width::kVolumeType);
    // An unused text field: when it starts with zero a single byte is stepped over, otherwise its
    // text is read and dropped.
    if (c.PeekByte() != 0) c.Text(ldm_width::kName);
    else c.Skip(1);
    std::uint8_t state[14];
    c.Raw(state, sizeof state);
    // The state field has a fixed width of 14 bytes and may fill it without a terminating zero,
    // hence the bounded length.
    v.state.assign(reinterpret_cast<const char*>(state), strnlen(reinterpret_cast<const char*>(state), sizeof state));
    v.typeCode = c.Byte();
    c.Skip(1);
    v.volumeNumber = c.Byte();
    c.Skip(3);
    v.flags = c.Byte();
    v.componentCount = c.Number();
    c.Skip(16);
    v.size = c.Number();
    c.Skip(4);
    v.partitionType = c.Byte();
    c.Raw(v.guid.data(), v.guid.size());
    // The whole flag byte is compared, not one bit of it, so any other value leaves the hint
    // empty.
    if (Flags(record) == 0x02) v.driveHint = c.Text(ldm_width::kDriveHint);
    return v;
}

LdmComponentRecord ParseComponentVblk(const LdmRawRecord& record) {
    LdmComponentRecord k;
    LdmRecordCursor c = DataOf(record);
    k.objectId = c.Number();
    k.name = c.Text(ldm_width::kName);
    k.state = c.Text(ldm_width::kState);
    k.type = c.Byte();
    c.Skip(4);
    k.partitionCount = c.Number();
    c.Skip(16);
    k.volumeId = c.Number();
    c.Skip(1);
    // Without this exact flag value the stripe size and column count stay 0.
    if (Flags(record) == 0x10) {
        k.stripeSize = c.Number();
        k.columnCount = c.Number();
    }
    return k;
}

LdmPartitionRecord ParsePartitionVblk(const LdmRawRecord& record) {
    LdmPartitionRecord p;
    LdmRecordCursor c = DataOf(record);
    p.objectId = c.Number();
    p.name = c.Text(ldm_width::kName);
    c.Skip(12);
    // Start and volume offset are fixed 8-byte fields, unlike the size after them.
    p.start = static_cast<std::int64_t>(c.BigEndian64());
    p.volumeOffset = static_cast<std::int64_t>(c.BigEndian64());
    p.size = static_cast<std::int64_t>(c.Number());
    p.componentId = c.Number();
    p.diskId = c.Number();
    if (Flags(record) == 0x08 || Flags(record) == 0x48) p.columnIndex = c.Number();
    return p;
}

LdmDiskRecord ParseDiskVblkOld(const LdmRawRecord& record) {
    LdmDiskRecord d;
    LdmRecordCursor c = DataOf(record);
    d.objectId = c.Number();
    d.name = c.Text(ldm_width::kName);
    d.diskId = c.Text(ldm_width::kDiskId);
    d.altName = c.Text(ldm_width::kAltName);
    return d;
}

LdmDiskRecord ParseDiskVblkNew(const LdmRawRecord& record) {
    LdmDiskRecord d;
    LdmRecordCursor c = DataOf(record);
    d.objectId = c.Number();
    d.name = c.Text(ldm_width::kName);
    std::uint8_t guid[16];
    c.Raw(guid, sizeof guid);
    d.diskId = GuidBytesText(guid);
    return d;
}

LdmRecordSet ParseRecords(const std::vector<LdmRawRecord>& records) {
    LdmRecordSet set;
    for (const LdmRawRecord& r : records) {
        // The length test covers both the magic and the kind byte. JoinMultiPartVblks clears the
        // magic of records it could not complete, and they drop out here.
        if (r.size() <= kKindOffset || std::memcmp(r.data(), "VBLK", 4) != 0) continue;
        switch (r[kKindOffset]) {
        case ldm_kind::kVolume: set.volumes.push_back(ParseVolumeVblk(r)); break;
        case ldm_kind::kComponent: set.components.push_back(ParseComponentVblk(r)); break;
        case ldm_kind::kPartition: set.partitions.push_back(ParsePartitionVblk(r)); break;
        case ldm_kind::kDiskOld: set.disks.push_back(ParseDiskVblkOld(r)); break;
        case ldm_kind::kDiskNew: set.disks.push_back(ParseDiskVblkNew(r)); break;
        default: break;
        }
    }
    return set;
}

void ConvertRecordSizes(LdmRecordSet& set, std::uint32_t sectorSize) {
    if (sectorSize == 0) return;
    // Multiplying comes before dividing, as 512 / 4096 alone would be 0: 2048 units become 256
    // sectors of 4096 bytes.
    for (auto& v : set.volumes) v.size = v.size * 512u / sectorSize;
    // Partition fields are signed; damaged ones may be huge, so the product
    // wraps as a 64-bit value instead of overflowing.
    const auto convert = [sectorSize](std::int64_t units) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(units) * 512u) / static_cast<std::int64_t>(sectorSize);
    };
    // The volume offset keeps its 512-byte units here; BuildMemberExtents converts it.
    for (auto& p : set.partitions) {
        p.size = convert(p.size);
        p.start = convert(p.start);
    }
}

void LinkRecords(LdmRecordSet& set) {
    for (auto& volume : set.volumes) {
        volume.components.clear();
        for (auto& component : set.components) {
            if (component.volumeId != volume.objectId) continue;
            // Clearing the lists first lets the linking be repeated without doubling entries.
            volume.components.insert(volume.components.begin(), &component);
            component.partitions.clear();
            for (auto& partition : set.partitions) {
                if (partition.componentId != component.objectId) continue;
                component.partitions.insert(component.partitions.begin(), &partition);
                // Stays null when no disk record has the id, and IsVolumeComplete then turns the
                // volume down.
                partition.disk = nullptr;
                for (const auto& disk : set.disks)
                    if (disk.objectId == partition.diskId) {
                        partition.disk = &disk;
                        break;
                    }
            }
        }
    }
}
