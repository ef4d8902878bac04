// The directory sectors a FAT deep scan read, kept in memory so that the
// folder walks after the scan read them even when the disk no longer gives
// them: it stopped answering, or its sectors there went bad since. A stop or
// a dead disk ends the reading, never what the scan found.
//
// Kept: each sector the scan took for directory entries, and the sectors
// opening with a zero byte that follow one (the rest of its cluster, up to
// the largest cluster), the wholly zero ones without their bytes. Bounded:
// past kMaxBytes nothing more is kept, and those folders are read from the
// disk alone, as before.
//
// KeptSectorsDevice reads through the device it wraps and fills from the
// kept sectors what that read left unread or refused; what is neither read
// nor kept stays unread. It keeps no device of its own (borrowed).
#pragma once

#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class FatKeptSectors {
public:
    // What the sectors, with what it costs to keep each, may take.
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
    // A sector's entry in the map, beside its bytes.
    static constexpr std::size_t kCostPerSector = 80;
    // The most sectors of a cluster after its first directory sector.
    static constexpr int kMaxFollowing = 127;

    // A directory sector: the zero-opening sectors that follow it are kept too.
    void KeepDirectorySector(std::int64_t sector, platform::Bytes bytes);
    // A sector that opens with a zero byte: kept when it follows a directory
    // sector or another such sector within a cluster's reach.
    void KeepIfFollowing(std::int64_t sector, platform::Bytes bytes);
    // Another sector: the run of a directory's sectors ends.
    void EndRun() { m_following = 0; }
    // Copies the kept sector into `out` (sectorSize bytes); false when it is not kept.
    bool CopyTo(std::int64_t sector, std::uint8_t* out, std::size_t sectorSize) const;
    bool Empty() const { return m_sectors.empty(); }
    // Whether the bound stopped keeping some sector.
    bool Overflowed() const { return m_overflowed; }
    void Clear();

private:
    bool Keep(std::int64_t sector, platform::Bytes bytes, bool zeros);

    std::map<std::int64_t, std::vector<std::uint8_t>> m_sectors;  // empty: a sector of zeros
    std::size_t m_bytes = 0;
    int m_following = 0;
    bool m_overflowed = false;
};

class KeptSectorsDevice final : public IStorageDevice {
public:
    KeptSectorsDevice(IStorageDevice* device, const FatKeptSectors& kept) : m_device(device), m_kept(kept) {}

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                          StepOverUse use = StepOverUse::kPass) override;
    std::int64_t GetSectorCount() override { return m_device ? m_device->GetSectorCount() : 0; }
    std::int64_t GetReadableSectorCount() override { return m_device ? m_device->GetReadableSectorCount() : 0; }
    std::uint32_t GetSectorSize() override { return m_device ? m_device->GetSectorSize() : 512; }
    int Open() override { return m_device ? 1 : 0; }
    int Close() override { return m_device ? 1 : 0; }
    // Its damage map and known unread sectors are those of the device it wraps.
    IStorageDevice* GetInnerDevice() override { return m_device; }

private:
    // After a whole read failed: the request from the kept sectors, 1 when
    // every sector of it is kept.
    int AllKept(void* buffer, std::int64_t firstSector, std::int64_t count) const;

    IStorageDevice* m_device;
    const FatKeptSectors& m_kept;
};
