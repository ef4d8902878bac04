// What the simple, spanned, striped and RAID-5 volume devices share: their
// members, the volume description and type, and the checks every read starts
// with. Each device reads its members in one of two ways: the ordinary read
// (a failed member read leaves zeros where the volume kind allows it) and the
// strict read, which fails instead, so that a mirror can turn to its other
// half and RAID-5 can rebuild from parity.
#pragma once

#include "storage/dynamic/IDynamicDevice.h"

class CDynamicVolumeDevice : public IDynamicDevice {
public:
    CDynamicVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description, MemberExtentList members);

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    std::int64_t GetSectorCount() override { return m_description.size; }
    // The first member disk's sector size; 512 without one.
    std::uint32_t GetSectorSize() override;
    int Open() override { return 1; }
    int Close() override { return 1; }

    bool IsSameVolume(IDynamicDevice& other) override;
    std::int32_t GetVolumeType() override { return m_typeCode; }
    std::int32_t GetFileSystemType() override { return m_description.fileSystemType; }
    void GetMembers(std::vector<const MemberExtent*>& out) override;
    const LdmVolumeDescription& GetDescription() const override { return m_description; }

protected:
    // Reads `count` (already cut to the volume) sectors at `first` into a
    // zeroed buffer; strict: any member read that fails fails the read.
    virtual int ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, bool strict) = 0;

    // One member read, strict or ordinary.
    static int ReadMember(const MemberExtent& member, void* buffer, std::int64_t sector, std::int64_t count,
                          bool strict);

    const MemberExtentList& Members() const { return m_members; }

private:
    int Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool strict);

    MemberExtentList m_members;
    LdmVolumeDescription m_description;
    std::int32_t m_typeCode;
};

// The checks every volume read starts with: the buffer is zeroed, a request
// that does not start inside the volume (or asks for more than the volume
// holds) fails, and one that runs past the end is cut. Answers the sectors
// to read, or -1 for a refused request.
std::int64_t PrepareVolumeRead(void* buffer, std::int64_t first, std::int64_t count, std::int64_t sectorCount,
                               std::uint32_t sectorSize);
