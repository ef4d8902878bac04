#include "storage/dynamic/CMirrorVolumeDevice.h"

#include <algorithm>
#include <cstring>

CMirrorVolumeDevice::CMirrorVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                         std::unique_ptr<IDynamicDevice> plex1, std::unique_ptr<IDynamicDevice> plex2)
    : CDynamicVolumeBase(typeCode, description) {
    if (plex1) m_plexes.push_back(std::move(plex1));
    if (plex2) m_plexes.push_back(std::move(plex2));
}

std::uint32_t CMirrorVolumeDevice::GetSectorSize() { return m_plexes.empty() ? 512 : m_plexes.front()->GetSectorSize(); }

bool CMirrorVolumeDevice::ReadChunk(std::uint8_t* out, std::int64_t first, std::int64_t count) {
    // Plexes are read strictly: a plex that zero-filled a bad sector would
    // hide the good copy on the other plex.
    for (const auto& plex : m_plexes)
        if (plex->ReadSectorsStrict(out, first, count)) return true;
    return false;
}

int CMirrorVolumeDevice::ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, bool strict) {
    const std::uint32_t sectorSize = GetSectorSize();
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t chunk = std::min(kChunkSectors, count - done);
        std::uint8_t* chunkOut = buffer + static_cast<std::size_t>(done) * sectorSize;
        if (!ReadChunk(chunkOut, first + done, chunk)) {
            for (std::int64_t s = 0; s < chunk; ++s) {
                std::uint8_t* sectorOut = chunkOut + static_cast<std::size_t>(s) * sectorSize;
                if (ReadChunk(sectorOut, first + done + s, 1)) continue;
                if (strict) return 0;
                std::memset(sectorOut, 0, sectorSize);
            }
        }
        done += chunk;
    }
    return 1;
}

void CMirrorVolumeDevice::GetMembers(std::vector<const MemberExtent*>& out) {
    for (const auto& plex : m_plexes) plex->GetMembers(out);
}
