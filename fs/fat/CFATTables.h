// The three FAT copy readers (12-, 16- and 32-bit entries), the media tests
// that recognise the first sector of a copy, and the copy factory.
#pragma once

#include "fs/fat/IRealFATTable.h"
#include "platform/os/ByteReader.h"

#include <cstdint>
#include <memory>

class CFAT32Table final : public IRealFATTable {
public:
    // Loaded when 256/e <= fatSectors <= 128000/e (e = sector size / 512).
    CFAT32Table(IStorageDevice* device, std::uint64_t startSector, std::uint32_t fatSectors);
    std::uint32_t GetEntry(std::uint32_t cluster) const override;
    bool IsValid() const override;

protected:
    std::size_t EntryOffset(std::uint32_t cluster) const override { return std::size_t{cluster} * 4; }
    std::size_t EntryWidth() const override { return 4; }
};

class CFAT16Table final : public IRealFATTable {
public:
    // Loaded when 12/e <= fatSectors <= 256/e.
    CFAT16Table(IStorageDevice* device, std::uint64_t startSector, std::uint32_t fatSectors);
    std::uint32_t GetEntry(std::uint32_t cluster) const override;
    bool IsValid() const override;

protected:
    std::size_t EntryOffset(std::uint32_t cluster) const override { return std::size_t{cluster} * 2; }
    std::size_t EntryWidth() const override { return 2; }
};

class CFAT12Table final : public IRealFATTable {
public:
    // Loaded when fatSectors >= 1: the sectors that can hold entries, at most
    // 12 of 512 bytes (4,096 twelve-bit entries); a longer copy, as formatters
    // pad one to align the clusters, holds nothing past them.
    CFAT12Table(IStorageDevice* device, std::uint64_t startSector, std::uint32_t fatSectors);
    // 12-bit 0xFFF answers 0xFFFFFFFF; 0xFF8..0xFFE answer the end marker.
    std::uint32_t GetEntry(std::uint32_t cluster) const override;
    bool IsValid() const override;

protected:
    std::size_t EntryOffset(std::uint32_t cluster) const override { return std::size_t{cluster} * 3 / 2; }
    std::size_t EntryWidth() const override { return 2; }
};

// The first entries of a copy: entry 0 the media byte asked for with the
// other bits set, entry 1 an end marker (FAT32: the top four bits and the
// three lowest left out; FAT16: FFFF). Where no boot sector gives a media
// byte, a FAT16 or FAT32 copy is recognised by the fixed disk's. With
// `dirtyToo`, entry 1 may have its clean shut-down and no-error bits
// cleared (a volume in use or left dirty); without it (a copy told by its
// first bytes alone, with no boot sector to place it) only the clean form
// counts, which few other sectors start with.
bool IsFAT32MediaStart(platform::Bytes start, FatMedia media = kFixedDiskMedia, bool dirtyToo = true);
bool IsFAT16MediaStart(platform::Bytes start, FatMedia media = kFixedDiskMedia, bool dirtyToo = true);
// The media byte asked for, then FF FF: only three telling bytes, so
// counted only where a boot sector puts a copy.
bool IsFAT12MediaStart(platform::Bytes start, FatMedia media = kAnyFatMedia);

// Entry 0 of a copy that a boot sector places, of the type (0/1/2): the
// media byte asked for with every other bit set. Entry 1 holds only the
// shut-down and error flags and an end mark, which tell nothing of the
// chains: it is not looked at.
bool IsFatEntryZero(platform::Bytes start, std::int32_t fatType, FatMedia media);
// Entry 0 of the type all clear, as some drivers and tools leave it. It
// names no cluster, so a copy that starts so counts where its chains hold
// and no media byte is asked for (a copy of nothing but zeros does not).
bool IsBlankFatEntryZero(platform::Bytes start, std::int32_t fatType);

// Recognises the first sector of a FAT32 (type 2) or FAT16 (type 1) copy;
// FAT12 copies are not recognised. `fatType` is left alone on false.
bool DetectFATStart(platform::Bytes sector, std::uint32_t sectorSize, std::int32_t* fatType,
                    FatMedia media = kFixedDiskMedia, bool dirtyToo = true);

// A loaded copy of the type (0/1/2), plausible or not; null for another type.
std::unique_ptr<IRealFATTable> MakeRealFATTable(IStorageDevice* device, std::int32_t fatType,
                                                std::uint64_t startSector, std::uint32_t fatSectors);
// A loaded copy of the type (0/1/2) that passes IsValid with `media`, or null.
// IsValid asks entry 0 for the media byte and judges the entries and chains
// of FAT16 and FAT32 copies (a copy of nothing but end marks fails).
std::unique_ptr<IRealFATTable> CreateRealFATTable(IStorageDevice* device, std::int32_t fatType,
                                                  std::uint64_t startSector, std::uint32_t fatSectors,
                                                  FatMedia media = kAnyFatMedia);
