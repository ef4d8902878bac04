// A built-in picture that draws itself at its own size or stretched.
#pragma once

#include <QPainter>

#include "platform/ui/Picture.h"

namespace FileSelCtrl {

class CMaskedBitmap {
public:
    // The built-in bitmap of the id; null for 0 or a missing picture.
    explicit CMaskedBitmap(int bitmapId = 0);

    bool IsNull() const { return !picture_ || picture_->isNull(); }
    QSize Size() const { return IsNull() ? QSize() : picture_->size(); }
    void Draw(QPainter& p, int x, int y) const;
    void StretchDraw(QPainter& p, int x, int y, int width, int height) const;
    // At its own height and `width` wide: the `edge` pixels at either side as
    // they are (rounded corners keep their shape), the middle stretched.
    void DrawWidened(QPainter& p, int x, int y, int width, int edge) const;

private:
    platform::ui::PicturePtr picture_;
};

}  // namespace FileSelCtrl
