/*
 * Works out where one scroll step leads from the state passed in, without changing that state.
 */
#include "browser/preview/PagingScroll.h"

#include <algorithm>

#include "browser/preview/PreviewMessages.h"

namespace FileSelCtrl {

std::optional<std::int64_t> PagingScroll(const PagingState& s, int code, std::int64_t track) {
    if (!s.CanScroll()) return std::nullopt;
    std::int64_t pos = s.pos;
    switch (code) {
        case kLineUp: if (pos > s.min) --pos; break;
        case kLineDown: if (pos < s.max) ++pos; break;
        case kPageUp: pos = std::max(pos - s.page, s.min); break;
        case kPageDown: pos = std::min(pos + s.page, s.max); break;
        case kThumbTrack: pos = track; break;
        case kTop: pos = s.min; break;
        case kBottom: pos = s.max; break;
        default: break;
    }
    // Catches a thumb position or a starting position outside the range; an unknown code gives the
    // current position, clamped.
    return std::clamp(pos, s.min, s.max);
}

}  // namespace FileSelCtrl
