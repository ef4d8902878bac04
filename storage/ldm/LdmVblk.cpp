/*
 * Reads the configuration area in one piece, cuts it into 128-byte slots and returns one byte
 * vector per record. ReadConfigArea works out the sector range, ReadVblks fills the buffer, and
 * ParseVblk starts a record from each accepted first part and sets further parts aside for
 * JoinMultiPartVblks. Those parts are views into the buffer, which therefore has to outlive the
 * join; the returned records own their bytes.
 */
#include "storage/ldm/LdmVblk.h"

#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr std::size_t kHeaderBytes = 24;
constexpr std::size_t kFirstPartData = kVblkBytes - kHeaderBytes;  // 104
constexpr std::size_t kFurtherPartOffset = 16;
constexpr std::size_t kFurtherPartData = kVblkBytes - kFurtherPartOffset;  // 112

struct SlotHeader {
    std::uint32_t group = 0;
    std::uint16_t index = 0;
    std::uint16_t parts = 0;
    std::uint32_t dataLength = 0;
};

// The bytes are widened before shifting, since one of 0x80 or more shifted by 24 would not fit a
// signed int.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Needs at least 24 bytes. In a further part the data already begins at byte 16, so dataLength is
// meaningful for a first part only.
SlotHeader ReadHeader(std::span<const std::uint8_t> slot) {
    SlotHeader h;
    h.group = BigEndian32(slot.data() + 8);
    h.index = static_cast<std::uint16_t>((slot[12] << 8) | slot[13]);
    h.parts = static_cast<std::uint16_t>((slot[14] << 8) | slot[15]);
    h.dataLength = BigEndian32(slot.data() + 20);
    return h;
}

}  // namespace

std::vector<LdmRawRecord> ParseVblk(std::span<const std::uint8_t> buffer) {
    std::vector<LdmRawRecord> records;
    std::vector<std::span<const std::uint8_t>> parts;
    const std::size_t slots = buffer.size() / kVblkBytes;
    for (std::size_t k = 0; k < slots; ++k) {
        const auto slot = buffer.subspan(k * kVblkBytes, kVblkBytes);
        if (std::memcmp(slot.data(), "VBLK", 4) != 0) continue;
        const SlotHeader h = ReadHeader(slot);
        // Zero parts must be refused before the capacity is worked out below, where parts - 1
        // would wrap.
        if (h.group == 0 || h.parts == 0) continue;
        if (h.index != 0) {
            if (h.parts > 1) parts.push_back(slot);
            continue;
        }
        // A record cannot hold more data than its parts carry, nor can it
        // have more parts than the area has slots: such a length is damage,
        // and the record is dropped before anything is allocated for it.
        const std::uint64_t carried = kFirstPartData + std::uint64_t{h.parts - 1u} * kFurtherPartData;
        // Three parts carry 104 + 2 * 112 = 328 bytes, so a stated length of 329 drops the record.
        if (h.parts > slots || h.dataLength > carried) continue;
        LdmRawRecord record(kHeaderBytes + h.dataLength, 0);
        // With 40 data bytes the record is 64 bytes long and takes just those from the slot; with
        // 200 it is 224 long, and the last 96 stay zero until the join.
        std::memcpy(record.data(), slot.data(), std::min(record.size(), kVblkBytes));
        records.push_back(std::move(record));
    }
    JoinMultiPartVblks(records, parts);
    return records;
}

void JoinMultiPartVblks(std::vector<LdmRawRecord>& records, const std::vector<std::span<const std::uint8_t>>& parts) {
    // The further parts of each group, in slot order.
    std::map<std::uint32_t, std::vector<std::span<const std::uint8_t>>> byGroup;
    for (const auto& part : parts) byGroup[ReadHeader(part).group].push_back(part);
    for (LdmRawRecord& record : records) {
        if (record.size() < kVblkBytes) continue;
        const SlotHeader h = ReadHeader(record);
        if (h.parts <= 1) continue;
        std::int64_t left = static_cast<std::int64_t>(h.dataLength) - static_cast<std::int64_t>(kFirstPartData);
        if (left <= 0) continue;
        std::uint32_t expected = 1;
        std::size_t write = kVblkBytes;
        const auto group = byGroup.find(h.group);
        if (group != byGroup.end()) {
            for (const auto& part : group->second) {
                // Parts are taken in rising index order during one pass, so a repeated index is
                // passed over.
                if (ReadHeader(part).index != expected) continue;
                // For 300 data bytes 196 are left after the first slot: part 1 gives 112 and part
                // 2 the last 84.
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kFurtherPartData));
                std::memcpy(record.data() + write, part.data() + kFurtherPartOffset, n);
                ++expected;
                write += n;
                left -= static_cast<std::int64_t>(n);
                if (left < 1) break;
            }
        }
        // Both the byte count and the number of parts must come out right. Clearing the magic
        // makes ParseRecords skip the record, while the other records keep their places.
        if (left > 0 || expected != h.parts) std::memset(record.data(), 0, 4);
    }
}

std::vector<LdmRawRecord> ReadVblks(IStorageDevice& disk, std::int64_t first, std::int64_t count) {
    const std::uint32_t sectorSize = disk.GetSectorSize();
    if (count <= 0 || sectorSize == 0) return {};
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count) * sectorSize, 0);
    if (!disk.ReadSectorsStrict(buffer.data(), first, count)) return {};
    return ParseVblk(buffer);
}

std::vector<LdmRawRecord> ReadConfigArea(IStorageDevice& disk, const LdmPrivHead& head) {
    const auto sectors = static_cast<std::uint64_t>(disk.GetSectorCount());
    // A disk of 1000000 sectors with the area at 997952 gives 2046 sectors.
    std::uint64_t count = sectors - head.configStart - 2;
    if (count > static_cast<std::uint64_t>(kMaxConfigSectors)) count = kMaxConfigSectors;
    // A larger start would turn negative in the signed sector number.
    if (head.configStart > static_cast<std::uint64_t>(INT64_MAX)) return {};
    return ReadVblks(disk, static_cast<std::int64_t>(head.configStart), static_cast<std::int64_t>(count));
}
