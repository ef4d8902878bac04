// The icon view over a list store: a million cells fetched only in view, a
// ready thumbnail drawn in the picture box, check boxes, clicks between cells,
// and the thumbnail message for the selected cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "ListTestSupport.h"
#include "browser/cache/CFileListData.h"
#include "browser/cache/CRowThumbnails.h"
#include "browser/lists/CFileIconCtrl.h"
#include "platform/ui/MessageTarget.h"

using namespace FileSelCtrl;
using listtest::MakeFile;
using listtest::RecordPtr;

namespace {

void Press(QWidget* to, QPoint pos) {
    listtest::SendMouse(to, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    listtest::SendMouse(to, QEvent::MouseButtonRelease, pos);
}

// The view is declared last and therefore destroyed first, while the store, owner and records it
// works with still exist.
class IconViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.Model().SetStore(&store);
        view.SetOwner(&owner);
        view.resize(600, 420);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void TearDown() override {
        view.Detach();
        // The thumbnails are shared by the whole process and filed under row pointers, so they are
        // dropped before this test's rows go.
        CRowThumbnails::Instance().Clear();
    }
    // The fixture keeps ownership and hands out a plain pointer, which stays valid when the vector
    // grows because only the owning pointers move.
    CFileNode* File(const std::string& name, std::uint8_t state = 0) {
        records.push_back(MakeFile(name, 100, state));
        return records.back().get();
    }
    platform::ui::MessageTarget* Target() { return &view; }

    CFileListData store;
    listtest::RecordingOwner owner;
    std::vector<RecordPtr> records;
    CFileIconCtrl view;
};

TEST_F(IconViewTest, AMillionCellsAreFetchedOnlyInView) {
    for (int i = 0; i < 100; ++i) File("p" + std::to_string(i) + ".png");
    // The million rows share 100 records, row i using record i % 100, which keeps the setup small
    // while the row count stays real.
    for (int i = 0; i < 1'000'000; ++i) store.AddFileRow(records[static_cast<std::size_t>(i % 100)].get());
    view.Attach();
    ASSERT_EQ(view.Model().rowCount(), 1'000'000);
    // Reset after Attach, so the figures cover only the jump and the repaint.
    view.Model().ResetStats();
    view.scrollTo(view.Model().index(600'000, 0), QAbstractItemView::PositionAtTop);
    view.viewport()->repaint();
    const auto& stats = view.Model().Stats();
    const int first = view.GetFirstVisibleIndex();
    EXPECT_GT(stats.fetches, 0);
    // The limits are set in pages, not exact cells: at most two pages of fetches, starting no more
    // than one page before the first visible cell.
    EXPECT_LE(stats.fetches, 2 * view.CellsPerPage());
    EXPECT_GE(stats.lowest, first - view.CellsPerPage());
    EXPECT_LE(stats.highest, view.GetLastVisibleIndex());
    // The target cell need not be the first in its line, so the first visible index may differ
    // from 600,000 by up to a page.
    EXPECT_NEAR(first, 600'000, view.CellsPerPage());
}

TEST_F(IconViewTest, AReadyThumbnailIsDrawnInThePictureBox) {
    store.AddFileRow(File("with.png"));
    store.AddFileRow(File("without.png"));
    view.Attach();
    QImage thumbnail(130, 52, QImage::Format_RGB32);
    thumbnail.fill(QColor(0, 128, 128));
    // The thumbnail is filed under the store's row object, not under the file record.
    CRowThumbnails::Instance().Set(store.GetRow(0).get(), thumbnail);
    view.doItemsLayout();  // the view lays new cells out lazily
    const QImage shot = view.viewport()->grab().toImage();
    const auto centreColour = [&](int index) {
        const QRect picture = CFileIconCtrl::PictureRect(view.CellRect(index));
        return QColor(shot.pixel(picture.center() + QPoint(1, 1)));
    };
    EXPECT_EQ(centreColour(0), QColor(0, 128, 128));
    // The second cell has no thumbnail and must not show the first one's colour.
    EXPECT_NE(centreColour(1), QColor(0, 128, 128));
    // Drawing notes the cell's index in the row, even for a row without a thumbnail.
    EXPECT_EQ(store.GetRow(1)->lastDrawnIndex, 1);
}

TEST_F(IconViewTest, CheckBoxesToggleWhenReadyAndClicksBetweenCellsDoNothing) {
    // Starts in check state 2, so the first click takes it to 0 and the second brings it back to
    // 2.
    store.AddFileRow(File("a.jpg", 2));
    store.AddFileRow(File("b.jpg"));
    view.Attach();
    view.SetReady(true);
    const QRect cell = view.CellRect(0);
    Press(view.viewport(), CFileIconCtrl::CheckBoxRectOf(cell).center());
    EXPECT_EQ(records[0]->GetCheckState(), 0);
    Press(view.viewport(), CFileIconCtrl::CheckBoxRectOf(cell).center());
    EXPECT_EQ(records[0]->GetCheckState(), 2);
    // Clicks on the check box change only the check state and leave nothing selected.
    EXPECT_EQ(view.SelectedIndex(), -1);
    // Between the two cells: neither selection nor anything else.
    const QRect second = view.CellRect(1);
    // Halfway between the first cell's right edge and the second's left edge, at the height of the
    // first cell's centre.
    Press(view.viewport(), QPoint((cell.right() + second.left()) / 2, cell.center().y()));
    EXPECT_EQ(view.SelectedIndex(), -1);
    Press(view.viewport(), CFileIconCtrl::PictureRect(second).center());
    EXPECT_EQ(view.SelectedIndex(), 1);
}

TEST_F(IconViewTest, ThumbnailMessageOfTheSelectedCellRefreshesThePreview) {
    store.AddFileRow(File("a.jpg"));
    store.AddFileRow(File("b.jpg"));
    view.Attach();
    view.SelectRow(1);
    // Counted after SelectRow, so anything the selection itself showed is left out.
    const std::size_t before = owner.shown.size();
    // The last argument is the row index. Row 0 is not selected, so its message shows nothing new,
    // while the one for row 1 shows that row exactly once more.
    platform::ui::SendMessage(Target(), kMsgListIconReady, 0);
    EXPECT_EQ(owner.shown.size(), before);
    platform::ui::SendMessage(Target(), kMsgListIconReady, 1);
    ASSERT_EQ(owner.shown.size(), before + 1);
    EXPECT_EQ(owner.shown.back(), store.GetRow(1).get());
}

}  // namespace
