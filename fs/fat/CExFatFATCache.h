// Reads the exFAT allocation table through up to nine 1 MiB chunks, so that
// following chains over a large FAT neither reads it whole nor sector by sector.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

class IStorageDevice;

class CExFatFATCache {
public:
    static constexpr std::uint32_t kChunkBytes = 0x100000;
    static constexpr std::size_t kMaxChunks = 9;
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

    // Keeps the geometry and reads the first chunk. Does nothing without a
    // device, with an empty FAT, a FAT reaching past the device, or a sector
    // size of 0 or above 1 MiB.
    void Open(IStorageDevice* device, std::uint64_t fatStartSector, std::uint32_t fatLength, std::uint32_t clusterCount);
    // The FAT entry of the cluster, or kNoEntry when nothing is held, the
    // entry lies past the FAT or its chunk cannot be read.
    std::uint32_t GetEntry(std::uint32_t cluster);
    bool IsLoaded() const { return !m_chunks.empty(); }
    void Clear();

    std::size_t GetChunkCount() const { return m_chunks.size(); }
    bool HoldsChunkAt(std::uint64_t firstSector) const { return m_chunks.count(firstSector) != 0; }

private:
    IStorageDevice* m_device = nullptr;
    std::uint64_t m_fatStart = 0;
    std::uint32_t m_fatLength = 0;
    std::uint32_t m_sectorsPerChunk = 0;
    std::uint32_t m_sectorSize = 0;
    // 1 MiB buffers by first sector. Left uninitialised: only the sectors a
    // read filled are ever looked at (entries are bounded by the FAT length).
    std::map<std::uint64_t, std::unique_ptr<std::uint8_t[]>> m_chunks;
};
