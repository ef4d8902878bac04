/*
 * Serves the volume devices that read their members directly, moving unread-sector lists between
 * numberings. ReadMember does one disk read and shifts the spans of a marked read from disk to
 * volume numbers. ExtentUnreadSectors clips a disk's known spans to one extent,
 * GetKnownUnreadSectors moves them to the extent's place in the volume, and Joined puts them in
 * order.
 */
#include "storage/dynamic/CDynamicVolumeDevice.h"

#include <algorithm>
#include <cstring>

std::uint32_t CDynamicVolumeDevice::GetSectorSize() {
    if (m_members.empty() || !m_members.front().disk) return 512;
    const std::uint32_t size = m_members.front().disk->GetSectorSize();
    return size ? size : 512;
}

int CDynamicVolumeDevice::ReadMember(const MemberExtent& member, void* buffer, std::int64_t sector, std::int64_t count,
                                     const ReadMode& mode, std::int64_t volumeSector) {
    // A marked read answers 1 even when the disk fails, so the spans alone tell what is missing.
    // With sector 1000 and volumeSector 200, a disk span 1004 to 1006 is listed as 204 to 206.
    if (mode.unread) {
        SectorSpans met;
        if (!member.disk || !member.disk->ReadSectorsMarked(buffer, sector, count, &met, mode.use)) {
            // Replaces whatever the failed call listed with the entire range, to match the buffer
            // zeroed below.
            met = {SectorSpan{sector, sector + count}};
            if (count > 0) std::memset(buffer, 0, static_cast<std::size_t>(count) * (member.disk ? member.disk->GetSectorSize() : 512));
        }
        for (const SectorSpan& span : met)
            AddUnreadSpan(mode.unread, SectorSpan{span.first - sector + volumeSector, span.end - sector + volumeSector});
        return 1;
    }
    if (!member.disk) return 0;
    return mode.strict ? member.disk->ReadSectorsStrict(buffer, sector, count)
                       : member.disk->ReadSectors(buffer, sector, count);
}

SectorSpans CDynamicVolumeDevice::ExtentUnreadSectors(const MemberExtent& member) {
    SectorSpans spans;
    if (!member.disk || member.length <= 0) return spans;
    for (const SectorSpan& span : member.disk->GetKnownUnreadSectors()) {
        const std::int64_t from = std::max<std::int64_t>(span.first - member.firstSector, 0);
        const std::int64_t to = std::min<std::int64_t>(span.end - member.firstSector, member.length);
        AddUnreadSpan(&spans, SectorSpan{from, to});
    }
    return spans;
}

SectorSpans CDynamicVolumeDevice::Joined(std::vector<SectorSpan> all) {
    // Spans arrive member by member, which need not be their order in the volume.
    std::sort(all.begin(), all.end(), [](const SectorSpan& a, const SectorSpan& b) { return a.first < b.first; });
    SectorSpans spans;
    for (const SectorSpan& span : all) AddUnreadSpan(&spans, span);
    return spans;
}

SectorSpans CDynamicVolumeDevice::GetKnownUnreadSectors() {
    std::vector<SectorSpan> all;
    for (const MemberExtent& member : m_members)
        for (const SectorSpan& span : ExtentUnreadSectors(member))
            all.push_back({member.volumeOffset + span.first, member.volumeOffset + span.end});
    return Joined(std::move(all));
}

void CDynamicVolumeDevice::GetMembers(std::vector<const MemberExtent*>& out) {
    for (const auto& m : m_members) out.push_back(&m);
}
