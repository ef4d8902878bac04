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

int CMirrorVolumeDevice::ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) {
    if (m_plexes.empty()) return 0;
    const std::size_t sectorSize = GetSectorSize();
    // A chunk comes whole from the first plex that reads it whole. Plexes
    // are read strictly: a plex that zero-filled a bad sector would hide the
    // good copy on the other plex.
    // A chunk no plex reads whole: each sector from the first plex whose
    // marked read gives it, so the damage is read around through the disks'
    // maps (a few failing reads per damaged area, not one per sector). A
    // strict read must have every sector, so sectors its disks stepped over
    // are tried; a plain one passes them.
    const StepOverUse use = mode.unread ? mode.use : mode.strict ? StepOverUse::kRecords : StepOverUse::kPass;
    std::vector<std::uint8_t> other(static_cast<std::size_t>(kChunkSectors) * sectorSize);
    SectorSpans lost;
    for (std::int64_t chunk = first; chunk < first + count; chunk += kChunkSectors) {
        const std::int64_t n = std::min(kChunkSectors, first + count - chunk);
        std::uint8_t* out = buffer + static_cast<std::size_t>(chunk - first) * sectorSize;
        if (std::any_of(m_plexes.begin(), m_plexes.end(),
                        [&](const auto& plex) { return plex->ReadSectorsStrict(out, chunk, n) != 0; }))
            continue;
        std::fill(out, out + static_cast<std::size_t>(n) * sectorSize, std::uint8_t{0});
        SectorSpans gaps = {SectorSpan{chunk, chunk + n}};
        for (const auto& plex : m_plexes) {
            SectorSpans notHere;
            if (!plex->ReadSectorsMarked(other.data(), chunk, n, &notHere, use)) continue;
            SectorSpans still;
            for (const SectorSpan& gap : gaps)
                for (std::int64_t s = gap.first; s < gap.end; ++s) {
                    const bool read = std::none_of(notHere.begin(), notHere.end(),
                                                   [s](const SectorSpan& u) { return u.first <= s && s < u.end; });
                    if (read)
                        std::copy_n(other.begin() + static_cast<std::ptrdiff_t>((s - chunk) * sectorSize), sectorSize,
                                    out + static_cast<std::size_t>(s - chunk) * sectorSize);
                    else
                        AddUnreadSpan(&still, SectorSpan{s, s + 1});
                }
            gaps = std::move(still);
            if (gaps.empty()) break;
        }
        for (const SectorSpan& gap : gaps) AddUnreadSpan(&lost, gap);
    }
    if (mode.unread) {
        for (const SectorSpan& span : lost) AddUnreadSpan(mode.unread, span);
        return 1;
    }
    return mode.strict && !lost.empty() ? 0 : 1;
}

SectorSpans CMirrorVolumeDevice::GetKnownUnreadSectors() {
    if (m_plexes.empty()) return {};
    SectorSpans common = m_plexes.front()->GetKnownUnreadSectors();
    for (std::size_t p = 1; p < m_plexes.size() && !common.empty(); ++p) {
        const SectorSpans other = m_plexes[p]->GetKnownUnreadSectors();
        SectorSpans both;
        for (std::size_t i = 0, j = 0; i < common.size() && j < other.size();) {
            AddUnreadSpan(&both, SectorSpan{std::max(common[i].first, other[j].first), std::min(common[i].end, other[j].end)});
            if (common[i].end < other[j].end)
                ++i;
            else
                ++j;
        }
        common = std::move(both);
    }
    return common;
}

void CMirrorVolumeDevice::GetMembers(std::vector<const MemberExtent*>& out) {
    for (const auto& plex : m_plexes) plex->GetMembers(out);
}
