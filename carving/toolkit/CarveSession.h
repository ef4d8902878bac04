// What the analysers of one signature search share, made new at each
// search's start: the largest carved file it was given, the walk limits as
// multiples of it, and the memories of the last archive and the last Ogg
// stream sized (so that a member header or page inside them is not walked
// again) and of the last run of sectors walked to one ending in zeros. The analyser registry owns the one its analysers work for and the
// raw search fills it at `BeginSearch`; an analyser made on its own keeps one
// with the default limit. Scan thread only, like the analysers.
#pragma once

#include <cstdint>

#include "carving/toolkit/LastCarvedFile.h"
#include "carving/toolkit/ZeroEndRun.h"
#include "engine/ScanSettings.h"

struct CarveLimits {
    // Bytes; a file sized by a walk keeps at most this much of it.
    std::int64_t largestFile = ScanSettings::kDefaultMaxCarvedFileSize;
};

class CarveSession {
public:
    CarveSession() = default;
    explicit CarveSession(CarveLimits limits) : limits_(limits) {}
    CarveSession(const CarveSession&) = delete;
    CarveSession& operator=(const CarveSession&) = delete;

    // A new search with these limits: nothing sized before is remembered.
    void Begin(CarveLimits limits);

    // `times` the largest carved file (0 when that is not positive; the
    // product stops at the largest 64-bit number).
    std::uint64_t CarveLimit(std::uint64_t times = 1) const;
    // A size found by walking a file, cut at the largest carved file.
    std::int64_t CutWalkedSize(std::int64_t bytes) const;

    LastCarvedFile& LastArchive() { return lastArchive_; }
    LastCarvedFile& LastStream() { return lastStream_; }
    ZeroEndRun& LastZeroEndRun() { return lastZeroEndRun_; }

private:
    CarveLimits limits_;
    LastCarvedFile lastArchive_;  // ZIP
    LastCarvedFile lastStream_;   // Ogg
    ZeroEndRun lastZeroEndRun_;   // gzip
};
