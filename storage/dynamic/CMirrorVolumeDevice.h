// A mirrored volume: two plexes (volume devices) holding the same bytes. Each
// chunk of 63 sectors comes from the first plex that reads it whole; failing
// that, sector by sector from the first plex that reads the sector, and a
// sector that no plex reads is zero.
#pragma once

#include "storage/dynamic/IDynamicDevice.h"

#include <memory>
#include <vector>

class CMirrorVolumeDevice : public IDynamicDevice {
public:
    static constexpr std::int64_t kChunkSectors = 63;

    // Null plexes are left out.
    CMirrorVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                        std::unique_ptr<IDynamicDevice> plex1, std::unique_ptr<IDynamicDevice> plex2);

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    std::int64_t GetSectorCount() override { return m_description.size; }
    std::uint32_t GetSectorSize() override;
    int Open() override { return 1; }
    int Close() override { return 1; }

    bool IsSameVolume(IDynamicDevice& other) override;
    std::int32_t GetVolumeType() override { return m_typeCode; }
    std::int32_t GetFileSystemType() override { return m_description.fileSystemType; }
    // The first plex's members, then the second's.
    void GetMembers(std::vector<const MemberExtent*>& out) override;
    const LdmVolumeDescription& GetDescription() const override { return m_description; }

    std::size_t GetPlexCount() const { return m_plexes.size(); }

private:
    int Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool strict);
    bool ReadChunk(std::uint8_t* out, std::int64_t first, std::int64_t count);

    std::vector<std::unique_ptr<IDynamicDevice>> m_plexes;
    LdmVolumeDescription m_description;
    std::int32_t m_typeCode;
};
