#include "carving/analysers/document/FileOLEAnalyser.h"

#include <algorithm>
#include <array>
#include <vector>

#include "carving/analysers/document/CompoundSubType.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

namespace {

constexpr std::uint64_t kUnit = 512;
constexpr std::uint64_t kEntriesPerFatSector = 128;
constexpr std::size_t kHeaderDifatOffset = 76;
constexpr int kHeaderDifatEntries = 109;
constexpr int kDifatSectorEntries = 127;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
// Sector numbers above this are markers (end of chain, free, FAT, DIFAT).
constexpr std::uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr std::int64_t kUnreadDirectoryLimit = 0xA00000;
constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
constexpr int kGenericType = 41;

using Unit = std::array<std::uint8_t, kUnit>;

// The FAT sectors listed so far: how many, and the number of the last one.
struct FatSectors {
    std::uint64_t count = 0;
    std::uint32_t last = kFree;

    void Take(const platform::ByteReader& reader, std::size_t offset, int entries) {
        for (int i = 0; i < entries; ++i) {
            const std::uint32_t sector = reader.U32Or(offset + 4 * static_cast<std::size_t>(i), kFree);
            if (sector == kFree) continue;
            ++count;
            last = sector;
        }
    }
};

bool ReadCompoundSector(Unit& out, const CRawFileInfo& record, std::uint32_t sector, IStorageDevice* device) {
    return FileOLEAnalyser::ReadCompoundSectors(out, record.GetStartSector(), std::int64_t{sector} + 1, 1, device) != 0;
}

// Counts the FAT sectors of the DIFAT chain from `first`. A next pointer that
// does not grow ends the chain, so a damaged chain cannot loop; so does a
// DIFAT sector that lists no FAT sector (a writer fills every one but the
// last, which lists at least one), so a chain of empty sectors linked one to
// the next does not walk the device a sector at a time. The walk also ends
// once the sectors counted already make the file longer than any carved file
// can be (`limit`). False when a DIFAT sector does not read.
bool WalkDifat(std::uint32_t first, const CRawFileInfo& record, IStorageDevice* device, FatSectors& fat,
               std::uint64_t limit) {
    Unit unit{};
    for (std::uint32_t d = first; d <= kLastRegularSector;) {
        if (fat.count > 0 && (fat.count - 1) * kEntriesPerFatSector * kUnit >= limit) break;
        if (!ReadCompoundSector(unit, record, d, device)) return false;
        const platform::ByteReader reader(unit);
        const std::uint64_t listed = fat.count;
        fat.Take(reader, 0, kDifatSectorEntries);
        if (fat.count == listed) break;
        const std::uint32_t next = reader.U32Or(4 * kDifatSectorEntries, kFree);
        if (next <= d) break;
        d = next;
    }
    return true;
}

// Entries in use in the last FAT sector: one past the last that is not free.
std::uint64_t UsedEntries(const Unit& fatSector) {
    const platform::ByteReader reader(fatSector);
    for (std::uint64_t k = kEntriesPerFatSector; k > 0; --k)
        if (reader.U32Or(4 * (k - 1), kFree) != kFree) return k;
    return 0;
}

}  // namespace

int FileOLEAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 0, kSignature) || sector.size() < kUnit) return 0;
    // A header that lists no FAT sector and no DIFAT chain describes no file.
    FatSectors fat;
    const platform::ByteReader reader(sector);
    fat.Take(reader, kHeaderDifatOffset, kHeaderDifatEntries);
    if (fat.count == 0 && reader.U32Or(68, kFree) > kLastRegularSector) return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

int FileOLEAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const SectorView first = window.GetSector(0);
    if (first.size() < kUnit) return 0;
    Unit header{};
    std::copy_n(first.begin(), kUnit, header.begin());
    const platform::ByteReader reader(header);

    FatSectors fat;
    fat.Take(reader, kHeaderDifatOffset, kHeaderDifatEntries);
    if (!WalkDifat(reader.U32Or(68, kFree), *record, device, fat, Session().CarveLimit())) return 0;
    // No FAT sector: the size would mean nothing (it would wrap to 4 GB).
    if (fat.count == 0) return 0;

    Unit unit{};
    std::uint64_t used = 0;
    if (fat.last != kFree) {
        if (!ReadCompoundSector(unit, *record, fat.last, device)) return 0;
        used = UsedEntries(unit);
    }
    std::uint64_t size = kUnit * (1 + (fat.count - 1) * kEntriesPerFatSector + used);

    if (!ReadCompoundSector(unit, *record, reader.U32Or(48, kFree), device)) {
        if (size > static_cast<std::uint64_t>(kUnreadDirectoryLimit)) return 0;
        record->SetTypeId(kGenericType);
        record->SetSize(static_cast<std::int64_t>(size));
        return 1;
    }
    const document::CompoundSubType subType = document::ChooseCompoundSubType(document::ReadCompoundDirectory(unit));
    if (subType.visioExtra) size += 1024;
    record->SetTypeId(subType.typeId);
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX)));
    return 1;
}

int FileOLEAnalyser::ReadCompoundSectors(std::span<std::uint8_t> destination, std::int64_t fileStartSector,
                                         std::int64_t position, std::int64_t count, IStorageDevice* device) {
    if (!device || count <= 0 || position < 0 || fileStartSector < 0) return 0;
    if (static_cast<std::uint64_t>(count) > destination.size() / kUnit) return 0;
    const std::uint32_t sectorSize = device->GetSectorSize();
    if (sectorSize < kUnit || sectorSize % kUnit != 0) return 0;
    const std::int64_t unitsPerSector = sectorSize / kUnit;
    std::int64_t firstSector = 0;
    if (__builtin_add_overflow(fileStartSector, position / unitsPerSector, &firstSector)) return 0;
    const auto bytes = static_cast<std::size_t>(count) * kUnit;
    if (unitsPerSector == 1) return device->ReadSectors(destination.data(), firstSector, count);
    std::vector<std::uint8_t> sectors(static_cast<std::size_t>(count) * sectorSize);
    const int result = device->ReadSectors(sectors.data(), firstSector, count);
    if (result) {
        const auto from = static_cast<std::size_t>(position % unitsPerSector) * kUnit;
        std::copy_n(sectors.begin() + static_cast<std::ptrdiff_t>(from), bytes, destination.begin());
    }
    return result;
}
