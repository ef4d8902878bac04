/*
 * Carries out the skin's drawing calls on a borrowed QPainter, which must outlive the canvas.
 * Frames, gradients and straight horizontal or vertical lines are painted as filled rectangles, so
 * the painter's pen plays no part in them. Text passes through QtFlags for layout, then through
 * Calc when measuring or Elide when drawing. The text colour is held by the canvas, while the font
 * lives in the painter itself.
 */
#include "platform/ui/Canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

namespace platform::ui {
namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt alignment and wrapping for the DT_ flags. Vertical centring and bottom
// alignment apply to single-line text only; other text starts at the top.
int QtFlags(unsigned flags) {
    int q = 0;
    // Centring wins when both DT_CENTER and DT_RIGHT are set.
    if (flags & DT_CENTER)
        q |= Qt::AlignHCenter;
    else if (flags & DT_RIGHT)
        q |= Qt::AlignRight;
    else
        q |= Qt::AlignLeft;
    if (flags & DT_SINGLELINE) {
        q |= Qt::TextSingleLine;
        if (flags & DT_VCENTER)
            q |= Qt::AlignVCenter;
        else if (flags & DT_BOTTOM)
            q |= Qt::AlignBottom;
        else
            q |= Qt::AlignTop;
    } else {
        q |= Qt::AlignTop;
        if (flags & DT_WORDBREAK) q |= Qt::TextWordWrap;
    }
    return q;
}

// Single-line text and every unwrapped line get "..." when too wide.
QString Elide(const QFontMetrics& fm, const QString& text, int width, unsigned flags) {
    // DT_WORDBREAK turns the ellipsis off even when DT_SINGLELINE is also set.
    if (!(flags & DT_END_ELLIPSIS) || (flags & DT_WORDBREAK)) return text;
    if (flags & DT_SINGLELINE) return fm.elidedText(text, Qt::ElideRight, width);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = fm.elidedText(line, Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

// Alignment is stripped before measuring so that the box grows from the rectangle's top left
// corner; only right and bottom can differ from the input.
Rect Calc(const QFontMetrics& fm, const QString& text, const Rect& rect, unsigned flags) {
    const bool wrap = (flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE);
    // Unwrapped text gets a width of 1 << 20 pixels, in effect no limit. Wrapping needs at least
    // one pixel, even for an empty rectangle.
    const int width = wrap ? std::max(rect.Width(), 1) : 1 << 20;
    QRect bound = fm.boundingRect(QRect(rect.left, rect.top, width, 1 << 20),
                                  (QtFlags(flags) & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter |
                                                      Qt::AlignBottom)) |
                                      Qt::AlignLeft | Qt::AlignTop,
                                  text);
    // Empty text must measure zero wide; its height stays as the metrics give it.
    if (text.isEmpty()) bound.setWidth(0);
    return {rect.left, rect.top, rect.left + bound.width(), rect.top + bound.height()};
}

}  // namespace

Canvas::Canvas(QPainter& painter) : painter_(painter) {}

void Canvas::FillRect(const Rect& r, ColorRef colour) {
    if (r.IsEmpty()) return;
    painter_.fillRect(r.ToQRect(), ToQColor(colour));
}

// Right and bottom are exclusive, hence the - 1: with left 10 and right 14 the last column is 13.
void Canvas::FrameRect(const Rect& r, ColorRef colour) {
    if (r.IsEmpty()) return;
    const QColor c = ToQColor(colour);
    painter_.fillRect(QRect(r.left, r.top, r.Width(), 1), c);
    painter_.fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), c);
    painter_.fillRect(QRect(r.left, r.top, 1, r.Height()), c);
    painter_.fillRect(QRect(r.right - 1, r.top, 1, r.Height()), c);
}

void Canvas::Line(int x1, int y1, int x2, int y2, ColorRef colour) {
    const QColor c = ToQColor(colour);
    if (y1 == y2) {
        // The + 1 drops the end point when drawing backwards: from 5 to 2 it fills 3, 4, 5, and
        // from 2 to 5 it fills 2, 3, 4. Equal points draw nothing.
        painter_.fillRect(QRect(std::min(x1, x2 + 1), y1, std::abs(x2 - x1), 1), c);
    } else if (x1 == x2) {
        painter_.fillRect(QRect(x1, std::min(y1, y2 + 1), 1, std::abs(y2 - y1)), c);
    } else {
        painter_.save();
        painter_.setPen(c);
        painter_.drawLine(x1, y1, x2, y2);
        painter_.restore();
    }
}

void Canvas::GradientRect(const Rect& r, ColorRef from, ColorRef to, bool vertical) {
    if (r.IsEmpty()) return;
    const int steps = vertical ? r.Height() : r.Width();
    for (int i = 0; i < steps; ++i) {
        // Multiplies before dividing to keep the fraction: 0 to 100 over 4 rows gives 0, 25, 50,
        // 75, so `to` itself would fall just past the last row.
        auto mix = [&](int a, int b) { return a + (b - a) * i / steps; };
        QColor c(mix(RedOf(from), RedOf(to)), mix(GreenOf(from), GreenOf(to)), mix(BlueOf(from), BlueOf(to)));
        if (vertical)
            painter_.fillRect(QRect(r.left, r.top + i, r.Width(), 1), c);
        else
            painter_.fillRect(QRect(r.left + i, r.top, 1, r.Height()), c);
    }
}

// Only stored here; DrawText applies it to the pen for each text it draws.
ColorRef Canvas::SetTextColor(ColorRef colour) {
    ColorRef old = textColour_;
    textColour_ = colour;
    return old;
}

// The font stays on the painter until replaced, so callers put the returned one back when done.
QFont Canvas::SelectFont(const QFont& font) {
    QFont old = painter_.font();
    painter_.setFont(font);
    return old;
}

QFont Canvas::CurrentFont() const { return painter_.font(); }

int Canvas::DrawText(std::string_view text, Rect& rect, unsigned flags) {
    const QFontMetrics fm(painter_.font());
    QString s = ToQString(text);
    // Done before both measuring and drawing, so the two work on the same text.
    if (flags & DT_SINGLELINE) s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (flags & DT_CALCRECT) {
        // Measures the full text: DT_END_ELLIPSIS has no effect together with DT_CALCRECT.
        rect = Calc(fm, s, rect, flags);
        return rect.Height();
    }
    const QString shown = Elide(fm, s, rect.Width(), flags);
    // Confines the clip and pen changes to this call.
    painter_.save();
    // Intersecting can only narrow a clip the caller has set, never widen it.
    if (!(flags & DT_NOCLIP)) painter_.setClipRect(rect.ToQRect(), Qt::IntersectClip);
    painter_.setPen(ToQColor(textColour_));
    QRect drawn;
    painter_.drawText(rect.ToQRect(), QtFlags(flags), shown, &drawn);
    painter_.restore();
    return drawn.height();
}

Rect Canvas::MeasureText(const QFont& font, std::string_view text, const Rect& rect, unsigned flags) {
    QString s = ToQString(text);
    // Must match the replacement in DrawText, or measured and drawn text would differ.
    if (flags & DT_SINGLELINE) s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Calc(QFontMetrics(font), s, rect, flags);
}

void Canvas::DrawPicture(const QImage& picture, const Rect& dst) {
    if (picture.isNull() || dst.IsEmpty()) return;
    painter_.drawImage(dst.ToQRect(), picture);
}

QImage KeyOutColour(const QImage& picture, ColorRef key) {
    // Gives a copy with one 32-bit QRgb per pixel, which the row access below relies on; the
    // caller's picture is not altered.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    // The channel order differs between the two types: ColorRef 0x000080FF becomes 0x00FF8000
    // here. Alpha is masked off on both sides, so only the colour is compared.
    const QRgb match = qRgb(RedOf(key), GreenOf(key), BlueOf(key)) & 0x00FFFFFFu;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == match) line[x] = 0;
    }
    return out;
}

// Every call keys a fresh copy of the whole picture. For repeated drawing, KeyOutColour can be run
// once and its result given to DrawPicture.
void Canvas::DrawPictureKeyed(const QImage& picture, const Rect& dst, ColorRef key) {
    if (picture.isNull() || dst.IsEmpty()) return;
    // Nearest-pixel stretching keeps key pixels exact, so keying before or
    // after the stretch leaves the same pixels undrawn.
    painter_.drawImage(dst.ToQRect(), KeyOutColour(picture, key));
}

void Canvas::DrawPicturePart(const QImage& picture, const Rect& src, const Rect& dst) {
    if (picture.isNull() || dst.IsEmpty() || src.IsEmpty()) return;
    painter_.drawImage(dst.ToQRect(), picture, src.ToQRect());
}

void Canvas::CopyCell(const QImage& picture, int srcX, int srcY, const Rect& dst) {
    if (picture.isNull() || dst.IsEmpty()) return;
    // The source size is taken from dst, which rules out scaling: srcX 32 with a dst 16 wide
    // copies columns 32 to 47.
    painter_.drawImage(QPoint(dst.left, dst.top), picture, QRect(srcX, srcY, dst.Width(), dst.Height()));
}

}  // namespace platform::ui
