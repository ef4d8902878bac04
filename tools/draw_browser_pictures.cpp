// Draws the result browser's skin bitmaps in the program's flat style and
// writes them as BMP files into every language folder of Res/ (the skin file
// of each language names them). Run through tools/draw_pictures.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// The images have no alpha channel, so a see-through pixel can only be marked by this exact
// colour. Strips that need transparency use it as their background.
const QColor kMask(255, 0, 255);  // the colour key the skin file names
const QColor kBlue(48, 160, 238);
const QColor kBlueDark(28, 124, 196);
const QColor kGrey(120, 126, 134);
const QColor kGreyLight(200, 204, 210);
const QColor kHover(214, 236, 252);
const QColor kPress(176, 214, 244);

using CellPainter = std::function<void(QPainter&, QRectF cell, int index)>;

// One bitmap as a single row of equal cells: 4 cells of 27 x 20 make an image of 108 x 20. paint
// is called with indices 0 to cells - 1 and the cell's rectangle in image coordinates, so a
// painter must measure from that rectangle and not from 0. DefineAll fills the fields by position,
// so their order matters.
struct Strip {
    int cellW, cellH, cells;
    QColor background;
    CellPainter paint;
};

// Keyed by output file name. DefineAll fills it before main walks it, once per language folder; a
// second entry under the same name would replace the first.
std::map<std::string, Strip> g_strips;

// Round caps reach half the pen width past the end points, so line ends need that much room inside
// the cell.
QPen Stroke(QColor c, double w) {
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Check boxes: cell 0 unused, 1 unchecked, 2 partly checked, 3 checked.
void CheckBox(QPainter& p, QRectF c, int index) {
    // Nothing is drawn, so this cell keeps the background, here the colour key.
    if (index == 0) return;
    // In a 16-pixel cell the box runs from 2.5 to 13.5. The half pixels centre the one-pixel pen
    // on whole pixels, which keeps the frame sharp under antialiasing.
    const QRectF box = c.adjusted(2.5, 2.5, -2.5, -2.5);
    p.setPen(Stroke(kGrey, 1));
    p.setBrush(Qt::white);
    p.drawRect(box);
    if (index == 2) p.fillRect(box.adjusted(2.5, 2.5, -2, -2), kBlue);
    if (index == 3) {
        p.setPen(Stroke(kBlueDark, 2));
        // With the box at 2.5 to 13.5 the tick goes through (4.5, 8), about (7.1, 11) and (11.5,
        // 5). drawPath also fills the open path with the white brush, which doesn't show on the
        // white box.
        QPainterPath tick;
        tick.moveTo(box.left() + 2, box.center().y());
        tick.lineTo(box.left() + box.width() * 0.42, box.bottom() - 2.5);
        tick.lineTo(box.right() - 2, box.top() + 2.5);
        p.drawPath(tick);
    }
}

// Button faces: 0 normal, 1 hover, 2 pressed or selected, 3 disabled.
void ButtonFace(QPainter& p, QRectF c, int state, const std::function<void(QPainter&, QRectF, QColor)>& glyph) {
    // Normal and disabled get no plate, so the strip's background shows behind the glyph and the
    // ink alone tells them apart.
    if (state == 1 || state == 2) {
        p.setPen(Stroke(kBlue, 1));
        p.setBrush(state == 1 ? kHover : kPress);
        p.drawRoundedRect(c.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    const QColor ink = state == 3 ? kGreyLight : (state == 0 ? kGrey : kBlueDark);
    // The glyph gets a square with 3 pixels free above and below, centred across the cell. A 27 x
    // 20 cell gives a 14-pixel square starting at x = 6.5; a 24 x 24 cell gives 18 pixels.
    const double side = c.height() - 6;
    glyph(p, QRectF(c.center().x() - side / 2, c.top() + 3, side, side), ink);
}

void LargeIconsGlyph(QPainter& p, QRectF r, QColor ink) {
    // Two squares and a 2-pixel gap fill the width: for 14 pixels, half is 6 and the squares start
    // at 0 and 8. Bit 0 of i picks the column, bit 1 the row.
    const double half = r.width() / 2 - 1;
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(r.left() + (i % 2) * (half + 2), r.top() + (i / 2) * (half + 2), half, half), ink);
}

void DetailsGlyph(QPainter& p, QRectF r, QColor ink) {
    for (int i = 0; i < 4; ++i) {
        // Spreads the row centres so that the first and last bars touch the edges: for a height of
        // 14 they lie at 1, 5, 9 and 13, with bars 2 pixels high.
        const double y = r.top() + 1 + i * (r.height() - 2) / 3.0;
        p.fillRect(QRectF(r.left(), y - 1, 3, 2), ink);
        p.fillRect(QRectF(r.left() + 5, y - 1, r.width() - 5, 2), ink);
    }
}

void PreviewPaneGlyph(QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.fillRect(QRectF(r.center().x(), r.top(), r.width() / 2, r.height()), ink);
}

void SearchGlyph(QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 2));
    p.setBrush(Qt::NoBrush);
    // On the diagonal the circle's outline lies at about 0.85 d, so the handle starting at 0.9 d
    // joins it without running into the lens.
    const double d = r.width() * 0.62;
    p.drawEllipse(QRectF(r.left(), r.top(), d, d));
    p.drawLine(QPointF(r.left() + d * 0.9, r.top() + d * 0.9), r.bottomRight());
}

// Best fit: a frame with its four corners pointing inwards.
void BestFitGlyph(QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    const double a = r.width() * 0.3;
    // Bit 0 of corner means right and bit 1 bottom. The signs of dx and dy turn both arms towards
    // the inside: corner 1, top right, draws left and down.
    for (int corner = 0; corner < 4; ++corner) {
        const double x = corner % 2 ? r.right() : r.left();
        const double y = corner / 2 ? r.bottom() : r.top();
        const double dx = corner % 2 ? -a : a, dy = corner / 2 ? -a : a;
        p.drawLine(QPointF(x, y), QPointF(x + dx, y));
        p.drawLine(QPointF(x, y), QPointF(x, y + dy));
    }
    p.fillRect(r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3), ink);
}

// Actual size: "1:1".
void ActualSizeGlyph(QPainter& p, QRectF r, QColor ink) {
    QFont font("DejaVu Sans");
    font.setPixelSize(static_cast<int>(r.height() * 0.8));
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    // The extra 3 pixels on both sides give the text more room before drawText clips it, and being
    // equal they keep it centred.
    p.drawText(r.adjusted(-3, 0, 3, 0), Qt::AlignCenter, "1:1");
}

void Arrow(QPainter& p, QRectF c, bool up, QColor ink) {
    QPainterPath tri;
    // y grows downwards, so for up the base lies below the centre. In a 12-pixel cell the base is
    // at y = 7.8 and the tip at 4.2; down swaps them.
    const double w = c.width() * 0.5, h = c.height() * 0.3;
    const QPointF m = c.center();
    tri.moveTo(m.x() - w / 2, m.y() + (up ? h / 2 : -h / 2));
    tri.lineTo(m.x() + w / 2, m.y() + (up ? h / 2 : -h / 2));
    tri.lineTo(m.x(), m.y() + (up ? -h / 2 : h / 2));
    tri.closeSubpath();
    p.fillPath(tri, ink);
}

// Category pictures: 0 all, 1 graphics, 2 audio, 3 document, 4 video, 5 e-mail, 6 other.
void CategoryIcon(QPainter& p, QRectF c, int index) {
    // Sizes are shares of the cell because the same painter serves 16 and 32 pixel strips. The pen
    // width follows: 1 at 16, 2 at 32, never below 1.
    const QRectF r = c.adjusted(c.width() * 0.1, c.height() * 0.1, -c.width() * 0.1, -c.height() * 0.1);
    const double w = std::max(1.0, c.width() / 16);
    p.setPen(Stroke(kBlueDark, w));
    p.setBrush(Qt::white);
    switch (index) {
        case 0:
            // The tinted back sheet goes first, since the white front sheet must cover part of it.
            p.setBrush(kHover);
            p.drawRect(r.adjusted(w * 2, 0, 0, -w * 2));
            p.setBrush(Qt::white);
            p.drawRect(r.adjusted(0, w * 2, -w * 2, 0));
            break;
        case 1:
            p.drawRect(r);
            p.setBrush(kBlue);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.2, r.width() * 0.25,
                                 r.height() * 0.25));
            {
                // The extra block is needed because a switch can't jump past an initialised local
                // to a later case label. fillPath closes the open outline by itself and ignores
                // the pen.
                QPainterPath hill;
                hill.moveTo(r.left() + w, r.bottom() - w);
                hill.lineTo(r.center().x(), r.center().y());
                hill.lineTo(r.right() - w, r.bottom() - w);
                p.fillPath(hill, kBlueDark);
            }
            break;
        case 2:
            p.setBrush(kBlueDark);
            p.drawEllipse(QRectF(r.left(), r.bottom() - r.height() * 0.35, r.width() * 0.4, r.height() * 0.35));
            p.drawLine(QPointF(r.left() + r.width() * 0.4, r.bottom() - r.height() * 0.18),
                       QPointF(r.left() + r.width() * 0.4, r.top()));
            p.drawLine(QPointF(r.left() + r.width() * 0.4, r.top()), QPointF(r.right(), r.top() + r.height() * 0.2));
            break;
        case 3:
            p.drawRect(r.adjusted(r.width() * 0.15, 0, -r.width() * 0.15, 0));
            for (int i = 1; i <= 3; ++i)
                p.drawLine(QPointF(r.left() + r.width() * 0.3, r.top() + i * r.height() / 4.5),
                           QPointF(r.right() - r.width() * 0.3, r.top() + i * r.height() / 4.5));
            break;
        case 4: {
            p.drawRect(r.adjusted(0, r.height() * 0.15, 0, -r.height() * 0.15));
            QPainterPath play;
            play.moveTo(r.center().x() - r.width() * 0.15, r.center().y() - r.height() * 0.2);
            play.lineTo(r.center().x() + r.width() * 0.2, r.center().y());
            play.lineTo(r.center().x() - r.width() * 0.15, r.center().y() + r.height() * 0.2);
            play.closeSubpath();
            p.fillPath(play, kBlue);
            break;
        }
        case 5:
            p.drawRect(r.adjusted(0, r.height() * 0.2, 0, -r.height() * 0.2));
            p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.2), r.center());
            p.drawLine(r.center(), QPointF(r.right(), r.top() + r.height() * 0.2));
            break;
        // Also catches an index outside the listed ones, so a cell never stays empty.
        default:
            p.drawRect(r.adjusted(r.width() * 0.15, 0, -r.width() * 0.15, 0));
            p.setBrush(kBlue);
            p.setPen(Qt::NoPen);
            for (int i = -1; i <= 1; ++i)
                p.drawEllipse(QPointF(r.center().x() + i * r.width() * 0.2, r.center().y()), w * 1.2, w * 1.2);
            break;
    }
}

// Scroll-bar tiles of size S: 0 down, 1 up, 2 vertical thumb, 3 vertical track,
// 4 unused, 5 right, 6 left, 7 horizontal thumb, 8 horizontal track.
void ScrollTile(QPainter& p, QRectF c, int index, QColor thumb, QColor arrow) {
    const QColor track(236, 238, 241);
    switch (index) {
        case 0: case 1: case 5: case 6: {
            p.fillRect(c, track);
            QPainterPath tri;
            const QPointF m = c.center();
            // The triangle is 2a wide and a deep, centred in the tile. For a 9-pixel tile a is
            // 2.7, so the down arrow spans x 1.8 to 7.2 and y 3.15 to 5.85.
            const double a = c.width() * 0.3;
            if (index == 0) { tri.moveTo(m.x() - a, m.y() - a / 2); tri.lineTo(m.x() + a, m.y() - a / 2); tri.lineTo(m.x(), m.y() + a / 2); }
            if (index == 1) { tri.moveTo(m.x() - a, m.y() + a / 2); tri.lineTo(m.x() + a, m.y() + a / 2); tri.lineTo(m.x(), m.y() - a / 2); }
            if (index == 5) { tri.moveTo(m.x() - a / 2, m.y() - a); tri.lineTo(m.x() - a / 2, m.y() + a); tri.lineTo(m.x() + a / 2, m.y()); }
            if (index == 6) { tri.moveTo(m.x() + a / 2, m.y() - a); tri.lineTo(m.x() + a / 2, m.y() + a); tri.lineTo(m.x() - a / 2, m.y()); }
            tri.closeSubpath();
            p.fillPath(tri, arrow);
            break;
        }
        case 2: case 7:
            p.fillRect(c, track);
            // The one-pixel inset leaves a rim of track around the thumb.
            p.fillRect(c.adjusted(1, 1, -1, -1), thumb);
            break;
        case 3: case 8:
            p.fillRect(c, track);
            break;
        default:
            p.fillRect(c, kMask);
            break;
    }
}

void DefineAll() {
    g_strips["CheckState.bmp"] = {16, 16, 4, kMask, CheckBox};
    // The returned painter is stored in g_strips and runs after this call has ended, so it must
    // hold glyph by value.
    auto button = [](std::function<void(QPainter&, QRectF, QColor)> glyph) {
        return Strip{27, 20, 4, Qt::white,
                     [glyph](QPainter& p, QRectF c, int i) { ButtonFace(p, c, i, glyph); }};
    };
    g_strips["view_row.bmp"] = button(LargeIconsGlyph);
    g_strips["view_list.bmp"] = button(DetailsGlyph);
    g_strips["view_preview.bmp"] = button(PreviewPaneGlyph);
    g_strips["preview.bmp"] = button(SearchGlyph);
    // The preview dialog's picture buttons: four 24-pixel states each.
    auto square = [](std::function<void(QPainter&, QRectF, QColor)> glyph) {
        return Strip{24, 24, 4, Qt::white, [glyph](QPainter& p, QRectF c, int i) { ButtonFace(p, c, i, glyph); }};
    };
    g_strips["bestfit.bmp"] = square(BestFitGlyph);
    g_strips["actualsize.bmp"] = square(ActualSizeGlyph);
    g_strips["Arrange.bmp"] = {12, 12, 2, kMask, [](QPainter& p, QRectF c, int i) { Arrow(p, c, i == 0, kGrey); }};
    // The 7 cells match the picture numbers 0 to 6 of CategoryIcon; a new category needs a higher
    // count in both sizes.
    g_strips["icon_type.bmp"] = {16, 16, 7, kMask, CategoryIcon};
    g_strips["icon_type_32.bmp"] = {32, 32, 7, kMask, CategoryIcon};
    // The mark of a lost file in the lists: a small orange dot with a white bar.
    g_strips["LostFile.bmp"] = {9, 9, 1, kMask, [](QPainter& p, QRectF c, int) {
                                    p.setPen(Qt::NoPen);
                                    p.setBrush(QColor(240, 140, 30));
                                    p.drawEllipse(c.adjusted(0.5, 0.5, -0.5, -0.5));
                                    // The bar is in two pieces, like an exclamation mark: y 2 to
                                    // 5.2 and 6.4 to 7.8 in the 9-pixel cell.
                                    p.fillRect(QRectF(c.center().x() - 0.75, c.top() + 2, 1.5, 3.2), Qt::white);
                                    p.fillRect(QRectF(c.center().x() - 0.75, c.bottom() - 2.6, 1.5, 1.4), Qt::white);
                                }};
    // Nine tiles of this size make strips of 81 x 9. The three looks share ScrollTile and differ
    // just in thumb and arrow colours.
    const int s = 9;  // the skin's default part size
    g_strips["slider_normal.bmp"] = {s, s, 9, kMask,
                                     [](QPainter& p, QRectF c, int i) { ScrollTile(p, c, i, kGreyLight, kGrey); }};
    g_strips["slider_hover.bmp"] = {s, s, 9, kMask,
                                    [](QPainter& p, QRectF c, int i) { ScrollTile(p, c, i, kBlue, kBlueDark); }};
    g_strips["slider_press.bmp"] = {s, s, 9, kMask,
                                    [](QPainter& p, QRectF c, int i) { ScrollTile(p, c, i, kBlueDark, kBlueDark); }};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_browser_pictures <Res folder>\n");
        return 2;
    }
    // Must come before the application object, which picks its platform plugin when constructed.
    // The object in turn must exist before text is painted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    DefineAll();
    const QString res = QString::fromLocal8Bit(argv[1]);
    for (const char* lang : {"Eng", "Jpn", "Ger", "Fra", "Spa", "Por(Br)"}) {
        const QString folder = res + "/" + lang;
        QDir().mkpath(folder);
        for (const auto& [name, strip] : g_strips) {
            QImage image(strip.cellW * strip.cells, strip.cellH, QImage::Format_RGB32);
            // A new QImage holds undefined pixels, and some painters leave parts of a cell
            // untouched, so the fill is what gives those parts their colour.
            image.fill(strip.background);
            {
                // The block ends the painter before the image is saved. One painter serves the
                // whole strip, so pen and brush carry over from cell to cell and cell painters
                // have to set what they use.
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                for (int i = 0; i < strip.cells; ++i)
                    strip.paint(p, QRectF(i * strip.cellW, 0, strip.cellW, strip.cellH), i);
            }
            // The first failed write, such as into a folder that couldn't be created, ends the run
            // with 1; files already written stay.
            if (!image.save(folder + "/" + QString::fromStdString(name), "BMP")) return 1;
        }
    }
    return 0;
}
