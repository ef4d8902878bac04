#include "carving/toolkit/CarveSession.h"

#include <algorithm>

void CarveSession::Begin(CarveLimits limits) {
    limits_ = limits;
    lastArchive_ = LastCarvedFile();
    lastStream_ = LastCarvedFile();
    lastZeroEndRun_ = ZeroEndRun();
}

std::uint64_t CarveSession::CarveLimit(std::uint64_t times) const {
    if (limits_.largestFile <= 0) return 0;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(times, static_cast<std::uint64_t>(limits_.largestFile), &bytes)) return UINT64_MAX;
    return bytes;
}

std::int64_t CarveSession::CutWalkedSize(std::int64_t bytes) const {
    return std::clamp<std::int64_t>(bytes, 0, std::max<std::int64_t>(limits_.largestFile, 0));
}
