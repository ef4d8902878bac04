#include "browser/preview/CMaskedBitmap.h"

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

}  // namespace FileSelCtrl
