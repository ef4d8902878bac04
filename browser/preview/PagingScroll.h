// The paging scroll of the preview dialog's text and hex views: a range of
// lines (or rows), a page of them, and where the shown page starts. Signed
// throughout, so a page longer than the range and positions above 65535 are
// plain numbers.
#pragma once

#include <cstdint>
#include <optional>

namespace FileSelCtrl {

struct PagingState {
    std::int64_t min = 0, max = 0, page = 1, pos = 0;
    // Scrolling does anything only when the page is smaller than the range.
    bool CanScroll() const { return page < max - min; }
};

// The position a scroll code leads to (see ScrollCode), limited to the range;
// `track` is the thumb's position for the thumb codes. Nothing when the page
// covers the range.
std::optional<std::int64_t> PagingScroll(const PagingState& state, int code, std::int64_t track);

}  // namespace FileSelCtrl
