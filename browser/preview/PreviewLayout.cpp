/*
 * Computes rectangles from sizes alone and keeps no state between calls. LayoutPreview expects the
 * scale of PreviewPictureScale in its input, turns it into a picture size for the pane, and then
 * places the picture. The two columns of facts get rectangles only when enough height is left
 * under it.
 */
#include "browser/preview/PreviewLayout.h"

#include <algorithm>
#include <cmath>

namespace FileSelCtrl {

using platform::ui::Rect;

double PreviewPictureScale(int pictureWidth, int pictureHeight) {
    return std::max(pictureWidth / static_cast<double>(kPreviewBoxWidth),
                    pictureHeight / static_cast<double>(kPreviewBoxHeight));
}

namespace {

// Truncates a quotient to an int that stays inside 0 .. limit.
int Truncated(double value, int limit) {
    // Written as a negated test so that NaN gives 0 too; the limit is compared before the cast
    // because converting a double beyond int's range is undefined.
    if (!(value > 0)) return 0;
    return value >= limit ? limit : static_cast<int>(value);
}

}  // namespace

PreviewLayoutResult LayoutPreview(const PreviewLayoutInput& in) {
    PreviewLayoutResult out;
    const int W = in.width, H = in.height;
    if (W <= 0 || H <= 0) return out;
    int w = kPreviewIconBox, h = kPreviewIconBox;
    if (in.hasPicture) {
        const int pw = std::max(in.pictureWidth, 0), ph = std::max(in.pictureHeight, 0);
        const double room = (W - 22) / static_cast<double>(kPreviewBoxWidth);
        // A pane 262 wide has room 1, so a 480 x 220 picture keeps scale 2 and becomes 240 x 110.
        double r = room > 0 ? in.pictureScale / room : 0;
        // A pane too narrow for any picture, or a picture without size, draws nothing.
        w = r > 0 ? Truncated(pw / r, pw + 1) : 0;
        if (r <= 0 || w > pw) {
            w = pw;
            r = 1;
        }
        h = Truncated(ph / r, ph);
        if (h > H - 20) {
            const int limit = std::max(H - 20, 0);
            // The width shrinks with the capped height: 240 x 220 at scale 2 with H = 130 gets
            // limit 110, scale 4 and width 120.
            r = limit > 0 ? r * h / limit : 0;
            h = limit;
            w = r > 0 ? Truncated(pw / r, pw) : 0;
        }
    }
    if (h > H - in.labelHeight - kPreviewBand) {
        const int x = (W - w) / 2;
        const int y = h > H - kPreviewBand ? (H - h) / 2 : (H - h - kPreviewBand) / 2;
        out.picture = Rect{x, y, x + w, y + h};
        return out;
    }
    const int y = (H - (h + in.labelHeight + kPreviewBand)) / 2;
    const int x = (W - w) / 2;
    out.picture = Rect{x, y, x + w, y + h};
    const int top = out.picture.bottom + kPreviewBand;
    const int bottom = top + in.labelHeight;
    constexpr int m = kPreviewFactsMargin;
    if (in.labelWidth + in.valueWidth > W - 2 * m) {
        out.label = Rect{m, top, m + in.labelWidth, bottom};
        // The max keeps the value column from ending left of its start in a very narrow pane.
        out.value = Rect{m + in.labelWidth + 1, top, std::max(m + in.labelWidth + 1, W - m), bottom};
    } else {
        const int left = (W - in.labelWidth - in.valueWidth) / 2;
        out.label = Rect{left, top, left + in.labelWidth, bottom};
        out.value = Rect{left + in.labelWidth, top, left + in.labelWidth + in.valueWidth, bottom};
    }
    return out;
}

}  // namespace FileSelCtrl
