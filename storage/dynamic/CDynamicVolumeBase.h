// What every dynamic volume device shares: its description and kind, and the
// checks every read starts with (the buffer zeroed, a request that does not
// start inside the volume refused, one that runs past its end cut). Each
// device reads in one of two ways: the ordinary read (a failed member read
// leaves zeros where the volume kind allows it) and the strict read, which
// fails instead, so that a mirror can turn to its other half and RAID-5 can
// rebuild from parity.
#pragma once

#include "storage/DamageMap.h"
#include "storage/dynamic/IDynamicDevice.h"

#include <vector>

class CDynamicVolumeBase : public IDynamicDevice {
public:
    CDynamicVolumeBase(std::int32_t typeCode, const LdmVolumeDescription& description)
        : m_description(description), m_typeCode(typeCode) {}

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    // Reads the members through their own marked reads (a disk's map), so
    // a damaged area of a member costs what it costs on the disk.
    int ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                          StepOverUse use = StepOverUse::kPass) override;
    std::int64_t GetSectorCount() override { return m_description.size; }
    // A map over the member disks' maps: what they met, each disk counted
    // once however many extents of the volume it holds (two volumes on one
    // disk name it once); it stopped answering when any of them did; a stop
    // reaches every member disk.
    DamageMap* GetDamageMap() override { return &m_damage; }
    int Open() override { return 1; }
    int Close() override { return 1; }

    bool IsSameVolume(IDynamicDevice& other) override { return IsSameDynamicVolume(*this, other); }
    std::int32_t GetVolumeType() override { return m_typeCode; }
    FileSystemTypeCode GetFileSystemType() override { return m_description.fileSystemType; }
    const LdmVolumeDescription& GetDescription() const override { return m_description; }

protected:
    // How a volume read reads its members: ordinary (what fails reads as
    // zeros where the volume kind allows it), strict (a member read that
    // fails fails the read) or marked (members read with their marked read,
    // and the volume's sectors that did not read listed in `unread`).
    struct ReadMode {
        bool strict = false;
        SectorSpans* unread = nullptr;  // marked when set
        StepOverUse use = StepOverUse::kPass;
    };
    // Reads `count` sectors at `first` (already cut to the volume) into the
    // zeroed buffer as `mode` says.
    virtual int ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) = 0;

private:
    int Read(void* buffer, std::int64_t firstSector, std::int64_t count, const ReadMode& mode);
protected:
    // The member disks present, each once.
    std::vector<IStorageDevice*> MemberDisks();

    LdmVolumeDescription m_description;
    std::int32_t m_typeCode;

private:
    // The member disks' maps, each once.
    std::vector<DamageMap*> MemberDiskMaps();

    DamageMap m_damage = DamageMap::OverDisks([this] { return MemberDiskMaps(); });
};
