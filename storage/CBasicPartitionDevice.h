// A window of sectors of a parent device: one partition or logical volume.
#pragma once

#include "storage/IStorageDevice.h"

#include <cstdint>

class CBasicPartitionDevice : public IStorageDevice {
public:
    // `parent` is not owned and must outlive the partition.
    CBasicPartitionDevice(IStorageDevice* parent, std::int64_t firstSector, std::int64_t sectorCount);

    // 0 for a read that does not start inside the partition; a read that runs
    // past its end gets the parent's answer for the part inside and zeros after.
    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    // As ReadSectors with the parent's strict read; a read that runs past
    // the partition's end fails.
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    // The parent's marked read, its spans in the partition's sectors; a
    // read that runs past the partition's end fails.
    int ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                          StepOverUse use = StepOverUse::kPass) override;
    std::int64_t GetSectorCount() override { return m_sectorCount; }
    // The partition's sectors that lie before the parent's readable end.
    std::int64_t GetReadableSectorCount() override;
    // The parent's map.
    DamageMap* GetDamageMap() override;
    // The parent's, cut to the partition, in the partition's numbers.
    SectorSpans GetKnownUnreadSectors() override;
    std::uint32_t GetSectorSize() override;
    int Open() override { return 1; }
    int Close() override { return 1; }

    std::int64_t GetFirstSector() const { return m_firstSector; }
    IStorageDevice* GetParent() const { return m_parent; }
    int IsRangeInside(std::int64_t firstSector, std::int64_t count) const;

private:
    IStorageDevice* m_parent;
    std::int64_t m_firstSector;
    std::int64_t m_sectorCount;
};
