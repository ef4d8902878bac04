/*
 * Decides whether a sector is a FAT12, FAT16 or FAT32 boot sector and reads volume geometry from
 * it at offsets taken from FatBootSectorLayout. The constructor binds the bytes and runs
 * DetectType, which tries the three type tests in turn; each test starts with the shared rules and
 * adds its own limits. The resulting m_type then steers the getters: those for size and position
 * pick the field that fits the type, or give 0 when the sector is not FAT. The raw reserved count,
 * root entry count and media byte are read without asking the type.
 */
#include "fs/fat/CFATDBR.h"

#include "fs/fat/FatBootSectorLayout.h"

#include <cctype>
#include <cstddef>
#include <cstring>

namespace {
constexpr std::size_t kOffBytesPerSector = offsetof(FatBootSectorLayout, bytesPerSector);
constexpr std::size_t kOffSectorsPerCluster = offsetof(FatBootSectorLayout, sectorsPerCluster);
constexpr std::size_t kOffReserved = offsetof(FatBootSectorLayout, reservedSectors);
constexpr std::size_t kOffFats = offsetof(FatBootSectorLayout, numberOfFats);
constexpr std::size_t kOffRootEntries = offsetof(FatBootSectorLayout, rootEntryCount);
constexpr std::size_t kOffTotal16 = offsetof(FatBootSectorLayout, totalSectors16);
constexpr std::size_t kOffMedia = offsetof(FatBootSectorLayout, media);
constexpr std::size_t kOffFatSize16 = offsetof(FatBootSectorLayout, sectorsPerFat16);
constexpr std::size_t kOffTotal32 = offsetof(FatBootSectorLayout, totalSectors32);
constexpr std::size_t kOffFatSize32 = offsetof(FatBootSectorLayout, sectorsPerFat32);
constexpr std::size_t kOffRootCluster = offsetof(FatBootSectorLayout, rootCluster);
constexpr std::size_t kOffType16 = offsetof(FatBootSectorLayout, fat16TypeText);
constexpr std::size_t kOffType32 = offsetof(FatBootSectorLayout, fat32TypeText);
constexpr std::size_t kOffSignature = offsetof(FatBootSectorLayout, signature);
}  // namespace

bool IsValidSectorsPerCluster(std::uint32_t v) {
    // The mask test finds powers of two: 8 & 7 is 0, while 6 & 5 is 4 and fails. Zero would pass
    // the mask, so the lower bound has to exclude it.
    return v >= 1 && v <= 128 && (v & (v - 1)) == 0;
}

bool HasBootSignature(platform::Bytes sector) {
    platform::ByteReader r(sector);
    return r.U8Or(0) != 0 && r.U8Or(kOffSignature) == 0x55 && r.U8Or(kOffSignature + 1) == 0xAA;
}

CFATDBR::CFATDBR(platform::Bytes sector, std::uint32_t sectorSize)
    : m_sector(sector), m_sectorSize(sectorSize) {
    DetectType();
}

void CFATDBR::DetectType() {
    // The first match wins. FAT16 and FAT12 compare the same text field and exclude each other,
    // but FAT32 keeps its text elsewhere, so a sector that satisfied both layouts would be typed
    // FAT16.
    if (IsFAT16BootSector()) m_type = kFat16;
    else if (IsFAT32BootSector()) m_type = kFat32;
    else if (IsFAT12BootSector()) m_type = kFat12;
    else m_type = kNotFat;
}

// The rules the three types share: type text (any case), two FATs, a valid
// cluster size and a bytes-per-sector field equal to the device's sector size.
// The 8-byte type text is "FATxx" padded with spaces, or with NULs as some
// cameras and players write it.
bool CFATDBR::CommonRulesHold(std::size_t typeTextOffset, const char* typeText) const {
    // The type tests call this function first and rely on both conditions: the whole layout lies
    // inside the buffer, and RootEntriesFit can take a remainder by m_sectorSize without dividing
    // by zero.
    if (m_sector.size() < sizeof(FatBootSectorLayout) || m_sectorSize == 0) return false;
    constexpr std::size_t kTextBytes = 8;
    const std::size_t nameLength = std::strlen(typeText);
    for (std::size_t i = 0; i < kTextBytes; ++i) {
        const int c = m_sector.U8Or(typeTextOffset + i);
        // For "FAT16", bytes 0 to 4 must match the letters and bytes 5 to 7 must be padding, so a
        // longer text with the same beginning is refused.
        const bool fits = i < nameLength ? std::toupper(c) == static_cast<unsigned char>(typeText[i])
                                         : c == ' ' || c == 0;
        if (!fits) return false;
    }
    if (m_sector.U8Or(kOffFats) != 2) return false;
    if (!IsValidSectorsPerCluster(m_sector.U8Or(kOffSectorsPerCluster))) return false;
    return m_sector.U16Or(kOffBytesPerSector) == m_sectorSize;
}

bool CFATDBR::RootEntriesFit(std::uint32_t minEntries, std::uint32_t maxEntries) const {
    std::uint32_t entries = m_sector.U16Or(kOffRootEntries);
    // An entry takes 32 bytes and the table must fill whole sectors: with 512-byte sectors, 112
    // entries are 3584 bytes or 7 sectors, while 100 entries are 3200 bytes and fail. The 16-bit
    // count keeps the product well within 32 bits.
    return entries >= minEntries && entries <= maxEntries && (entries * 32u) % m_sectorSize == 0;
}

static bool SignatureAt510(const platform::ByteReader& r) {
    // Unlike HasBootSignature, this puts no condition on the first byte of the sector.
    return r.U8Or(kOffSignature) == 0x55 && r.U8Or(kOffSignature + 1) == 0xAA;
}

bool CFATDBR::IsFAT16BootSector() const {
    return CommonRulesHold(kOffType16, "FAT16") && RootEntriesFit(224, 0xFFFF) &&
           m_sector.U16Or(kOffFatSize16) >= 1 && SignatureAt510(m_sector);
}

bool CFATDBR::IsFAT32BootSector() const {
    // The root of FAT32 is a cluster chain, so the root entry count is not tested here.
    return CommonRulesHold(kOffType32, "FAT32") && m_sector.U32Or(kOffFatSize32) >= 1 &&
           SignatureAt510(m_sector);
}

// Floppy formats keep small root directories (112 entries on 720 KB and
// 360 KB disks, 64 on the single-sided ones): any whole number of sectors of
// entries will do.
bool CFATDBR::IsFAT12BootSector() const {
    if (!CommonRulesHold(kOffType16, "FAT12") || !RootEntriesFit(1, 2048)) return false;
    std::uint32_t fatSize = m_sector.U16Or(kOffFatSize16);
    return fatSize >= 1 && fatSize <= 200 && SignatureAt510(m_sector);
}

std::uint32_t CFATDBR::GetSectorsPerCluster() const {
    return IsFAT() ? m_sector.U8Or(kOffSectorsPerCluster) : 0;
}

std::uint32_t CFATDBR::GetReservedSectorCount() const {
    return IsFAT() ? m_sector.U16Or(kOffReserved) : 0;
}

// Answers even for a sector that was not recognised as FAT.
std::uint32_t CFATDBR::GetRawReservedSectors() const { return m_sector.U16Or(kOffReserved); }

std::uint32_t CFATDBR::GetNumberOfFATs() const { return IsFAT() ? m_sector.U8Or(kOffFats) : 0; }

std::uint32_t CFATDBR::GetRootEntryCount() const { return m_sector.U16Or(kOffRootEntries); }

std::uint32_t CFATDBR::GetTotalSectors() const {
    switch (m_type) {
    case kFat12:  // a FAT12 volume of 32 MiB or more keeps its count in the 32-bit field too
    case kFat16: {
        // A zero in the 16-bit field means that the count did not fit there and stands in the
        // 32-bit field.
        std::uint32_t small = m_sector.U16Or(kOffTotal16);
        return small != 0 ? small : m_sector.U32Or(kOffTotal32);
    }
    case kFat32: return m_sector.U32Or(kOffTotal32);
    default: return 0;
    }
}

std::uint32_t CFATDBR::GetSectorsPerFAT() const {
    switch (m_type) {
    case kFat12:
    case kFat16: return m_sector.U16Or(kOffFatSize16);
    case kFat32: return m_sector.U32Or(kOffFatSize32);
    default: return 0;
    }
}

std::uint8_t CFATDBR::GetMedia() const { return m_sector.U8Or(kOffMedia); }

std::uint32_t CFATDBR::GetRootCluster() const {
    // The other types have a fixed root area and no root cluster, hence 0.
    return m_type == kFat32 ? m_sector.U32Or(kOffRootCluster) : 0;
}
