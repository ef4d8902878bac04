#include "storage/CDiskDevice.h"

#include "platform/os/SysError.h"
#include "storage/BadSectorSwitch.h"
#include "storage/DiskSizeQuery.h"
#include "storage/DynamicDiskTest.h"
#include "storage/IDiskProvider.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr int kReadTries = 3;
constexpr int kMaxReopens = 3;
}  // namespace

CDiskDevice::CDiskDevice(int diskIndex, IDiskProvider* provider)
    : m_provider(provider ? provider : &SystemDiskProvider()), m_index(diskIndex) {
    Open();
}

CDiskDevice::~CDiskDevice() { Close(); }

int CDiskDevice::Open() {
    CCriticalSectionGuard guard(&m_readLock);
    if (m_index < 0 || m_index > kHighestDiskIndex) {
        m_openError.store(ENODEV);
        return 0;
    }
    m_handle.reset();
    int error = 0;
    m_handle = m_provider->OpenDisk(m_index, &error);
    m_openError.store(m_handle ? 0 : error);
    if (!m_handle) return 0;
    const std::uint32_t sectorSize = GetSectorSize();
    const std::int64_t sectorCount = GetSectorCount();
    m_dynamic.store(IsDynamicDisk(*this, sectorCount, sectorSize));
    return 1;
}

int CDiskDevice::Close() {
    CCriticalSectionGuard guard(&m_readLock);
    m_handle.reset();
    return 1;
}

int CDiskDevice::IsOpen() {
    CCriticalSectionGuard guard(&m_readLock);
    return m_handle ? 1 : 0;
}

int CDiskDevice::GetDiskNumber() const { return (m_index >= 0 && m_index <= 20) ? m_index : -1; }

std::uint32_t CDiskDevice::GetSectorSize() {
    if (const auto cached = m_cachedSectorSize.load(); cached > 0) return static_cast<std::uint32_t>(cached);
    CCriticalSectionGuard guard(&m_readLock);
    const std::uint32_t size = QueryDiskGeometrySectorSize(m_handle.get());
    m_cachedSectorSize.store(static_cast<std::int32_t>(size));
    return size;
}

std::int64_t CDiskDevice::GetSectorCount() {
    if (const auto cached = m_sectorCount.load(); cached > 0) return cached;
    CCriticalSectionGuard guard(&m_readLock);
    const DiskSize size = QueryDiskSize(m_handle.get());
    if (size.sectorSize == 0) return 0;
    m_cachedSectorSize.store(static_cast<std::int32_t>(size.sectorSize));
    m_badRanges.SetSectorSize(size.sectorSize);
    m_sectorCount.store(size.sectorCount);
    return size.sectorCount;
}

int CDiskDevice::GetGeometry(platform::DiskGeometry* out) {
    CCriticalSectionGuard guard(&m_readLock);
    if (!m_handle || !out) return 0;
    const auto g = m_handle->Geometry();
    // A removed disk may still answer on its old descriptor, but with no length.
    const auto length = m_handle->LengthBytes();
    if (!g || !length || *length == 0) return 0;
    *out = *g;
    return 1;
}

std::optional<std::uint64_t> CDiskDevice::GetLengthBytes() {
    CCriticalSectionGuard guard(&m_readLock);
    if (!m_handle) return std::nullopt;
    return m_handle->LengthBytes();
}

int CDiskDevice::GetDriveLayout(std::vector<platform::BlockPartitionSlice>* out) {
    if (!out || !IsOpen()) return 0;
    auto slices = m_provider->DiskLayout(m_index);
    if (!slices) return 0;
    *out = std::move(*slices);
    return 1;
}

int CDiskDevice::QueryDeviceDescriptor(DiskDescriptorInfo* out) {
    if (!out) return 0;
    *out = DiskDescriptorInfo{};
    if (m_index < 0 || m_index > kHighestDiskIndex) return 0;
    const auto descriptor = m_provider->DescribeDisk(m_index);
    if (!descriptor) return 0;
    FillDiskDescriptorInfo(*descriptor, *out);
    return 1;
}

bool CDiskDevice::IsInBadRange(std::int64_t first, std::int64_t end) { return m_badRanges.FindOverlap(first, end); }

int CDiskDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Read(buffer, firstSector, count, storage::GetZeroFillBadSectors());
}

int CDiskDevice::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Read(buffer, firstSector, count, false);
}

int CDiskDevice::Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool zeroFillBadSectors) {
    CCriticalSectionGuard guard(&m_readLock);
    const std::int64_t sectorSize = m_badRanges.GetSectorSize();
    if (count < 0 || count >= (std::int64_t{1} << 32) / sectorSize) return 0;  // no I/O for an impossible size
    if (!buffer && count > 0) return 0;
    const auto bytes = static_cast<std::size_t>(count * sectorSize);

    if (!m_bounceTried) {
        m_bounceTried = true;
        m_bounce.Allocate(kBounceBufferBytes);  // without it, reads go straight to the caller
    }
    const bool viaBounce = m_bounce && bytes <= kBounceBufferBytes;
    auto* target = viaBounce ? m_bounce.data() : static_cast<unsigned char*>(buffer);

    RawResult result;
    if (m_reopening) {
        result = ReadRaw(target, firstSector, count, zeroFillBadSectors);
    } else {
        for (int attempt = 0; attempt < kReadTries; ++attempt) {
            result = ReadRaw(target, firstSector, count, zeroFillBadSectors);
            if (platform::FromErrno(result.error) == platform::SysError::NotReady && m_reopenCounter < kMaxReopens) {
                ++m_reopenCounter;
                m_handle.reset();
                m_reopening = true;
                Open();
                m_reopening = false;
                continue;
            }
            m_reopenCounter = 0;
            break;
        }
    }
    if (viaBounce && result.wroteTarget && bytes > 0) std::memcpy(buffer, target, bytes);
    return result.ok;
}

CDiskDevice::RawResult CDiskDevice::ReadRaw(unsigned char* target, std::int64_t first, std::int64_t count,
                                            bool zeroFillBadSectors) {
    RawResult r;
    const std::int64_t sectorSize = m_badRanges.GetSectorSize();
    if (count < 0 || count >= (std::int64_t{1} << 32) / sectorSize) return r;
    if (!m_handle) {
        if (count > 0) {
            std::memset(target, 0, static_cast<std::size_t>(count * sectorSize));
            r.wroteTarget = true;
        }
        return r;
    }
    // Sectors outside the device were never read, so they are not bad: such a
    // read is refused, or clipped at the end with the rest zero-filled.
    if (first < 0) return r;
    if (count == 0) {
        r.ok = 1;
        return r;
    }
    std::int64_t inside = count;
    if (const std::int64_t total = m_sectorCount.load(); total > 0) {
        if (first >= total) return r;
        inside = std::min(count, total - first);
    }
    if (inside < count) {
        std::memset(target + inside * sectorSize, 0, static_cast<std::size_t>((count - inside) * sectorSize));
        r.wroteTarget = true;
    }
    const auto insideBytes = static_cast<std::size_t>(inside * sectorSize);
    if (zeroFillBadSectors && IsInBadRange(first, first + inside)) {
        std::memset(target, 0, insideBytes);
        r.ok = 1;
        r.wroteTarget = true;
        return r;
    }
    const platform::BlockReadResult read =
        m_handle->ReadAt(static_cast<std::uint64_t>(first * sectorSize), target, insideBytes);
    r.wroteTarget = true;
    r.error = read.error;
    const auto sectorsRead = static_cast<std::int64_t>((read.bytes + sectorSize - 1) / sectorSize);
    if (read.error == 0 && sectorsRead == inside) {
        // A last sector delivered only in part (a medium that ends inside it)
        // is completed with zeros, not with what the buffer held before.
        if (read.bytes < insideBytes) std::memset(target + read.bytes, 0, insideBytes - read.bytes);
        r.ok = 1;
        return r;
    }
    if (!zeroFillBadSectors) return r;
    std::memset(target, 0, insideBytes);
    ProbeBadRange(first, kProbeBlockSectors, kProbeMinMultiplier, kProbeStartMultiplier);
    r.ok = 1;
    return r;
}

void CDiskDevice::ProbeBadRange(std::int64_t first, std::int64_t blockSectors, int minMultiplier,
                                int startMultiplier) {
    if (!m_handle) return;
    if (blockSectors == 0) blockSectors = 1;
    const std::int64_t sectorSize = m_badRanges.GetSectorSize();
    const auto blockBytes = static_cast<std::size_t>(blockSectors * sectorSize);
    AlignedBuffer block(blockBytes);
    if (!block) return;
    int n = startMultiplier;
    while (n > minMultiplier) {
        const auto offset = static_cast<std::uint64_t>((first + n * blockSectors) * sectorSize);
        const platform::BlockReadResult read = m_handle->ReadAt(offset, block.data(), blockBytes);
        if (read.error != 0 || read.bytes != blockBytes) break;  // the damage reaches this far
        n /= 2;
        if (n < minMultiplier) {
            n = minMultiplier;
            break;
        }
    }
    m_badRanges.Add(BadSectorRange{first, first + n * blockSectors});
}
