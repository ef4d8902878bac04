// The directory sectors a FAT deep scan read, kept (storage/KeptSectors.h)
// so that the folder walks after the scan read them even when the disk no
// longer gives them.
//
// Kept: each sector the scan took for directory entries, and the sectors
// opening with a zero byte that follow one (the rest of its cluster, up to
// the largest cluster), the wholly zero ones without their bytes. Past the
// bound nothing more is kept, and those folders are read from the disk
// alone, as before.
#pragma once

#include "platform/os/ByteReader.h"
#include "storage/KeptSectors.h"

#include <cstdint>

class FatKeptSectors : public KeptSectors {
public:
    // The most sectors of a cluster after its first directory sector.
    static constexpr int kMaxFollowing = 127;

    // A directory sector: the zero-opening sectors that follow it are kept too.
    void KeepDirectorySector(std::int64_t sector, platform::Bytes bytes);
    // A sector that opens with a zero byte: kept when it follows a directory
    // sector or another such sector within a cluster's reach.
    void KeepIfFollowing(std::int64_t sector, platform::Bytes bytes);
    // Another sector: the run of a directory's sectors ends.
    void EndRun() { m_following = 0; }
    void Clear() {
        KeptSectors::Clear();
        m_following = 0;
    }

private:
    int m_following = 0;
};
