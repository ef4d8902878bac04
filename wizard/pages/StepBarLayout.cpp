/*
 * Works from left to right, because the end of one name decides where the following line, mark and
 * name may start.
 */
#include "wizard/pages/StepBarLayout.h"

#include <algorithm>

namespace UiCtrl {

StepBarLayout StepBarLayout::For(const std::array<int, kSteps>& nameWidths) {
    StepBarLayout at;
    at.centres[0] = kPictureCentres[0];
    at.nameLefts[0] = at.centres[0] + kNameOffset;
    for (int i = 1; i < kSteps; ++i) {
        const int nameEnd = at.nameLefts[i - 1] + std::max(nameWidths[i - 1], 0);
        Line& line = at.lines[i - 1];
        // A first name 120 wide ends at 172: its line starts at 184 instead of 139, and the next
        // mark moves from 215 to 184 + 24 + 22 = 230.
        line.start = std::max(kPictureLineStarts[i - 1], nameEnd + kGapAfterName);
        at.centres[i] = std::max(kPictureCentres[i], line.start + kShortestLine + kLineToCentre);
        line.end = at.centres[i] - kLineToCentre;
        at.nameLefts[i] = at.centres[i] + kNameOffset;
    }
    return at;
}

}  // namespace UiCtrl
