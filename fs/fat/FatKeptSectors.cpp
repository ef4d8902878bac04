/*
 * Bounds the run of zero-opening sectors kept after a directory sector; a refused Keep ends the
 * run early.
 */
#include "fs/fat/FatKeptSectors.h"

void FatKeptSectors::KeepDirectorySector(std::int64_t sector, platform::Bytes bytes) {
    m_following = Keep(sector, bytes) ? kMaxFollowing : 0;
}

void FatKeptSectors::KeepIfFollowing(std::int64_t sector, platform::Bytes bytes) {
    if (m_following <= 0) return;
    --m_following;
    if (!Keep(sector, bytes)) m_following = 0;
}
