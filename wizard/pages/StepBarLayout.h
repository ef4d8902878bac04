// Where the step bar puts its three step marks, the lines between them and
// the step names, from the names' measured widths: a name keeps its place
// right of its mark, and a long name pushes the line after it and the next
// mark to the right instead of running into the line.
#pragma once

#include <array>

namespace UiCtrl {

struct StepBarLayout {
    static constexpr int kSteps = 3;
    // The step pictures' own geometry: mark centres and the lines between them.
    static constexpr std::array<int, kSteps> kPictureCentres = {30, 215, 400};
    static constexpr std::array<int, kSteps - 1> kPictureLineStarts = {139, 321};
    static constexpr int kNameOffset = 22;      // a name starts this far right of its mark's centre
    static constexpr int kLineToCentre = 22;    // a line ends this far left of the next mark's centre
    static constexpr int kGapAfterName = 12;    // at least this much room between a name and the line after it
    static constexpr int kShortestLine = 24;

    struct Line {
        int start = 0, end = 0;
    };
    std::array<int, kSteps> centres{};
    std::array<int, kSteps> nameLefts{};
    std::array<Line, kSteps - 1> lines{};

    // The layout for names of these widths in pixels.
    static StepBarLayout For(const std::array<int, kSteps>& nameWidths);
};

}  // namespace UiCtrl
