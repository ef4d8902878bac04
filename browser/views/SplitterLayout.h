// Where the browser's vertical splitter may stand: never left of 55 pixels,
// and never so far right that the right pane gets narrower than its minimum;
// until the user moves it, where the left pane's texts fit.
#pragma once

namespace FileSelCtrl {

struct SplitterLayout {
    static constexpr int kMinLeft = 55;
    static constexpr int kFirstPosition = 200;

    int clientWidth = 0;
    int splitterWidth = 0;
    int rightMinimum = 55;  // 55, or the preview pane's width + splitter + 55 while it shows

    // A position while dragging (an empty client area leaves it as it is).
    int Clamp(int position) const;
    // Whether a position where a drag ended may be taken.
    bool Accepts(int position) const;
    // Where the splitter stands while the user has not moved it: the left
    // pane as wide as its texts want (`wanted`), at least kFirstPosition and
    // at most two fifths of the client width, within Clamp.
    int Fitting(int wanted) const;
};

}  // namespace FileSelCtrl
