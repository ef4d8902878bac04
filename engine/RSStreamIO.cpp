#include "engine/RSStreamIO.h"

#include <algorithm>

#include "engine/CRSException.h"

std::vector<std::uint8_t> ReadStreamBytes(IRSData& stream, std::uint64_t count, std::uint64_t limit) {
    if (count > limit) throw CRSException(kRSBadData);
    // Read in pieces so that a length claimed by a damaged record costs no
    // more memory than the data that is really there.
    constexpr std::uint64_t kPiece = 64 * 1024;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(std::min(count, kPiece)));
    while (out.size() < count) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - out.size(), kPiece));
        const std::size_t at = out.size();
        out.resize(at + n);
        stream.Read(out.data() + at, static_cast<std::uint32_t>(n));
    }
    return out;
}

std::uint32_t CheckStoredLength(std::int64_t value, std::uint32_t limit) {
    if (value < 0 || value > static_cast<std::int64_t>(limit)) throw CRSException(kRSBadData);
    return static_cast<std::uint32_t>(value);
}
