// A mirrored volume: two plexes (volume devices) holding the same bytes. Each
// chunk of 63 sectors comes from the first plex that reads it whole; failing
// that, each sector from the first plex whose marked read (its disks' maps)
// gives it, and a sector that no plex reads is zero and listed unread (the
// strict read fails instead).
#pragma once

#include "storage/dynamic/CDynamicVolumeBase.h"

#include <memory>
#include <vector>

class CMirrorVolumeDevice : public CDynamicVolumeBase {
public:
    static constexpr std::int64_t kChunkSectors = 63;

    // Null plexes are left out.
    CMirrorVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                        std::unique_ptr<IDynamicDevice> plex1, std::unique_ptr<IDynamicDevice> plex2);

    // The first plex's; 512 without plexes.
    std::uint32_t GetSectorSize() override;
    // The first plex's members, then the second's.
    void GetMembers(std::vector<const MemberExtent*>& out) override;

    std::size_t GetPlexCount() const { return m_plexes.size(); }
    // The sectors no plex read: unread on every plex.
    SectorSpans GetKnownUnreadSectors() override;

protected:
    int ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) override;

private:
    std::vector<std::unique_ptr<IDynamicDevice>> m_plexes;
};
