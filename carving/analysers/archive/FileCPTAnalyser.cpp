/*
 * Accepts a file on the text at 4 and the table offset at 52, then sizes it by following offsets
 * through the device. Match leaves the size at 0, and Analyse replaces it once ChainSize has
 * followed the whole chain. Each step reads a little-endian 32-bit value through ValueAt, and one
 * failed read stops the chain with the record's size untouched.
 */
#include "carving/analysers/archive/FileCPTAnalyser.h"

#include <optional>

#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::uint32_t kTableOffset = 316;

std::optional<std::uint64_t> ValueAt(SectorWindow& window, std::uint64_t offset) {
    const auto value = platform::le32(window.GetSector(offset), 0);
    if (!value) return std::nullopt;
    return *value;
}

// The size the chain of offsets from the header leads to; nothing when a
// value lies outside the device or an offset would go below the start.
std::optional<std::uint64_t> ChainSize(SectorWindow& window) {
    const auto table = ValueAt(window, 52), count = ValueAt(window, 40);
    if (!table || !count || window.GetSector(*table).empty()) return std::nullopt;
    // Table entries are 8 bytes and the last one is wanted: table 316 and count 3 give 340, so it
    // is read at 332.
    const std::uint64_t entry = *table + 8 * *count;  // below 2^36: no overflow
    if (entry < 8) return std::nullopt;
    const auto last = ValueAt(window, entry - 8);
    if (!last) return std::nullopt;
    std::uint64_t pointer = *last + 60;
    const auto length = ValueAt(window, *last + 32);
    if (!length) return std::nullopt;
    // A non-zero length repeated at the block's offset + 60 moves the pointer on by that many
    // bytes: offset 1000 and length 200 give 1260, otherwise 1060.
    if (*length != 0) {
        const auto again = ValueAt(window, *last + 60);
        if (!again) return std::nullopt;
        if (*again == *length) pointer = *last + 60 + *length;
    }
    const auto a = ValueAt(window, pointer), b = ValueAt(window, pointer + 4);
    if (!a || !b) return std::nullopt;
    // With either value zero, the size is the last block's own offset.
    if (*a == 0 || *b == 0) return *last;
    if (*a < 8) return std::nullopt;
    const auto start = ValueAt(window, *a - 8), span = ValueAt(window, *a - 4);
    if (!start || !span) return std::nullopt;
    return *start + *span;
}

}  // namespace

int FileCPTAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    const auto table = r.U32(52);
    if (sector.size() < 8 || sector[4] != 'F' || sector[5] != 'I' || sector[6] != 'L' || sector[7] != 'E' ||
        table != kTableOffset)
        return 0;
    if (record) {
        record->SetTypeId(GetTypeId());
        record->SetSize(0);
    }
    return 1;
}

int FileCPTAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const auto size = ChainSize(window);
    if (!size) return 0;
    record->SetSize(static_cast<std::int64_t>(*size));
    return 1;
}
