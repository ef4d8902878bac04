// Canvas drawing checked on pixels: gradients, colour keys, cells, clipping.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"

using namespace platform::ui;

namespace {
// Converts Qt's pixel to a ColorRef, so that it compares directly with Rgb() values.
ColorRef PixelAt(const QImage& img, int x, int y) { return FromQColor(QColor(img.pixel(x, y))); }
}  // namespace

// One vertical and one horizontal gradient go through the same checks, with the band index running
// down the rows or along the columns.
TEST(Canvas, GradientRunsFromFirstColourTowardsSecondOneBandPerRow) {
    struct Case {
        bool vertical;
        ColorRef from, to;
        Rect rect;
    } cases[] = {
        {true, Rgb(242, 242, 242), Rgb(254, 254, 254), {0, 10, 40, 60}},
        {false, Rgb(0, 100, 250), Rgb(200, 10, 50), {5, 0, 85, 20}},
    };
    for (const Case& c : cases) {
        QImage img(100, 70, QImage::Format_RGB32);
        // Black occurs in neither gradient, so paint outside the rectangle would show.
        img.fill(Qt::black);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&img);
            Canvas canvas(p);
            canvas.GradientRect(c.rect, c.from, c.to, c.vertical);
        }
        // The first case has 60 - 10 = 50 bands, the second 85 - 5 = 80.
        const int steps = c.vertical ? c.rect.Height() : c.rect.Width();
        int prevRed = -1;
        for (int i = 0; i < steps; ++i) {
            const int x = c.vertical ? c.rect.left + 3 : c.rect.left + i;
            const int y = c.vertical ? c.rect.top + i : c.rect.top + 3;
            const ColorRef got = PixelAt(img, x, y);
            // Each band is one colour across the rectangle.
            const ColorRef across = c.vertical ? PixelAt(img, c.rect.right - 1, y) : PixelAt(img, x, c.rect.bottom - 1);
            EXPECT_EQ(got, across) << "band " << i;
            if (i == 0) {
                EXPECT_EQ(got, c.from);
            }
            // Linear in between, within rounding.
            const double t = static_cast<double>(i) / steps;
            // Since i stops at steps - 1, the second colour is approached but not reached. In the
            // last band of the first case t is 49/50 = 0.98, so red should be about 242 + 12 *
            // 0.98 = 253.76, give or take 1.
            EXPECT_NEAR(RedOf(got), RedOf(c.from) + (RedOf(c.to) - RedOf(c.from)) * t, 1.0) << "band " << i;
            EXPECT_NEAR(BlueOf(got), BlueOf(c.from) + (BlueOf(c.to) - BlueOf(c.from)) * t, 1.0) << "band " << i;
            // Red may repeat from one band to the next but not fall. Starting prevRed at -1 lets
            // the first band pass.
            if (RedOf(c.to) > RedOf(c.from)) {
                EXPECT_GE(RedOf(got), prevRed);
            }
            prevRed = RedOf(got);
        }
        // Nothing outside the rectangle.
        EXPECT_EQ(PixelAt(img, c.rect.right, c.rect.top), Rgb(0, 0, 0));
        // The right and bottom edges are exclusive, so these pixels are already outside.
        EXPECT_EQ(PixelAt(img, c.rect.left, c.rect.bottom), Rgb(0, 0, 0));
    }
}

TEST(Canvas, ColourKeyLeavesTargetWhereThePictureHasExactlyTheKey) {
    const ColorRef key = Rgb(255, 0, 255);
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(QColor(10, 200, 30));
    pic.setPixel(1, 1, qRgb(255, 0, 255));
    pic.setPixel(2, 2, qRgb(254, 0, 255));  // near the key is not the key
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 200));
    {
        QPainter p(&img);
        Canvas canvas(p);
        canvas.DrawPictureKeyed(pic, Rect{0, 0, 8, 8}, key);  // stretched 2x
        canvas.DrawPicture(pic, Rect{8, 8, 16, 16});        // no key: drawn as it is
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Each source pixel covers a 2x2 block. Target (3,2) comes from source (1,1), which
            // holds the key, so the blue background must remain there. Blending neighbours while
            // stretching would break the exact match.
            const ColorRef src = FromQColor(QColor(pic.pixel(x / 2, y / 2)));
            const ColorRef expected = src == key ? Rgb(0, 0, 200) : src;
            EXPECT_EQ(PixelAt(img, x, y), expected) << x << "," << y;
        }
    // This picture is stretched 2x as well: (10,10) is 2 pixels into it and shows source (1,1),
    // the key colour itself.
    EXPECT_EQ(PixelAt(img, 8 + 2, 8 + 2), key);
}

TEST(Canvas, CellsCopyUnscaledAndPartsStretch) {
    QImage strip(8, 2, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 9, 9)};
    // Four cells, each 2 pixels wide: x / 2 gives the cell, so columns 4 and 5 are blue.
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y) strip.setPixel(x, y, colours[x / 2]);
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        Canvas canvas(p);
        canvas.CopyCell(strip, 4, 0, Rect{0, 0, 2, 2});                   // third cell, as it is
        canvas.DrawPicturePart(strip, Rect{2, 0, 4, 2}, Rect{0, 4, 10, 6});  // second cell stretched
    }
    EXPECT_EQ(img.pixel(0, 0), colours[2]);
    EXPECT_EQ(img.pixel(1, 1), colours[2]);
    EXPECT_EQ(img.pixel(2, 0), qRgb(255, 255, 255)) << "a cell copy must not spill";
    // Row 5 lies in the stretched part. Green in all ten columns shows that no colour of the
    // neighbouring cells was mixed in at the ends.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(img.pixel(x, 5), colours[1]) << x;
}

TEST(Canvas, WrappedTextIsMeasuredAndClippedToItsRectangle) {
    const QFont font = MakeFont("DejaVu Sans", 17, 400, false);
    const std::string text = "a longer message that has to wrap over several lines inside the box";
    Rect one{10, 10, 400, 30};
    Rect oneLine = Canvas::MeasureText(font, "short", one, DT_SINGLELINE);
    // The box is 100 pixels wide and 20 high; its width makes the text wrap, while the measured
    // height may grow past it.
    Rect wrapped = Canvas::MeasureText(font, text, Rect{10, 10, 110, 30}, DT_WORDBREAK);
    EXPECT_LE(wrapped.right, 110 + 1) << "wrapped text is as wide as the box at most";
    EXPECT_GE(wrapped.Height(), 3 * oneLine.Height()) << "wrapping must add lines";
    EXPECT_GT(oneLine.Width(), 0);

    QImage img(200, 120, QImage::Format_RGB32);
    img.fill(Qt::white);
    // As wide as the box measured above, so the text wraps again, but with only 30 rows for at
    // least three lines.
    Rect box{10, 10, 110, 40};
    {
        QPainter p(&img);
        Canvas canvas(p);
        canvas.SelectFont(font);
        canvas.SetTextColor(Rgb(0, 0, 0));
        canvas.DrawText(text, box, DT_WORDBREAK);
    }
    bool inkInside = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Anything not pure white counts as ink, including the grey edges of smoothed letters.
            if (img.pixel(x, y) == qRgb(255, 255, 255)) continue;
            ASSERT_TRUE(box.Contains(x, y)) << "ink outside the box at " << x << "," << y;
            inkInside = true;
        }
    // Without this check, drawing nothing at all would pass.
    EXPECT_TRUE(inkInside);
}

TEST(Canvas, ColorRefKeepsRedInTheLowByte) {
    // Red 0x12 sits in bits 0-7, green 0x34 in 8-15 and blue 0x56 in 16-23. Qt's QRgb has red and
    // blue the other way round, so the conversions must swap them.
    EXPECT_EQ(Rgb(0x12, 0x34, 0x56), 0x00563412u);
    const QColor c = ToQColor(Rgb(48, 160, 238));
    EXPECT_EQ(c, QColor(48, 160, 238));
    EXPECT_EQ(FromQColor(c), Rgb(48, 160, 238));
}
