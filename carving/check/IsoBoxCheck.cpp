#include "carving/check/ChunkChecks.h"

#include <algorithm>

#include "carving/check/FourCc.h"
#include "carving/check/StreamCrc.h"

namespace {

constexpr const char* kIso = "MP4";

}  // namespace

ContentCheckResult CheckIsoBoxes(CheckedBytes& bytes) {
    std::int64_t p = 0;
    bool movie = false;
    while (p < bytes.Size()) {
        // Past the last box: the slack of the last cluster, which is no box.
        const auto head = bytes.At(p, std::min<std::int64_t>(16, bytes.Size() - p));
        if (!head) return ReadFailed(bytes, kIso, p);
        if (head->size() < 8 || !IsFourCc(*head->Span(4, 4))) {
            if (p == 0) return CheckedBroken(kIso, 0);
            break;
        }
        std::uint64_t size = *head->BE32(0);
        std::uint64_t header = 8;
        if (size == 1) {
            const auto large = head->Span(8, 8);
            if (!large) return CheckedBroken(kIso, bytes.Size());
            size = (std::uint64_t{*head->BE32(8)} << 32) | *head->BE32(12);
            header = 16;
        } else if (size == 0) {
            size = static_cast<std::uint64_t>(bytes.Size() - p);  // to the end of the file
        }
        if (size < header) return CheckedBroken(kIso, p);
        movie = movie || HasBytes(*head->Span(4, 4), "moov");
        if (size > static_cast<std::uint64_t>(bytes.Size() - p)) return CheckedBroken(kIso, bytes.Size());
        p += static_cast<std::int64_t>(size);
        if (bytes.Stopped()) return NotChecked(kIso);
    }
    // A movie without its movie box cannot be played: its index is lost.
    if (!movie) return CheckedBroken(kIso, p);
    return CheckedStructure(kIso, p);
}
