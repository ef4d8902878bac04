/*
 * Answers FAT lookups from chunks kept in a map by their first device sector, reading a chunk when
 * an entry in it is first needed. Open stores the geometry and loads the first chunk; while no
 * chunk is held, GetEntry gives kNoEntry. After Clear, Open is needed again.
 */
#include "fs/fat/CExFatFATCache.h"

#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

#include <algorithm>

void CExFatFATCache::Open(IStorageDevice* device, std::uint64_t fatStartSector, std::uint32_t fatLength,
                          std::uint32_t) {
    if (!device || fatLength == 0) return;
    const std::int64_t deviceSectors = device->GetSectorCount();
    if (deviceSectors < 0 || fatStartSector + fatLength >= static_cast<std::uint64_t>(deviceSectors)) return;
    const std::uint32_t sectorSize = device->GetSectorSize();
    // Size 0 would divide by zero below, and a sector larger than a chunk would make
    // m_sectorsPerChunk 0.
    if (sectorSize == 0 || sectorSize > kChunkBytes) return;

    m_device = device;
    m_fatStart = fatStartSector;
    m_fatLength = fatLength;
    m_sectorSize = sectorSize;
    m_sectorsPerChunk = kChunkBytes / sectorSize;

    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kChunkBytes]);
    const std::uint32_t first = std::min(m_sectorsPerChunk, fatLength);
    // If this read fails on an empty cache, IsLoaded stays false and lookups give kNoEntry.
    if (device->ReadSectorsStrict(buffer.get(), static_cast<std::int64_t>(fatStartSector), first) == 1)
        m_chunks.emplace(fatStartSector, std::move(buffer));
}

std::uint32_t CExFatFATCache::GetEntry(std::uint32_t cluster) {
    if (m_chunks.empty() || m_sectorsPerChunk == 0) return kNoEntry;
    const std::uint64_t byte = std::uint64_t{cluster} * 4;
    // Entries past the FAT would be read from whatever follows it on disk.
    if (byte + 4 > std::uint64_t{m_fatLength} * m_sectorSize) return kNoEntry;
    // With 512-byte sectors a chunk has 2048 sectors. Cluster 300000 is at byte 1200000, in FAT
    // sector 2343, so in chunk 1 at offset 1200000 - 1048576 = 151424.
    const std::uint64_t chunkIndex = byte / m_sectorSize / m_sectorsPerChunk;
    const std::uint64_t chunkFirst = m_fatStart + chunkIndex * m_sectorsPerChunk;
    const std::size_t offset = static_cast<std::size_t>(byte - chunkIndex * m_sectorsPerChunk * m_sectorSize);

    auto it = m_chunks.find(chunkFirst);
    if (it == m_chunks.end()) {
        std::unique_ptr<std::uint8_t[]> buffer;
        if (m_chunks.size() < kMaxChunks) {
            buffer.reset(new std::uint8_t[kChunkBytes]);
        } else {  // evict the chunk with the lowest first sector
            buffer = std::move(m_chunks.begin()->second);
            m_chunks.erase(m_chunks.begin());
        }
        // The last chunk reads only what is left of the FAT, so a FAT that
        // ends near the end of the device stays readable.
        const std::uint64_t left = m_fatLength - chunkIndex * m_sectorsPerChunk;
        const std::int64_t count = static_cast<std::int64_t>(std::min<std::uint64_t>(m_sectorsPerChunk, left));
        // The buffer joins the map only after a good read, so a failed one leaves no unfilled
        // chunk to be found later.
        if (m_device->ReadSectorsStrict(buffer.get(), static_cast<std::int64_t>(chunkFirst), count) != 1)
            return kNoEntry;
        it = m_chunks.emplace(chunkFirst, std::move(buffer)).first;
    }
    return platform::le32(platform::Bytes(it->second.get(), kChunkBytes), offset).value_or(kNoEntry);
}

void CExFatFATCache::Clear() {
    m_chunks.clear();
    m_device = nullptr;
    m_fatStart = 0;
    m_fatLength = 0;
    m_sectorsPerChunk = 0;
    m_sectorSize = 0;
}
