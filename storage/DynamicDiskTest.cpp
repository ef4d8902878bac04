#include "storage/DynamicDiskTest.h"

#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

#include <cstring>
#include <set>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kEntryOffsets[] = {446, 462, 478, 494};
constexpr std::uint8_t kLdmType = 0x42;
// An extended chain longer than this has to be a loop or garbage.
constexpr int kMaxTables = 256;

bool IsExtended(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// 1 when the walk of the MBR and its extended chain meets an LDM entry.
bool WalkFindsLdmEntry(IStorageDevice& disk, std::vector<std::uint8_t>& sector) {
    std::int64_t next = 0;
    std::int64_t extendedBase = 0;
    bool baseSet = false;
    std::set<std::int64_t> seen;
    for (int tables = 0; tables < kMaxTables; ++tables) {
        // A chain that links back to a table already read is cut there.
        if (!seen.insert(next).second) return false;
        if (!disk.ReadSectors(sector.data(), next, 1)) return false;
        const platform::ByteReader r(sector.data(), sector.size());
        bool hadExtended = false;
        for (const auto off : kEntryOffsets) {
            const auto type = r.U8(off + 4);
            const auto start = r.U32(off + 8);
            if (!type || !start) continue;
            if (*type == kLdmType) return true;
            if (IsExtended(*type)) {
                next = static_cast<std::int64_t>(*start) + extendedBase;
                if (!baseSet) {
                    extendedBase = next;
                    baseSet = true;
                }
                hadExtended = true;
            }
        }
        if (!hadExtended) return false;
    }
    return false;
}

bool GptListsLdmPartitions(IStorageDevice& disk, std::vector<std::uint8_t>& sector) {
    if (!disk.ReadSectors(sector.data(), 6, 1)) return false;
    if (!disk.ReadSectors(sector.data(), 0, 1)) return false;
    if (platform::ByteReader(sector.data(), sector.size()).U8Or(450) != 0xEE) return false;
    if (!disk.ReadSectors(sector.data(), 2, 1)) return false;
    const platform::ByteReader entries(sector.data(), std::min<std::size_t>(sector.size(), 512));
    bool hasMetadata = false, hasData = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto entry = entries.Sub(i * 128, 128);
        if (!entry) break;
        hasMetadata = hasMetadata || GptEntryNameIs(*entry, "LDM metadata partition");
        hasData = hasData || GptEntryNameIs(*entry, "LDM data partition");
    }
    return hasMetadata && hasData;
}

}  // namespace

bool GptEntryNameIs(const platform::ByteReader& entry, std::string_view ascii) {
    if (ascii.empty()) return false;
    // The UTF-16LE bytes of the name without the high byte of its last
    // character: the part of an entry's name that is compared.
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        const auto low = entry.U8(56 + 2 * i);
        if (!low || *low != static_cast<std::uint8_t>(ascii[i])) return false;
        if (i + 1 < ascii.size() && entry.U8Or(57 + 2 * i, 1) != 0) return false;
    }
    return true;
}

int IsDynamicDisk(IStorageDevice& disk, std::int64_t sectorCount, std::uint32_t sectorSize) {
    if (sectorSize == 0 || sectorCount <= 6) return 0;
    std::vector<std::uint8_t> sector(sectorSize);
    if (WalkFindsLdmEntry(disk, sector)) return 1;
    return GptListsLdmPartitions(disk, sector) ? 1 : 0;
}
