/*
 * Walks the extents once, reading from each the piece of the request that falls inside it.
 * Position, remaining count and buffer advance together, and the walk never turns back, so the
 * members must be stored in volume order.
 */
#include "storage/dynamic/CSpannedVolumeDevice.h"

#include <algorithm>
#include <cstring>

int CSpannedVolumeDevice::ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) {
    const bool strict = mode.strict;
    const std::size_t sectorSize = GetSectorSize();
    std::int64_t at = first;
    std::int64_t left = count;
    for (const MemberExtent& member : Members()) {
        if (member.length > 0 && member.volumeOffset <= at && at - member.volumeOffset < member.length) {
            // For an extent at 100 of length 50, a request at 130 for 40 sectors takes 20 here and
            // leaves 20 for the next extent.
            const std::int64_t piece = std::min(member.volumeOffset + member.length - at, left);
            if (member.disk || mode.unread) {
                const int ok = ReadMember(member, buffer, at - member.volumeOffset + member.firstSector, piece, mode, at);
                if (!ok) {
                    if (strict) return 0;
                    std::memset(buffer, 0, static_cast<std::size_t>(piece) * sectorSize);
                }
            } else if (strict) {
                return 0;
            }
            at += piece;
            left -= piece;
            buffer += static_cast<std::size_t>(piece) * sectorSize;
        }
        if (left == 0) return 1;
    }
    // The extents ran out, or left a gap, before the request was filled.
    return 0;
}
