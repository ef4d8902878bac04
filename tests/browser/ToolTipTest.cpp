// The browser tooltip: where it opens near the screen's edges, and follow
// mode showing its text once per stay of the mouse over the owner.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "browser/views/CFileSelToolTip.h"

using FileSelCtrl::CFileSelToolTip;

TEST(BrowserToolTip, OpensBelowRightOfTheCursorUnlessAnEdgeIsInTheWay) {
    const QSize screen(1000, 800);
    const QSize tip(100, 20);
    struct Case {
        const char* what;
        QPoint cursor;
        QPoint at;
    } cases[] = {
        {"room everywhere", {100, 100}, {108, 116}},
        {"right edge", {950, 100}, {858, 116}},
        {"bottom edge: bottom one pixel above the cursor", {100, 770}, {108, 749}},
        {"bottom-right corner: above and left", {950, 770}, {850, 749}},
        {"exactly fitting on the right", {892, 100}, {900, 116}},
    };
    for (const Case& c : cases) EXPECT_EQ(CFileSelToolTip::Place(c.cursor, tip, screen), c.at) << c.what;
    // The bottom-edge case leaves the tip's bottom row one pixel above the cursor.
    const QPoint above = CFileSelToolTip::Place({100, 770}, tip, screen);
    EXPECT_EQ(above.y() + tip.height(), 770 - 1);
}

TEST(BrowserToolTip, FollowModeShowsOncePerStayAndAClickHidesItUntilTheMouseReturns) {
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    CFileSelToolTip tip;
    ASSERT_TRUE(tip.Create(&owner, CFileSelToolTip::kFollowMode, "Details"));

    auto move = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, owner.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&owner, &e);
    };
    move({10, 10});
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.Text(), "Details");

    QTest::mouseClick(&owner, Qt::LeftButton, {}, {20, 20});
    EXPECT_FALSE(tip.isVisible());
    move({30, 30});
    EXPECT_FALSE(tip.isVisible()) << "not again during the same stay";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&owner, &leave);
    move({40, 40});
    EXPECT_TRUE(tip.isVisible()) << "shown again after the mouse came back";
}

TEST(BrowserToolTip, HoverModeAsksTheOwnerBeforeHidingOutsideTheRectangle) {
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    bool keep = true;
    int asked = 0;
    CFileSelToolTip tip;
    ASSERT_TRUE(tip.Create(&owner, CFileSelToolTip::kHoverMode, {}, [&](int code, QPoint) {
        if (code == CFileSelToolTip::kLeftToolRect) ++asked;
        return keep;
    }));
    tip.ShowAt("row", QRect(0, 0, 50, 20), owner.mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(tip.isVisible());
    auto move = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, owner.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&owner, &e);
    };
    move({10, 10});
    EXPECT_EQ(asked, 0) << "inside the rectangle nothing is asked";
    move({100, 50});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(tip.isVisible()) << "the owner kept it";
    keep = false;
    move({120, 50});
    EXPECT_FALSE(tip.isVisible());
}

TEST(BrowserToolTip, ANewTipGrowsOutOfItsCentreAndANewTextChangesAShownTipInPlace) {
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    CFileSelToolTip tip;
    ASSERT_TRUE(tip.Create(&owner, CFileSelToolTip::kHoverMode, QString()));
    tip.ShowAt("Large icons", QRect(0, 0, 50, 20), QPoint(100, 100));
    ASSERT_TRUE(tip.isVisible());
    const QRect target = tip.TargetRect();
    EXPECT_EQ(target.topLeft(), QPoint(108, 116));
    EXPECT_LT(tip.geometry().width(), target.width()) << "still sliding in";
    QTRY_COMPARE_WITH_TIMEOUT(tip.geometry(), target, 2000);

    tip.ShowAt("Details and more", QRect(0, 0, 50, 20), QPoint(100, 100));
    EXPECT_EQ(tip.geometry(), tip.TargetRect()) << "no second slide while shown";
    EXPECT_GT(tip.geometry().width(), target.width());
    tip.Hide();
    EXPECT_FALSE(tip.isVisible());
}
