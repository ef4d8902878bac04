// Compound documents (the container of 512-byte sectors with a FAT and a
// directory of named streams that older office files use): the length comes
// from the FAT sectors the header and its DIFAT chain list, the office
// application from the names of the first directory entries.
#pragma once

#include <cstdint>
#include <span>

#include "carving/analysers/IRawFileAnalyser.h"

class FileOLEAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 48;

    FileOLEAnalyser() : IRawFileAnalyser(kTypeId) {}
    // Compound files embedded in a compound file are pieces of it.
    FamilyRule Rule() const override { return FamilyRule::kPiecesOfOne; }

    // The eight signature bytes, and a header that lists a FAT sector or a
    // DIFAT chain. The size is left to Analyse.
    int Match(SectorView sector, CRawFileInfo* record) override;
    // Sizes the file from its FAT and types it from its first directory
    // sector. A file whose header and DIFAT list no FAT sector is dropped.
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;

    // Reads `count` 512-byte units of the file from `position` (in 512-byte
    // units from the file's first byte; compound sector n is at n + 1) into
    // `destination`, straight from the device. Devices whose sector is a
    // multiple of 512 bytes are read whole and the units copied out of them.
    // Nonzero on success; 0 when the destination is too small, the sector
    // size is not a multiple of 512 or the read fails.
    static int ReadCompoundSectors(std::span<std::uint8_t> destination, std::int64_t fileStartSector,
                                   std::int64_t position, std::int64_t count, IStorageDevice* device);
};
