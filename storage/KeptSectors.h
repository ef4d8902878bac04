// Sectors a deep scan read, kept in memory so that what is built after the
// scan reads them even when the disk no longer gives them: it stopped
// answering, or its sectors there went bad since. A stop or a dead disk ends
// the reading, never what the scan found. Each file system's search decides
// which sectors are worth keeping (folder sectors, file records).
//
// Bounded: past kMaxBytes nothing more is kept, and what was not kept is read
// from the disk alone, as without it. A sector of zeros is kept without its
// bytes.
//
// KeptSectorsDevice reads through the device it wraps and fills from the
// kept sectors what that read left unread or refused, whichever read call is
// made (each reads through the wrapped device's marked read, which says what
// it answered with zeros); what is neither read nor kept stays unread. It
// keeps no device of its own (borrowed).
#pragma once

#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class KeptSectors {
public:
    // What the sectors, with what it costs to keep each, may take.
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
    // A sector's entry in the map, beside its bytes.
    static constexpr std::size_t kCostPerSector = 80;

    // Keeps the sector's bytes (one already kept stays as it is); false when
    // the bound stopped it.
    bool Keep(std::int64_t sector, platform::Bytes bytes);
    // Whether every sector of [first, first + count) is kept.
    bool Holds(std::int64_t first, std::int64_t count) const;
    // Copies the kept sector into `out` (sectorSize bytes); false when it is not kept.
    bool CopyTo(std::int64_t sector, std::uint8_t* out, std::size_t sectorSize) const;
    bool Empty() const { return m_sectors.empty(); }
    // Whether the bound stopped keeping some sector.
    bool Overflowed() const { return m_overflowed; }
    void Clear();

private:
    std::map<std::int64_t, std::vector<std::uint8_t>> m_sectors;  // empty: a sector of zeros
    std::size_t m_bytes = 0;
    bool m_overflowed = false;
};

class KeptSectorsDevice final : public IStorageDevice {
public:
    KeptSectorsDevice(IStorageDevice* device, const KeptSectors& kept) : m_device(device), m_kept(kept) {}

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
    // The wrapped device's marked read with the kept sectors filled in;
    // `unread` gets what is neither. A request refused whole is answered
    // from the kept sectors: whole for a plain read, else what of it they
    // hold (the rest listed unread).
    int ReadFilled(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                   StepOverUse use, bool partOfARefusal);

    IStorageDevice* m_device;
    const KeptSectors& m_kept;
};
