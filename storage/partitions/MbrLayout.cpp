/*
 * Decodes the partition entries of an MBR or EBR sector and tests whether the sector holds a table
 * at all. Reads are bounds-checked, so a short sector yields an unused entry or false.
 */
#include "storage/partitions/MbrLayout.h"

namespace mbr {

Entry ReadEntry(platform::Bytes sector, int i) {
    Entry e;
    platform::ByteReader r(sector);
    auto bytes = r.Sub(kEntriesOffset + kEntrySize * static_cast<std::size_t>(i), kEntrySize);
    if (!bytes) return e;
    e.status = bytes->U8Or(0);
    e.type = bytes->U8Or(4);
    e.start = bytes->U32Or(8);
    e.count = bytes->U32Or(12);
    e.unused = true;
    for (std::uint8_t b : bytes->bytes())
        if (b != 0) e.unused = false;
    return e;
}

bool HasSignature(platform::Bytes sector) {
    platform::ByteReader r(sector);
    // A byte beyond the end reads as an empty optional, which equals neither value.
    return r.U8(kSignatureOffset) == 0x55 && r.U8(kSignatureOffset + 1) == 0xAA;
}

bool IsValidTable(platform::Bytes sector) {
    if (!HasSignature(sector)) return false;
    for (int i = 0; i < kEntryCount; ++i) {
        // The status bytes lie at 446, 462, 478 and 494.
        auto status = platform::le8(sector, kEntriesOffset + kEntrySize * static_cast<std::size_t>(i));
        if (!status || (*status != 0x00 && *status != 0x80)) return false;
    }
    return true;
}

}  // namespace mbr
