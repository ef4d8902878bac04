// Skinned scroll bars: thumb size and place, what a press hits, thumb drags
// limited to the last position, and a bar on a real list view scrolling it.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "browser/views/CFileSelScrollBar.h"
#include "browser/views/ScrollBarGeometry.h"

using FileSelCtrl::CFileSelScrollBar;
using FileSelCtrl::ScrollBarGeometry;

namespace {

// Checks the scroll bar's arithmetic on plain ScrollBarGeometry values first, then the widget
// built on it inside a real list. This helper takes the track length alone and adds an arrow of s
// pixels at each end, so a track of 200 gives a bar of 218 with the track on pixels 9 to 208. The
// pixel numbers in the first two tests follow from that layout.
ScrollBarGeometry Bar(int track, int min, int max, int page, int pos, int s = 9) {
    ScrollBarGeometry g;
    g.partSize = s;
    g.length = track + 2 * s;
    g.minimum = min;
    g.maximum = max;
    g.page = page;
    g.position = pos;
    return g;
}

}  // namespace

// The thumb's share of the track is page / (max - min + 1): 10 of 100 on 200 pixels is 20. The
// last position is 99 - 10 + 1 = 90, so position 45 moves the thumb half of the 180 free pixels.
TEST(SkinnedScrollBar, ThumbLengthAndPlaceFollowTheRange) {
    struct Case {
        const char* what;
        ScrollBarGeometry g;
        int top;     // thumb's first pixel along the bar
        int length;  // thumb's length
    } cases[] = {
        {"page 10 of 100 on 200 pixels", Bar(200, 0, 99, 10, 0), 9, 20},
        {"tiny page keeps 6 pixels", Bar(200, 0, 999, 1, 0), 9, 6},
        {"last position ends at the track's end", Bar(200, 0, 99, 10, 90), 9 + 180, 20},
        {"middle", Bar(200, 0, 99, 10, 45), 9 + 90, 20},
        {"page covering everything", Bar(200, 0, 99, 100, 0), 9, 200},
    };
    for (const Case& c : cases) {
        const QRect thumb = c.g.Thumb();
        EXPECT_EQ(thumb.top(), c.top) << c.what;
        EXPECT_EQ(thumb.height(), c.length) << c.what;
        // QRect's bottom is the last pixel inside it, hence the - 1.
        EXPECT_LE(thumb.bottom(), 9 + 200 - 1) << c.what;
    }
    EXPECT_TRUE(Bar(200, 0, 0, 0, 0).Thumb().isEmpty()) << "empty range: no thumb";
}

TEST(SkinnedScrollBar, PressesHitArrowsThumbOrTrackAndDragsStopAtTheLastPosition) {
    const ScrollBarGeometry g = Bar(200, 0, 99, 10, 45);  // thumb 99..118
    struct Case {
        // The arrows cover pixels 0 to 8 and 209 to 217; what remains outside the thumb is a page
        // up or page down area.
        int y;
        int hit;
    } hits[] = {{0, ScrollBarGeometry::kLineUp}, {50, ScrollBarGeometry::kPageUp}, {100, ScrollBarGeometry::kThumbTrack},
                {150, ScrollBarGeometry::kPageDown}, {212, ScrollBarGeometry::kLineDown}};
    for (const Case& c : hits) EXPECT_EQ(g.HitTest({4, c.y}), c.hit) << c.y;

    // (last - min) * delta / (track - thumb) = 90 * delta / 180 positions.
    struct Drag {
        int delta;
        int position;
    } drags[] = {{0, 45}, {18, 54}, {-18, 36}, {1000, 90}, {-1000, 0}};
    // A drag of 18 pixels is 90 * 18 / 180 = 9 positions, so 45 becomes 54. 1000 pixels would give
    // 545 and is held at 90.
    for (const Drag& d : drags) EXPECT_EQ(g.DragPosition(45, d.delta), d.position) << d.delta;
    // Here the track minus the thumb is 0, which the formula would divide by.
    EXPECT_EQ(Bar(200, 0, 99, 100, 0).DragPosition(0, 50), 0) << "a thumb filling the track does not move";
}

TEST(SkinnedScrollBar, OnAListViewTheArrowsScrollAndTheTrackDoesNot) {
    QListWidget list;
    for (int i = 0; i < 200; ++i) list.addItem(QString::number(i));
    list.resize(150, 200);
    // Attach first: the list's vertical bar is fetched and cast only after this call.
    ASSERT_TRUE(CFileSelScrollBar::AttachTo(&list));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    auto* bar = dynamic_cast<CFileSelScrollBar*>(list.verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    // 200 rows cannot fit in 200 pixels, so there must be something to scroll.
    ASSERT_GT(bar->maximum(), 0);
    const ScrollBarGeometry g = bar->Geometry();

    QTest::mouseClick(bar, Qt::LeftButton, {}, g.SecondArrow().center());
    EXPECT_EQ(bar->value(), 1);
    const QPoint onTrack(g.partSize / 2, g.length - g.partSize - 3);
    // The geometry is read again because the position has changed since g was taken. The point
    // lies just before the second arrow, well below a thumb that is still near the top.
    ASSERT_EQ(bar->Geometry().HitTest(onTrack), ScrollBarGeometry::kPageDown);
    QTest::mouseClick(bar, Qt::LeftButton, {}, onTrack);
    EXPECT_EQ(bar->value(), 1) << "track clicks do not scroll";
    QTest::mouseClick(bar, Qt::LeftButton, {}, g.FirstArrow().center());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(list.verticalScrollBar()->value(), bar->value());
}
