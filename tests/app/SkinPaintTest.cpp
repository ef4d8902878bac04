// What skinned windows put on the screen, checked on grabbed pixels: the
// gradient band, a colour-keyed footer picture, the three-part push button
// and the owner-drawn button's strip cells.
#include <gtest/gtest.h>

#include <QTest>

#include "app/ResourceManager.h"
#include "app/skin/CMsBtn.h"
#include "app/skin/PreviewPaneFlag.h"
#include "app/skin/SkinItemFactory.h"
#include "app/skin/UiSdkWndBase.h"
#include "tests/app/SkinTestSupport.h"

using namespace platform::ui;
using skintest::Pixel;

namespace {

// A page's memory bitmap reaches the screen one pixel to the right.
constexpr int kPageDx = 1;

// Builds a page, grabs it and lets it go; the image returned does not depend on the window.
// Without `items` the page is empty. Global settings such as PreviewPaneShown have to be set
// before the call.
QImage GrabPage(int gradient, int footer, const char* items = nullptr, int w = 400, int h = 200) {
    UiCtrl::UiSdkWndBase page("PaintPage", gradient, footer, 0);
    page.Create(nullptr, 0, 0, w, h, WS_VISIBLE);
    skintest::Xml xml(items != nullptr ? items : "<W/>");
    UiCtrl::BuildSkinItems(xml.Root(), &page, page.Items());
    QCoreApplication::processEvents();
    return page.grab().toImage();
}

}  // namespace

// With h = 200 the band's line is row 150 and the gradient is checked on rows 151 to 198.
TEST(SkinPaint, GradientBandRunsLightToLighterUnderItsLine) {
    const int h = 200, w = 400;
    const QImage shot = GrabPage(1, 0, nullptr, w, h);
    EXPECT_EQ(Pixel(shot, 50, h - 51), Rgb(255, 255, 255)) << "above the band the page is white";
    EXPECT_EQ(Pixel(shot, 50, h - 50), Rgb(230, 230, 230)) << "the band's top line";
    int previous = 0;
    for (int y = h - 49; y < h - 1; ++y) {
        const ColorRef c = Pixel(shot, 50, y);
        // Compares x 50 with x 390, so a gradient running sideways would fail.
        EXPECT_EQ(c, Pixel(shot, w - 10, y)) << "one colour per row, row " << y;
        EXPECT_EQ(RedOf(c), GreenOf(c));
        EXPECT_GE(RedOf(c), 242);
        EXPECT_LE(RedOf(c), 254);
        // Equal neighbours are allowed: 48 rows share at most the 13 values from 242 to 254.
        EXPECT_GE(RedOf(c), previous) << "lighter downwards, row " << y;
        previous = RedOf(c);
    }
    EXPECT_GE(previous, 253) << "nearly the bottom colour at the bottom";
    // The same page without the gradient flag, probed at row 180, which lies inside the band
    // above.
    QImage flat = GrabPage(0, 0, nullptr, w, h);
    EXPECT_EQ(Pixel(flat, 50, h - 20), Rgb(255, 255, 255)) << "no band without the flag";
}

TEST(SkinPaint, APageCoversEveryPixelItIsAskedToPaint) {
    // Pages paint without erasing: whatever the page leaves out keeps what
    // was there before (another page's text and scroll bars). Rendered over
    // red, no red may be left.
    UiCtrl::UiSdkWndBase page("PaintPage", 1, 0, 0);
    page.Create(nullptr, 0, 0, 300, 120, WS_VISIBLE);
    QCoreApplication::processEvents();
    QImage shot(page.size(), QImage::Format_RGB32);
    // Red does not occur in the page's own colours, so a red pixel found later is one the page
    // left out.
    shot.fill(Qt::red);
    page.render(&shot);
    int red = 0;
    // Looks at all pixels, not samples, because a gap may be a single column, such as the one the
    // bitmap's shift to the right could leave at x = 0.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) red += shot.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    EXPECT_EQ(red, 0);
}

TEST(SkinPaint, FooterPictureFollowsThePreviewPaneAndLeavesTheBandShowingWhereItIsWhite) {
    const int h = 200, w = 400;
    // The page with the band but no footer, to compare with wherever the picture lets the band
    // through.
    const QImage band = GrabPage(1, 0, nullptr, w, h);
    struct Case {
        int previewShown;
        int picture;
    } cases[] = {{0, 525}, {1, 541}};
    for (const Case& c : cases) {
        PreviewPaneShown = c.previewShown;
        const QImage withFooter = GrabPage(1, 1, nullptr, w, h);
        // Put back straight after the grab, before an assertion can return and leave the global
        // set for later tests.
        PreviewPaneShown = 0;
        auto footer = ResourceManager::GetInstance()->LoadResourceImage(c.picture, kResourceBitmap);
        ASSERT_NE(footer, nullptr);
        ASSERT_EQ(footer->height(), 50) << "the footer is drawn 50 pixels high, unscaled vertically";
        int keyed = 0, drawn = 0;
        for (int y = h - 49; y < h - 1; ++y) {
            // Page row 151 is picture row 1. One pixel from the picture's middle column stands for
            // the whole row.
            const ColorRef source = FromQColor(QColor(footer->pixel(footer->width() / 2, y - (h - 50))));
            // x is 6, 200 and 397: near both ends and in the middle. All three are held against
            // the same source pixel, so the test relies on rows of one colour at these places.
            for (int x : {kPageDx + 5, w / 2, w - 3}) {
                if (source == Rgb(255, 255, 255)) {
                    EXPECT_EQ(Pixel(withFooter, x, y), Pixel(band, x, y)) << x << "," << y;
                    ++keyed;
                } else {
                    EXPECT_EQ(Pixel(withFooter, x, y), source) << "picture " << c.picture << " at " << x << "," << y;
                    ++drawn;
                }
            }
        }
        // Both kinds of pixel must have occurred, or one of the two branches above would have
        // checked nothing.
        EXPECT_GT(keyed, 0);
        EXPECT_GT(drawn, 0);
    }
}

// The four colours show which source column each screen pixel came from. Blue lies in columns 45
// to 74, which the wide button must not use and the narrow one must.
TEST(SkinPaint, WidePushButtonKeepsItsEndsAndTilesItsMiddle) {
    // A test face: 25 red, 20 green, 30 blue, 5 yellow columns (80 x 28).
    QImage face(80, 28, QImage::Format_RGB32);
    for (int x = 0; x < 80; ++x) {
        const QRgb c = x < 25 ? qRgb(255, 0, 0) : x < 45 ? qRgb(0, 255, 0) : x < 75 ? qRgb(0, 0, 255) : qRgb(255, 255, 0);
        for (int y = 0; y < 28; ++y) face.setPixel(x, y, c);
    }
    // Added before the page is built, since the items name the picture by this id.
    ResourceManager::GetInstance()->AddImage(91001, kResourceBitmap, face);
    const QImage shot = GrabPage(0, 0,
                                 "<W><b id='1' type='3' left='10' top='10' right='310' bottom='38' normal='91001' "
                                 "over='91001' click='91001' disable='91001'/>"
                                 "<b id='2' type='3' left='10' top='50' right='100' bottom='78' normal='91001' "
                                 "over='91001' click='91001' disable='91001'/></W>");
    struct Case {
        int left, right, row;
        bool threeParts;
    } cases[] = {{10, 310, 24, true}, {10, 100, 64, false}};
    for (const Case& c : cases) {
        int blue = 0;
        for (int x = c.left; x < c.right; ++x) {
            const ColorRef got = Pixel(shot, x + kPageDx, c.row);
            if (got == Rgb(0, 0, 255)) ++blue;
            if (!c.threeParts) continue;
            // For the wide button, 10 to 34 is red, 35 to 304 green and 305 to 309 yellow.
            const ColorRef expected = x < c.left + 25         ? Rgb(255, 0, 0)
                                      : x < c.right - 5       ? Rgb(0, 255, 0)
                                                              : Rgb(255, 255, 0);
            EXPECT_EQ(got, expected) << "x " << x;
        }
        if (c.threeParts) {
            EXPECT_EQ(blue, 0) << "the middle is tiled from columns 25..44 only";
        } else {
            // Stretched from 80 to 90 columns, the 30 blue ones become 30 * 90 / 80 = 33 in whole
            // numbers; the 2 allows for rounding at the edges.
            EXPECT_NEAR(blue, 30 * (c.right - c.left) / 80, 2) << "a narrow button is one stretch";
        }
    }
}

TEST(SkinPaint, OwnerDrawnButtonShowsTheCellOfItsState) {
    auto strip = ResourceManager::GetInstance()->LoadResourceImage(492, kResourceBitmap);
    ASSERT_NE(strip, nullptr);
    // The strip is four cells of equal width side by side.
    const int cw = strip->width() / 4, ch = strip->height();
    const Rect cells[4] = {{0, 0, cw, ch}, {cw, 0, 2 * cw, ch}, {2 * cw, 0, 3 * cw, ch}, {3 * cw, 0, 4 * cw, ch}};
    // Two probes, a corner and the middle: together they tell every cell apart.
    const QPoint probes[2] = {{2, 2}, {cw / 2, ch / 2}};
    using Look = std::pair<ColorRef, ColorRef>;
    auto cellPixel = [&](int i) {
        return Look{FromQColor(QColor(strip->pixel(cells[i].left + probes[0].x(), probes[0].y()))),
                    FromQColor(QColor(strip->pixel(cells[i].left + probes[1].x(), probes[1].y())))};
    };
    // Compares all six pairs first: if two cells looked alike, the checks below could pass with
    // the wrong one.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) ASSERT_NE(cellPixel(i), cellPixel(j)) << "cells " << i << " and " << j;
    auto lookOf = [&](const QImage& img) {
        return Look{Pixel(img, probes[0].x(), probes[0].y()), Pixel(img, probes[1].x(), probes[1].y())};
    };

    QWidget parent;
    parent.resize(100, 100);
    CMsBtn button(&parent);
    // Exactly one cell in size, so a probe on the button and the same probe in the cell meet the
    // same pixel.
    button.setGeometry(10, 10, cw, ch);
    button.SetBitmap(492, cells[0], cells[1], cells[2], cells[3]);
    parent.show();
    // Grabs anew on each call, so it shows the state at that moment.
    auto shown = [&] { return lookOf(button.grab().toImage()); };
    const QPoint inside(cw / 2, ch / 2);

    EXPECT_EQ(shown(), cellPixel(CMsBtn::kNormal));
    skintest::Move(&button, inside);
    EXPECT_EQ(shown(), cellPixel(CMsBtn::kNormal)) << "hover only after resting 10 ms";
    // Waits for the hover itself instead of a fixed time, so a slow machine does not fail the
    // test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button.IsHovering(); }, 5000));
    EXPECT_EQ(shown(), cellPixel(CMsBtn::kHover));
    // Sets the state in code; no mouse button is involved, so the pointer can leave while the
    // button stays down.
    button.setDown(true);
    EXPECT_EQ(shown(), cellPixel(CMsBtn::kPressed)) << "held down while hovering";
    skintest::Leave(&button);
    EXPECT_EQ(shown(), cellPixel(CMsBtn::kNormal)) << "held down after the pointer left";
    button.setDown(false);
    button.setEnabled(false);
    skintest::Move(&button, inside);
    // Four times the 10 ms rest, long enough for a hover to have shown if a disabled button
    // allowed one.
    QTest::qWait(40);
    EXPECT_EQ(shown(), cellPixel(CMsBtn::kDisabled)) << "disabled whatever the mouse does";

    CMsBtn check(&parent, 0x3 /* an auto check box style */);
    check.setGeometry(40, 10, cw, ch);
    check.SetBitmap(492, cells[0], cells[1], cells[2], cells[3]);
    // The parent is already visible, and Qt does not show children added after that by itself.
    check.show();
    skintest::Move(&check, inside);
    QTest::qWait(40);
    EXPECT_EQ(lookOf(check.grab().toImage()), cellPixel(CMsBtn::kNormal))
        << "a check box keeps its normal cell under the mouse";
    // Two clicks, one to set the check and one to clear it.
    QTest::mouseClick(&check, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(check.IsButtonChecked());
    QTest::mouseClick(&check, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(check.IsButtonChecked());
}
