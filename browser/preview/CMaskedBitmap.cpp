/*
 * Loads a built-in picture by its id and paints it at its own size, stretched, or widened with
 * both side edges kept; without a picture the drawing methods do nothing.
 */
#include "browser/preview/CMaskedBitmap.h"

#include <algorithm>

#include "app/ResourceManager.h"

namespace FileSelCtrl {

CMaskedBitmap::CMaskedBitmap(int bitmapId) {
    if (bitmapId != 0) picture_ = ResourceManager::GetInstance()->LoadResourceImage(bitmapId, kResourceBitmap);
}

void CMaskedBitmap::Draw(QPainter& p, int x, int y) const {
    if (!IsNull()) p.drawImage(QPoint(x, y), *picture_);
}

void CMaskedBitmap::StretchDraw(QPainter& p, int x, int y, int width, int height) const {
    if (!IsNull()) p.drawImage(QRect(x, y, width, height), *picture_);
}

void CMaskedBitmap::DrawWidened(QPainter& p, int x, int y, int width, int height, int edge) const {
    if (IsNull()) return;
    const QImage& image = *picture_;
    const int w = image.width(), h = image.height();
    // At most half the picture's width, so that the two edges never overlap in the source.
    edge = std::clamp(edge, 0, w / 2);
    if (width <= w || edge == 0) {
        StretchDraw(p, x, y, width, height);
        return;
    }
    p.drawImage(QRect(x, y, edge, height), image, QRect(0, 0, edge, h));
    // A picture 20 wide with edge 5, drawn 100 wide, has its middle 10 pixels stretched to 90.
    p.drawImage(QRect(x + edge, y, width - 2 * edge, height), image, QRect(edge, 0, w - 2 * edge, h));
    p.drawImage(QRect(x + width - edge, y, edge, height), image, QRect(w - edge, 0, edge, h));
}

}  // namespace FileSelCtrl
