// The pane base window and the splitter limits: repaint requests fold into
// one repaint, and the splitter stays between its two limits.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTest>

#include "browser/views/CWndBaseContainer.h"
#include "browser/views/SplitterLayout.h"

using namespace FileSelCtrl;

namespace {

// Counts its own paint events and draws nothing, so a test can compare the count before and after
// a request and tell one repaint from several.
class CountingPane : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

// With a client width of 800, a splitter of 4 and a right minimum of 55, the largest position is
// 800 - 4 - 1 - 55 = 740. A drag to 740 is accepted as it stands; one to 741 comes back as 740 and
// is refused. A right minimum of 300 lowers the limit to 495.
TEST(BrowserSplitter, DragPositionsAreClampedBetweenLeftMinimumAndRightRoom) {
    struct Case {
        const char* what;
        SplitterLayout layout;
        int dragged;
        int clamped;
        bool accepted;
    } cases[] = {
        {"left of the minimum", {800, 4, 55}, 40, 55, false},
        {"inside", {800, 4, 55}, 300, 300, true},
        {"right pane just wide enough", {800, 4, 55}, 800 - 4 - 1 - 55, 800 - 4 - 1 - 55, true},
        {"right pane one pixel short", {800, 4, 55}, 800 - 4 - 55, 800 - 4 - 1 - 55, false},
        {"preview pane raises the right minimum", {800, 4, 300}, 700, 800 - 300 - 4 - 1, false},
        {"empty client area leaves it alone", {0, 4, 55}, 40, 40, false},
    };
    for (const Case& c : cases) {
        const int clamped = c.layout.Clamp(c.dragged);
        EXPECT_EQ(clamped, c.clamped) << c.what;
        EXPECT_EQ(c.layout.Accepts(c.dragged), c.accepted) << c.what;
        // The empty area is left out because its position is returned unchanged: 0 - 40 - 4 - 1 is
        // negative and could never reach the right minimum.
        if (c.layout.clientWidth > 0) {
            EXPECT_GE(c.layout.clientWidth - clamped - c.layout.splitterWidth - 1, c.layout.rightMinimum) << c.what;
        }
    }
}

TEST(BrowserPaneBase, FiveRepaintRequestsWithinTheDelayGiveOneRepaint) {
    CWndBaseContainer base(CWndBaseContainer::kVerticalSplitter);
    base.resize(300, 200);
    auto* pane = new CountingPane(&base);
    pane->setGeometry(0, 0, 100, 100);
    // A child of the pane rather than of the base, so the test also proves that the deferred
    // repaint reaches nested windows.
    auto* inner = new CountingPane(pane);
    inner->setGeometry(0, 0, 50, 50);
    base.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&base));
    // Lets the paints caused by showing the window finish first; otherwise they would be counted
    // as answers to the requests.
    QTest::qWait(50);
    const int panesBefore = pane->paints;
    const int innerBefore = inner->paints;

    // Even turns post the scan message and odd ones the move message, so both kinds must share the
    // one pending repaint.
    for (int i = 0; i < 5; ++i) base.PostMessage(i % 2 ? kMsgMoved : kMsgScanStarted);
    QCoreApplication::processEvents();  // the five requests arrive; the timer runs
    EXPECT_TRUE(base.HasTimer(CWndBaseContainer::kRepaintTimer));
    EXPECT_EQ(pane->paints, panesBefore);  // nothing yet: the repaint is deferred
    EXPECT_TRUE(QTest::qWaitFor([&] { return !base.HasTimer(CWndBaseContainer::kRepaintTimer); }, 2000));
    // The timer is gone before the paint events need have arrived. The extra wait delivers them,
    // and would also let an unwanted second repaint show up in the counts.
    QTest::qWait(150);
    EXPECT_EQ(pane->paints, panesBefore + 1);
    EXPECT_EQ(inner->paints, innerBefore + 1);
}
