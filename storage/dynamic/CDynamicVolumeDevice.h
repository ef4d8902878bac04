// The volume devices read straight from member extents (simple, spanned,
// striped, RAID-5): their members and the single member read.
#pragma once

#include "storage/dynamic/CDynamicVolumeBase.h"

class CDynamicVolumeDevice : public CDynamicVolumeBase {
public:
    CDynamicVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description, MemberExtentList members)
        : CDynamicVolumeBase(typeCode, description), m_members(std::move(members)) {}

    // The first member disk's sector size; 512 without one.
    std::uint32_t GetSectorSize() override;
    void GetMembers(std::vector<const MemberExtent*>& out) override;

protected:
    // One member read, strict or ordinary; 0 for a member without a disk.
    static int ReadMember(const MemberExtent& member, void* buffer, std::int64_t sector, std::int64_t count,
                          bool strict);

    const MemberExtentList& Members() const { return m_members; }

private:
    MemberExtentList m_members;
};
