// Where the preview pane puts its picture (or icon box) and the two columns
// of facts under it, for a client area of a given size.
#pragma once

#include "platform/ui/Geometry.h"

namespace FileSelCtrl {

struct PreviewLayoutInput {
    int width = 0, height = 0;  // client size
    bool hasPicture = false;
    int pictureWidth = 0, pictureHeight = 0;
    double pictureScale = 0;  // max(width / 240, height / 220) of the picture
    int labelWidth = 0, valueWidth = 0, labelHeight = 0;
};

struct PreviewLayoutResult {
    platform::ui::Rect picture;
    platform::ui::Rect label;  // both empty when the facts do not fit
    platform::ui::Rect value;
};

inline constexpr int kPreviewBoxWidth = 240;
inline constexpr int kPreviewBoxHeight = 220;
inline constexpr int kPreviewIconBox = 120;
inline constexpr int kPreviewBand = 57;  // between the picture and the facts
inline constexpr int kPreviewFactsMargin = 8;  // the facts keep off the pane's edges

double PreviewPictureScale(int pictureWidth, int pictureHeight);
// A picture is shrunk to the pane (never enlarged); the facts go under it
// when they fit, centred as a pair unless they are wider than the pane less
// its margins; then the labels start at the left margin and the values end
// at the right one.
// nullopt-like: an empty client area gives an all-empty result.
PreviewLayoutResult LayoutPreview(const PreviewLayoutInput& in);

}  // namespace FileSelCtrl
