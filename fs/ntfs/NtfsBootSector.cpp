/*
 * Recognises NTFS boot sectors and works out the volume's geometry from them. CNTFSDBR::Load
 * stores a sector only after IsValidNTFSBootSector accepts it, and the getters decode that stored
 * copy anew on each call. Until a Load succeeds the copy is all zeros: the numeric fields read as
 * 0, but GetFileRecordSize answers 1024.
 */
#include "fs/ntfs/NtfsBootSector.h"

#include "platform/os/ByteReader.h"

#include <algorithm>
#include <cstddef>

using ntfs::BootSectorLayout;

bool HasNTFSOemName(ntfs::Bytes sector) {
    static constexpr char kOem[] = "NTFS    ";
    platform::ByteReader r(sector);
    auto oem = r.Span(offsetof(BootSectorLayout, oemName), 8);
    if (!oem) return false;
    // Letters in either case; the deep scan asks this of every sector, so
    // no locale is consulted (the name is ASCII: no other byte matches).
    for (std::size_t i = 0; i < 8; ++i) {
        const std::uint8_t c = (*oem)[i];
        // Only a to z are folded, so 'n' (0x6E) becomes 'N' (0x4E), while the four padding spaces
        // must match exactly.
        if ((c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c) != static_cast<std::uint8_t>(kOem[i])) return false;
    }
    return true;
}

bool IsValidNTFSBootSector(ntfs::Bytes sector) {
    if (sector.size() < sizeof(BootSectorLayout)) return false;
    platform::ByteReader r(sector.first(sizeof(BootSectorLayout)));
    if (!HasNTFSOemName(sector)) return false;
    const std::uint16_t bps = r.U16Or(offsetof(BootSectorLayout, bytesPerSector));
    // Zero needs its own test because 0 % 512 is 0. Together with the cluster switch below, this
    // makes the cluster size of a loaded sector nonzero.
    if (bps == 0 || bps % 512 != 0) return false;
    if (r.U16Or(offsetof(BootSectorLayout, reservedSectors)) != 0) return false;
    switch (r.U8Or(offsetof(BootSectorLayout, sectorsPerCluster))) {
        case 1: case 2: case 4: case 8: case 16: case 32: case 64: case 128: break;
        default: return false;
    }
    // FAT count, root entries, 16-bit total and sectors per FAT are all zero on
    // NTFS; the media descriptor between them is not examined.
    for (std::size_t off : {16, 17, 18, 19, 20, 22, 23, 32, 33, 34, 35})
        if (r.U8Or(off) != 0) return false;
    return r.U8Or(510) == 0x55 && r.U8Or(511) == 0xAA;
}

bool CNTFSDBR::Load(ntfs::Bytes sector) {
    if (!IsValidNTFSBootSector(sector)) return false;
    // The test above has made sure that the buffer holds at least the 512 bytes copied here.
    std::copy_n(sector.begin(), m_sector.size(), m_sector.begin());
    return true;
}

namespace {
platform::ByteReader Reader(const std::array<std::uint8_t, 512>& s) { return platform::ByteReader(s.data(), s.size()); }
}  // namespace

std::int64_t CNTFSDBR::GetMftLcn() const { return Reader(m_sector).I64(offsetof(BootSectorLayout, mftLcn)).value_or(0); }
std::int64_t CNTFSDBR::GetMftMirrLcn() const { return Reader(m_sector).I64(offsetof(BootSectorLayout, mftMirrLcn)).value_or(0); }
std::uint8_t CNTFSDBR::GetSectorsPerCluster() const { return Reader(m_sector).U8Or(offsetof(BootSectorLayout, sectorsPerCluster)); }
std::uint16_t CNTFSDBR::GetBytesPerSector() const { return Reader(m_sector).U16Or(offsetof(BootSectorLayout, bytesPerSector)); }
std::int64_t CNTFSDBR::GetTotalSectors() const { return Reader(m_sector).I64(offsetof(BootSectorLayout, totalSectors)).value_or(0); }
std::int64_t CNTFSDBR::GetSerialNumber() const { return Reader(m_sector).I64(offsetof(BootSectorLayout, serialNumber)).value_or(0); }

std::array<char, 8> CNTFSDBR::GetOemName() const {
    std::array<char, 8> out{};
    Reader(m_sector).Copy(offsetof(BootSectorLayout, oemName), out.data(), out.size());
    return out;
}

std::int64_t CNTFSDBR::GetFileRecordSize() const {
    const int c = Reader(m_sector).I8(offsetof(BootSectorLayout, clustersPerRecord)).value_or(0);
    // The byte 0xF6 is -10 and gives 1 << 10 = 1024 bytes. The limit of 31 keeps a byte such as
    // -128 from shifting by more than the type's width, which is undefined.
    if (c < 0) return -c <= 31 ? (std::int64_t{1} << -c) : 0;
    if (c == 0) return 1024;
    // Two clusters of 8 sectors of 512 bytes make 8192 bytes.
    return std::int64_t{c} * GetBytesPerSector() * GetSectorsPerCluster();
}

// Goes through the cluster size in bytes: one 4096-byte sector per cluster is 8 device sectors of
// 512 bytes, but a 512-byte cluster on a device of 4096-byte sectors gives 0. Callers must check
// for 0 before dividing by the result.
std::uint32_t CNTFSDBR::GetDeviceSectorsPerCluster(std::uint32_t deviceSectorSize) const {
    const std::uint64_t clusterBytes = std::uint64_t{GetSectorsPerCluster()} * GetBytesPerSector();
    if (deviceSectorSize == 0 || clusterBytes % deviceSectorSize != 0) return 0;
    return static_cast<std::uint32_t>(clusterBytes / deviceSectorSize);
}

std::int64_t CNTFSDBR::GetTotalDeviceSectors(std::uint32_t deviceSectorSize) const {
    const std::int64_t total = GetTotalSectors();
    const std::uint32_t bps = GetBytesPerSector();
    if (deviceSectorSize == 0 || total < 0) return 0;
    // Equal sector sizes need no conversion, so a large total cannot fail on the multiplication
    // below.
    if (bps == deviceSectorSize) return total;
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(total, std::int64_t{bps}, &bytes)) return 0;
    // A volume of 1,000 sectors of 4096 bytes counts 8,000 sectors of 512. A remainder smaller
    // than one device sector is dropped.
    return bytes / deviceSectorSize;
}
