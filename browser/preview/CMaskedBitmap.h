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
    // `width` by `height`: the `edge` pixels at either side keep their width
    // (rounded corners keep their shape), the middle is stretched; every part
    // is stretched to the height.
    void DrawWidened(QPainter& p, int x, int y, int width, int height, int edge) const;

private:
    platform::ui::PicturePtr picture_;
};

}  // namespace FileSelCtrl
