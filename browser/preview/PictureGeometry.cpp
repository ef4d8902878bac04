/*
 * Computes rectangles from sizes alone and paints nothing: Natural handles each axis of unscaled
 * drawing, and only a best-fit picture larger than the window reaches the shrinking branches.
 */
#include "browser/preview/PictureGeometry.h"

#include <algorithm>

namespace FileSelCtrl {
namespace {

// One direction of natural-size painting: the drawn length and where it starts.
void Natural(int client, int picture, int offset, int& drawn, int& at) {
    // With a window of 800, a picture of 1000 and offset 400, 600 are drawn starting at 100. An
    // offset past the picture's end draws nothing.
    drawn = std::max(std::min(picture - offset, client), 0);
    at = drawn < client ? (client - drawn) / 2 : 0;
}

}  // namespace

PicturePlacement PlacePicture(QSize client, QSize picture, bool bestFit, QPoint offset) {
    const int kw = client.width(), kh = client.height(), w = picture.width(), h = picture.height();
    PicturePlacement out;
    // Also keeps the ratios below from dividing by zero.
    if (kw <= 0 || kh <= 0 || w <= 0 || h <= 0) return out;
    if (!bestFit || (w <= kw && h <= kh)) {
        const QPoint from = bestFit ? QPoint() : offset;
        int dw = 0, dh = 0, x = 0, y = 0;
        Natural(kw, w, from.x(), dw, x);
        Natural(kh, h, from.y(), dh, y);
        out.dest = QRect(x, y, dw, dh);
        out.source = QRect(from.x(), from.y(), dw, dh);
        return out;
    }
    // The ratios are kept in single precision, the products in double.
    out.scaled = true;
    const float rw = static_cast<float>(static_cast<double>(w) / kw);
    const float rh = static_cast<float>(static_cast<double>(h) / kh);
    if (rh < rw) {
        // Width is the tighter side here: 1600 x 900 in 800 x 600 has ratios 2 and 1.5, so H is
        // 450 and top 75. The inset of one pixel per side makes dest 798 x 448 at (1, 76).
        const int H = static_cast<int>(static_cast<double>(kh) * rh / rw);
        const int top = (kh - H) / 2;
        out.dest = QRect(1, top + 1, kw - 2, H - 2);
    } else {
        const int V = static_cast<int>(static_cast<double>(kw) * rw / rh);
        const int left = (kw - V) / 2;
        out.dest = QRect(left + 1, 1, V - 2, kh - 2);
    }
    return out;
}

}  // namespace FileSelCtrl
