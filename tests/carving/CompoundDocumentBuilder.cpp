/*
 * Builds a compound document in memory, as a 512-byte header followed by numbered 512-byte
 * sectors, by writing little-endian fields into one zero-filled buffer. The constructor fixes the
 * buffer's size, and the setters then overwrite fields in place. BuildCompoundDocument uses them
 * to put the directory in sector 0, the FAT from sector 1 and any DIFAT sectors right after the
 * FAT.
 */
#include "tests/carving/CompoundDocumentBuilder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qvtest {

namespace {

void PutLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

}  // namespace

CompoundDocumentBuilder::CompoundDocumentBuilder(std::uint32_t sectors)
    : bytes_((std::size_t{sectors} + 1) * 512, 0) {
    const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(bytes_.data(), signature, sizeof signature);
    bytes_[0x1E] = 9;  // sector shift
    bytes_[0x20] = 6;  // mini sector shift
    SetFirstDifat(kEndOfChain);
    // Zero would name sector 0 as a FAT sector, so each slot has to be marked free. The last call
    // leaves the header's FAT count at 0.
    for (int i = 0; i < 109; ++i) SetHeaderFat(i, kFree);
}

std::uint8_t* CompoundDocumentBuilder::At(std::uint32_t sector, std::size_t offset) {
    // The header takes the first 512 bytes, so sector 0 starts at byte 512 and sector 2 at 1536.
    const std::size_t at = (std::size_t{sector} + 1) * 512 + offset;
    if (at + 4 > bytes_.size()) throw std::out_of_range("compound sector outside the built file");
    return &bytes_[at];
}

void CompoundDocumentBuilder::SetHeaderFat(int index, std::uint32_t fatSector) {
    PutLE32(&bytes_[76 + 4 * static_cast<std::size_t>(index)], fatSector);
    std::uint32_t count = 0;
    // Recounts all slots on every call, so slots may be set, replaced or freed in any order. A
    // slot is free when its lowest and highest bytes are both 0xFF.
    for (int i = 0; i < 109; ++i) count += bytes_[76 + 4 * i] != 0xFF || bytes_[79 + 4 * i] != 0xFF;
    PutLE32(&bytes_[0x2C], count);
}

void CompoundDocumentBuilder::SetFirstDifat(std::uint32_t sector) { PutLE32(&bytes_[68], sector); }
void CompoundDocumentBuilder::SetDirectory(std::uint32_t sector) { PutLE32(&bytes_[48], sector); }

void CompoundDocumentBuilder::SetEntry(std::uint32_t sector, int index, std::uint32_t value) {
    PutLE32(At(sector, 4 * static_cast<std::size_t>(index)), value);
}

void CompoundDocumentBuilder::FillEntries(std::uint32_t sector, std::uint32_t value) {
    for (int i = 0; i < 128; ++i) SetEntry(sector, i, value);
}

void CompoundDocumentBuilder::SetName(std::uint32_t directorySector, int entry, const std::u16string& name) {
    std::uint8_t* p = At(directorySector, 128 * static_cast<std::size_t>(entry));
    for (std::size_t i = 0; i < std::min<std::size_t>(name.size(), 31); ++i) {
        p[2 * i] = static_cast<std::uint8_t>(name[i]);
        p[2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
    }
    // The length is in bytes and includes the terminating zero: 10 characters give 22. The cut at
    // 31 characters leaves room for that zero in the 64-byte field.
    p[64] = static_cast<std::uint8_t>(2 * (std::min<std::size_t>(name.size(), 31) + 1));
    p[66] = entry == 0 ? 5 : 2;  // root storage, or a stream
}

void CompoundDocumentBuilder::SetRootClassId(std::uint32_t directorySector, std::uint8_t fill) {
    std::memset(At(directorySector, 80), fill, 16);
}

std::vector<std::uint8_t> BuildCompoundDocument(const std::vector<std::u16string>& names, std::uint32_t fatSectors,
                                                std::uint32_t usedInLast) {
    // Needs fatSectors of at least 1 and usedInLast of at most 128, the entries in one FAT sector.
    // With 2 and 10 the file has 138 sectors.
    const std::uint32_t sectors = (fatSectors - 1) * 128 + usedInLast;
    // Rounds up: 110 to 236 FAT sectors need one DIFAT sector, 237 need two.
    const std::uint32_t difatSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
    if (sectors < 1 + fatSectors + difatSectors) throw std::invalid_argument("too few sectors for the FAT");
    CompoundDocumentBuilder b(sectors);
    b.SetDirectory(0);
    for (std::size_t e = 0; e < names.size() && e < 4; ++e) b.SetName(0, static_cast<int>(e), names[e]);
    for (std::uint32_t f = 0; f < fatSectors; ++f) {
        const std::uint32_t fat = 1 + f;
        // Each sector in use is a chain of its own; only the last FAT sector has free entries,
        // after usedInLast.
        b.FillEntries(fat, f + 1 < fatSectors ? kEndOfChain : kFree);
        if (f + 1 == fatSectors)
            for (std::uint32_t k = 0; k < usedInLast; ++k) b.SetEntry(fat, static_cast<int>(k), kEndOfChain);
        if (f < 109) {
            b.SetHeaderFat(static_cast<int>(f), fat);
        } else {
            // FAT sector index 236 goes to slot 0 of the second DIFAT sector.
            const std::uint32_t difat = 1 + fatSectors + (f - 109) / 127;
            b.SetEntry(difat, static_cast<int>((f - 109) % 127), fat);
        }
    }
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        const std::uint32_t difat = 1 + fatSectors + d;
        // Only the last DIFAT sector has unused slots. Slot 127 is left out because it links to
        // the next DIFAT sector.
        for (std::uint32_t i = (fatSectors - 109) - d * 127; i < 127 && d + 1 == difatSectors; ++i)
            b.SetEntry(difat, static_cast<int>(i), kFree);
        b.SetEntry(difat, 127, d + 1 < difatSectors ? difat + 1 : kEndOfChain);
    }
    if (difatSectors) b.SetFirstDifat(1 + fatSectors);
    return b.Bytes();
}

}  // namespace qvtest
