/*
 * Computes splitter positions from the widths alone; the extra 1 in the sums keeps one more pixel
 * off the right pane's room.
 */
#include "browser/views/SplitterLayout.h"

#include <algorithm>

namespace FileSelCtrl {

int SplitterLayout::Clamp(int position) const {
    if (clientWidth <= 0) return position;
    if (position < kMinLeft) position = kMinLeft;
    if (clientWidth - position - splitterWidth - 1 < rightMinimum)
        position = clientWidth - rightMinimum - splitterWidth - 1;
    return position;
}

bool SplitterLayout::Accepts(int position) const {
    return position >= kMinLeft && clientWidth - position - splitterWidth - 1 >= rightMinimum;
}

int SplitterLayout::Fitting(int wanted) const {
    if (clientWidth <= 0) return kFirstPosition;
    // The maximum keeps the clamp's bounds in order: a client width of 400 gives 200, not 160,
    // while 1000 gives 400.
    const int most = std::max(kFirstPosition, clientWidth * 2 / 5);
    return Clamp(std::clamp(wanted, kFirstPosition, most));
}

}  // namespace FileSelCtrl
