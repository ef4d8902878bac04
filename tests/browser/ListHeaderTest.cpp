// The report list's header on its own: divider drags keep columns at 80
// pixels or more, a column entered with the button held is pressed but not
// clicked, and an unavailable check box shows unchecked and ignores clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>
#include <vector>

#include "ListTestSupport.h"
#include "browser/lists/CHeaderCtrlEx.h"

using namespace FileSelCtrl;
using listtest::SendMouse;

namespace {


// Sends mouse events to the viewport of a lone header and checks column widths, item states and
// the calls that reach its owner. The fixture ties the header to an empty four-column model and to
// an owner that does nothing but log, so a test tells a click from a drag or a bare press by what
// was logged. The logs start empty for each test.
class RecordingHeaderOwner : public IHeaderOwner {
public:
    void CheckAll(bool checked) override { checks.push_back(checked); }
    void SortByColumn(bool ascending, int column) override { sorts.push_back({ascending, column}); }
    std::vector<bool> checks;
    std::vector<std::pair<bool, int>> sorts;
};

class ListHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        header.setModel(&model);
        header.SetOwner(&owner);
        const char* captions[] = {"Name", "Date", "Type", "Size"};
        // Four columns of 150 make 600 pixels, so they all fit the 700 pixel header and their
        // centres can be hit without scrolling.
        for (int c = 0; c < 4; ++c) {
            header.resizeSection(c, 150);
            header.AddItem(captions[c], c, c == 0, true);
        }
        header.resize(700, 26);
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    }
    QPoint Centre(int column) const {
        return QPoint(header.sectionViewportPosition(column) + header.sectionSize(column) / 2, 13);
    }
    // The move with no button comes first so that the pointer enters the column with the button
    // up; entering with it held would press the column without a click.
    void Click(QPoint p) {
        SendMouse(header.viewport(), QEvent::MouseMove, p, Qt::NoButton);
        SendMouse(header.viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton);
        SendMouse(header.viewport(), QEvent::MouseButtonRelease, p, Qt::NoButton);
    }

    QStandardItemModel model{0, 4};
    RecordingHeaderOwner owner;
    CHeaderCtrlEx header;
};

TEST_F(ListHeaderTest, DividerDragsStopAt80PixelsAndWideningIsAlwaysAccepted) {
    QWidget* area = header.viewport();
    const int left = header.sectionViewportPosition(1);
    const QPoint divider(left + header.sectionSize(1) - 1, 13);
    SendMouse(area, QEvent::MouseButtonPress, divider, Qt::LeftButton);
    // The divider is gripped at left + 149 with a width of 150. Measured from there, the move to
    // left + 79 asks for 80 pixels and the last one, to left + 40, for 41, which must be refused.
    for (int x : {left + 120, left + 90, left + 79, left + 40})
        SendMouse(area, QEvent::MouseMove, QPoint(x, 13), Qt::LeftButton);
    SendMouse(area, QEvent::MouseButtonRelease, QPoint(left + 40, 13), Qt::NoButton);
    EXPECT_EQ(header.sectionSize(1), CHeaderCtrlEx::kMinColumnWidth);
    EXPECT_TRUE(owner.sorts.empty()) << "a divider drag is no click";

    // The divider has moved with the narrowed column, so its place is worked out again: left + 79
    // at a width of 80.
    const QPoint narrow(left + header.sectionSize(1) - 1, 13);
    SendMouse(area, QEvent::MouseButtonPress, narrow, Qt::LeftButton);
    SendMouse(area, QEvent::MouseMove, QPoint(left + 300, 13), Qt::LeftButton);
    SendMouse(area, QEvent::MouseButtonRelease, QPoint(left + 300, 13), Qt::NoButton);
    EXPECT_GE(header.sectionSize(1), 290);
}

TEST_F(ListHeaderTest, EnteringWithTheButtonHeldPressesButDoesNotClick) {
    SendMouse(header.viewport(), QEvent::MouseMove, Centre(2), Qt::LeftButton);
    EXPECT_EQ(header.Item(2)->hover, 3);
    SendMouse(header.viewport(), QEvent::MouseButtonRelease, Centre(2), Qt::NoButton);
    EXPECT_TRUE(owner.sorts.empty());
    EXPECT_EQ(header.Item(2)->sort, 0);
    SendMouse(header.viewport(), QEvent::MouseMove, Centre(3), Qt::NoButton);  // out and in again
    Click(Centre(2));
    ASSERT_EQ(owner.sorts.size(), 1u);
    EXPECT_EQ(owner.sorts[0], std::make_pair(true, 2));
}

TEST_F(ListHeaderTest, AnUnavailableCheckBoxShowsUncheckedAndIgnoresClicks) {
    header.EnableChecks(true);
    const QPoint box = header.CheckBoxRect(0).center();
    Click(box);
    EXPECT_EQ(header.CheckState(), 3);
    EXPECT_EQ(owner.checks, std::vector<bool>{true});
    header.SetCheckAvailable(false);
    EXPECT_EQ(header.CheckState(), 1);
    header.SetCheckState(3);
    EXPECT_EQ(header.CheckState(), 1);
    Click(box);  // presses the column instead
    // The one entry is from the first click; the second went to column 0 as a sort.
    EXPECT_EQ(owner.checks.size(), 1u);
    ASSERT_EQ(owner.sorts.size(), 1u);
    EXPECT_EQ(owner.sorts[0].second, 0);
}

}  // namespace
