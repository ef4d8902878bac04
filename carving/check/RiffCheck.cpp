#include "carving/check/ChunkChecks.h"
#include "carving/check/FourCc.h"
#include "carving/check/StreamCrc.h"

namespace {

constexpr const char* kRiff = "RIFF";

// The chunks of the RIFF chunk at `at`: its end, or where it fails.
ContentCheckResult WalkRiff(CheckedBytes& bytes, std::int64_t at, std::int64_t& end) {
    const auto head = bytes.At(at, 12);
    if (!head) return ReadFailed(bytes, kRiff, at);
    end = at + 8 + std::int64_t{*head->U32(4)};
    if (end > bytes.Size()) return CheckedBroken(kRiff, bytes.Size());
    std::int64_t p = at + 12;
    while (p < end) {
        const auto chunk = bytes.At(p, 8);
        if (!chunk || p + 8 > end) return p + 8 > end ? CheckedBroken(kRiff, p) : ReadFailed(bytes, kRiff, p);
        if (!IsFourCc(*chunk->Span(0, 4))) return CheckedBroken(kRiff, p);
        const std::int64_t length = *chunk->U32(4);
        const std::int64_t next = p + 8 + length;
        // A last chunk of odd length may go without its pad byte.
        if (next > end) return CheckedBroken(kRiff, p);
        p = next + (length & 1);
    }
    return CheckedStructure(kRiff, end);
}

}  // namespace

ContentCheckResult CheckRiff(CheckedBytes& bytes) {
    std::int64_t end = 0;
    ContentCheckResult result = WalkRiff(bytes, 0, end);
    // An AVI longer than a RIFF chunk goes on in "AVIX" parts.
    while (result.verdict == ContentVerdict::kStructureOnly) {
        const auto next = bytes.At(end, 12);
        if (!next || !HasBytes(next->bytes(), "RIFF") || !HasBytes(*next->Span(8, 4), "AVIX")) break;
        result = WalkRiff(bytes, end, end);
    }
    return result;
}
