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
    // Each member extent's unread sectors where the extent lies in the
    // volume (simple and spanned volumes; striped and RAID-5 map their own).
    SectorSpans GetKnownUnreadSectors() override;

protected:
    // One member read of `count` sectors at `sector` of its disk, volume
    // sector `volumeSector` on, as `mode` says; 0 for a member without a
    // disk, or one whose read failed (a marked read lists the sectors and
    // answers 1 instead).
    static int ReadMember(const MemberExtent& member, void* buffer, std::int64_t sector, std::int64_t count,
                          const ReadMode& mode, std::int64_t volumeSector);

    const MemberExtentList& Members() const { return m_members; }
    // The unread sectors of `member`'s disk inside its extent, in the
    // extent's own numbers (0 at its first sector).
    static SectorSpans ExtentUnreadSectors(const MemberExtent& member);
    // The spans in order, those that meet or overlap joined.
    static SectorSpans Joined(std::vector<SectorSpan> all);

private:
    MemberExtentList m_members;
};
