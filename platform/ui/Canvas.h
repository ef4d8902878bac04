// The drawing surface of skinned windows: a QPainter with the operations the
// skin draws with (filled and framed rectangles, gradients, text laid out by
// DT_ flags, pictures with a colour key, stretched parts and unscaled cells).
#pragma once

#include <QFont>
#include <QImage>
#include <string_view>

#include "platform/ui/ColorRef.h"
#include "platform/ui/Geometry.h"

class QPainter;

namespace platform::ui {

// Text layout flags (DrawText).
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_TOP = 0x0000;
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_RIGHT = 0x0002;
inline constexpr unsigned DT_VCENTER = 0x0004;  // with DT_SINGLELINE only
inline constexpr unsigned DT_BOTTOM = 0x0008;   // with DT_SINGLELINE only
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_NOCLIP = 0x0100;
inline constexpr unsigned DT_CALCRECT = 0x0400;
inline constexpr unsigned DT_END_ELLIPSIS = 0x8000;

class Canvas {
public:
    explicit Canvas(QPainter& painter);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QPainter& Painter() { return painter_; }

    void FillRect(const Rect& r, ColorRef colour);
    // A one-pixel frame just inside the rectangle.
    void FrameRect(const Rect& r, ColorRef colour);
    // A line from (x1, y1) towards (x2, y2), the end point not drawn.
    void Line(int x1, int y1, int x2, int y2, ColorRef colour);
    // Two-colour gradient: `from` at the top (left) row, `to` reached at the
    // bottom (right) edge, each row (column) one solid colour.
    void GradientRect(const Rect& r, ColorRef from, ColorRef to, bool vertical);

    ColorRef SetTextColor(ColorRef colour);  // returns the previous colour
    ColorRef TextColor() const { return textColour_; }
    QFont SelectFont(const QFont& font);  // returns the previous font
    QFont CurrentFont() const;

    // Draws UTF-8 text in the rectangle with the current font and text colour,
    // clipped to it unless DT_NOCLIP. With DT_CALCRECT nothing is drawn and the
    // rectangle's right and bottom are set to bound the text. Returns the
    // text's height.
    int DrawText(std::string_view text, Rect& rect, unsigned flags);
    // DT_CALCRECT without a window: the bounding rectangle of the text.
    static Rect MeasureText(const QFont& font, std::string_view text, const Rect& rect, unsigned flags);

    // The whole picture stretched into `dst` (nearest pixel, no smoothing).
    void DrawPicture(const QImage& picture, const Rect& dst);
    // The same, leaving undrawn the pixels of exactly the key colour.
    void DrawPictureKeyed(const QImage& picture, const Rect& dst, ColorRef key);
    // Part `src` of the picture stretched into `dst`.
    void DrawPicturePart(const QImage& picture, const Rect& src, const Rect& dst);
    // The cell of the picture starting at (srcX, srcY), unscaled, filling `dst`.
    void CopyCell(const QImage& picture, int srcX, int srcY, const Rect& dst);

private:
    QPainter& painter_;
    ColorRef textColour_ = 0;
};

// The picture with every pixel of exactly the key colour made transparent.
QImage KeyOutColour(const QImage& picture, ColorRef key);

}  // namespace platform::ui
