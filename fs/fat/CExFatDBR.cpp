/*
 * Reads boot sector fields at the offsets of the layout struct and decides whether a sector can be
 * an exFAT boot sector. IsValid goes from size, signature, name and zero area to the shifts and
 * then to the placement of FAT and cluster heap, later steps relying on earlier ones. The getters
 * check nothing about the volume, so geometry should be taken from them only after IsValid has
 * returned true.
 */
#include "fs/fat/CExFatDBR.h"

#include "fs/fat/ExFatBootSectorLayout.h"

#include <algorithm>
#include <cstring>

namespace {
using L = ExFatBootSectorLayout;
constexpr std::size_t kOffName = offsetof(L, fileSystemName);
constexpr std::size_t kOffZero = offsetof(L, mustBeZero);
constexpr std::size_t kOffVolumeLength = offsetof(L, volumeLength);
constexpr std::size_t kOffFatOffset = offsetof(L, fatOffset);
constexpr std::size_t kOffFatLength = offsetof(L, fatLength);
constexpr std::size_t kOffHeap = offsetof(L, clusterHeapOffset);
constexpr std::size_t kOffClusterCount = offsetof(L, clusterCount);
constexpr std::size_t kOffRoot = offsetof(L, firstClusterOfRootDirectory);
constexpr std::size_t kOffSectorShift = offsetof(L, bytesPerSectorShift);
constexpr std::size_t kOffClusterShift = offsetof(L, sectorsPerClusterShift);
constexpr std::size_t kOffFats = offsetof(L, numberOfFats);
constexpr std::size_t kOffSignature = offsetof(L, bootSignature);

// Shifting a 32-bit value by 32 or more is undefined in C++, hence the test: 9 gives 512, 200
// gives 0.
std::uint32_t Pow2(std::uint8_t shift) { return shift < 32 ? (std::uint32_t{1} << shift) : 0; }
}  // namespace

bool CExFatDBR::IsValid(std::uint32_t deviceSectorSize) const {
    const auto& s = m_sector;
    if (s.size() < sizeof(L)) return false;
    if (s.U8Or(kOffSignature) != 0x55 || s.U8Or(kOffSignature + 1) != 0xAA) return false;
    auto name = s.Span(kOffName, 8);
    if (!name || std::memcmp(name->data(), "EXFAT   ", 8) != 0) return false;
    auto zero = s.Span(kOffZero, sizeof(L::mustBeZero));
    if (!zero || !std::all_of(zero->begin(), zero->end(), [](std::uint8_t b) { return b == 0; })) return false;

    const std::uint32_t sectorShift = GetBytesPerSectorShift();
    const std::uint32_t clusterShift = GetSectorsPerClusterShift();
    // The range is tested first, which keeps the shift of 1u defined; 9 to 12 stands for 512 to
    // 4096 bytes.
    if (sectorShift < 9 || sectorShift > 12 || (1u << sectorShift) != deviceSectorSize) return false;
    // Limits a cluster to 2^25 bytes, or 32 MiB: with 512-byte sectors (shift 9) a cluster shift
    // of 16 passes and 17 fails.
    if (sectorShift + clusterShift > 25) return false;
    const std::uint32_t fats = GetNumberOfFats();
    if (fats != 1 && fats != 2) return false;

    // Held in 64 bits, so the sum of two large 32-bit fields cannot wrap and slip under a limit.
    const std::uint64_t fatOffset = GetFatOffset(), fatLength = GetFatLength(), heap = GetClusterHeapOffset(),
                        volume = GetVolumeLength(), clusters = GetClusterCount();
    // Refusing zero clusters also keeps clusters - 1 from wrapping in the last test. Data clusters
    // are numbered from 2, so a lower root is no cluster.
    if (!fatLength || !heap || !fatOffset || !volume || !clusters || GetRootDirectoryCluster() < 2) return false;
    if (fatOffset > volume || heap > volume) return false;
    if (fatOffset + fatLength > heap) return false;
    // clusterShift <= 16 here, so the shifted count stays far below 2^64.
    return ((clusters - 1) << clusterShift) + heap <= volume;
}

std::uint8_t CExFatDBR::GetBytesPerSectorShift() const { return m_sector.U8Or(kOffSectorShift); }
std::uint8_t CExFatDBR::GetSectorsPerClusterShift() const { return m_sector.U8Or(kOffClusterShift); }
std::uint32_t CExFatDBR::GetBytesPerSector() const { return Pow2(GetBytesPerSectorShift()); }
std::uint32_t CExFatDBR::GetSectorsPerCluster() const { return Pow2(GetSectorsPerClusterShift()); }
std::uint64_t CExFatDBR::GetFatOffset() const { return m_sector.U32Or(kOffFatOffset); }
std::uint32_t CExFatDBR::GetFatLength() const { return m_sector.U32Or(kOffFatLength); }
std::uint32_t CExFatDBR::GetNumberOfFats() const { return m_sector.U8Or(kOffFats); }
std::uint64_t CExFatDBR::GetVolumeLength() const { return m_sector.U64Or(kOffVolumeLength); }
std::uint64_t CExFatDBR::GetClusterHeapOffset() const { return m_sector.U32Or(kOffHeap); }
std::uint32_t CExFatDBR::GetClusterCount() const { return m_sector.U32Or(kOffClusterCount); }
std::uint32_t CExFatDBR::GetRootDirectoryCluster() const { return m_sector.U32Or(kOffRoot); }
