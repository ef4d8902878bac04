// One FAT copy of a FAT12/16/32 volume loaded whole into memory, with lookups
// mapped to one 32-bit convention: 0 free, 0x0FFFFFF7 bad, 0x0FFFFFF8 end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class IStorageDevice;

constexpr std::uint32_t kFatEntryBad = 0x0FFFFFF7;
constexpr std::uint32_t kFatEntryEnd = 0x0FFFFFF8;

// The media byte entry 0 of a FAT copy must repeat: the boot sector's, or,
// where none is known, any byte a FAT volume may carry (F0, F8..FF).
using FatMedia = std::optional<std::uint8_t>;
inline constexpr FatMedia kAnyFatMedia = std::nullopt;
// The media byte of a fixed disk, the one a FAT copy is recognised by where
// no boot sector places it.
inline constexpr FatMedia kFixedDiskMedia = std::uint8_t{0xF8};

// F0 or F8..FF.
constexpr bool IsFatMediaByte(std::uint8_t media) { return media == 0xF0 || media >= 0xF8; }
// What a boot sector's media byte asks of the copies: itself, or any media
// byte when it is none a FAT volume may carry.
constexpr FatMedia MediaOfBootSector(std::uint8_t bootMedia) {
    return IsFatMediaByte(bootMedia) ? FatMedia(bootMedia) : kAnyFatMedia;
}
// `byte` is the media byte `media` asks for.
constexpr bool MediaFits(std::uint8_t byte, FatMedia media) { return media ? byte == *media : IsFatMediaByte(byte); }

class IRealFATTable {
public:
    virtual ~IRealFATTable() = default;
    IRealFATTable(const IRealFATTable&) = delete;
    IRealFATTable& operator=(const IRealFATTable&) = delete;

    virtual std::uint32_t GetEntry(std::uint32_t cluster) const = 0;
    // Loaded, starting with the media byte asked for (ExpectMedia) and, for
    // FAT16 and FAT32, with plausible entries and chains.
    virtual bool IsValid() const = 0;

    // The media byte IsValid asks entry 0 to carry; any by default.
    void ExpectMedia(FatMedia media) { m_media = media; }
    FatMedia ExpectedMedia() const { return m_media; }

    // Reads the copy's sectors at start + sectorOffset into the table with
    // the device's marked read (the disk's map: a damaged area costs a few
    // failing reads, and a stop leaves the rest unread): a sector that does
    // not read, or that the disk stepped over, stays zero and is remembered
    // as unread. 1 when every sector read; 0 otherwise, or without table or
    // device.
    int Load(std::uint64_t sectorOffset);

    // Sectors of the copy that did not read.
    std::size_t UnreadSectorCount() const { return m_unread.size(); }
    // The bytes of `cluster`'s entry lie in a sector that did not read.
    bool IsEntryUnread(std::uint32_t cluster) const;
    // Fills the sectors of this copy that did not read from the same sectors
    // of `other` (a copy of the same length) where they read there.
    void TakeUnreadSectorsFrom(const IRealFATTable& other);

    bool IsLoaded() const { return !m_table.empty(); }
    std::uint32_t GetEntryCount() const { return m_entryCount; }
    std::uint64_t GetStartSector() const { return m_startSector; }
    std::uint32_t GetSectorSize() const { return m_sectorSize; }

protected:
    // `minSectors`/`maxSectors` bound the copy's length before anything is
    // allocated; outside them the copy stays empty (and invalid).
    IRealFATTable(IStorageDevice* device, std::uint64_t startSector, std::uint32_t fatSectors,
                  std::uint32_t entryDivisor, std::uint32_t minSectors512, std::uint32_t maxSectors512,
                  bool scaleBySectorSize);

    const std::vector<std::uint8_t>& Table() const { return m_table; }
    // Where the bytes of `cluster`'s entry lie in the table.
    virtual std::size_t EntryOffset(std::uint32_t cluster) const = 0;
    virtual std::size_t EntryWidth() const = 0;

private:
    IStorageDevice* m_device;
    std::uint64_t m_startSector;
    std::uint32_t m_fatSectors;
    std::uint32_t m_entryCount = 0;
    std::vector<std::uint8_t> m_table;
    std::uint32_t m_sectorSize = 512;
    // Sectors of the copy (from its start) that did not read, in order.
    std::vector<std::uint32_t> m_unread;
    FatMedia m_media = kAnyFatMedia;
};
