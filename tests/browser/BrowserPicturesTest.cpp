// The pictures every browser window shares: cut from the language folder's
// skin bitmaps by the skin's widths, loaded once per process, and the scroll
// bars' strips handed on.
#include <gtest/gtest.h>

#include <QPainter>
#include <filesystem>

#include "browser/views/BrowserPictures.h"
#include "browser/views/ImageList.h"

using namespace FileSelCtrl;

TEST(BrowserPictures, TheSkinBitmapsAreCutByTheSkinWidthsOnceAndMissingOnesStayEmpty) {
    const std::filesystem::path eng = std::filesystem::path(QV_SOURCE_DIR) / "Res" / "Eng";
    ResetBrowserPicturesForTests();
    EXPECT_TRUE(LoadBrowserPictures("/nonexistent-folder"));
    ASSERT_TRUE(Pictures().checkState.IsEmpty()) << "a folder without bitmaps leaves the lists empty";

    ASSERT_TRUE(LoadBrowserPictures(eng)) << "tried again while the check boxes are missing";
    const BrowserPictures& p = Pictures();
    struct Case {
        const char* what;
        const ImageList& list;
        int count, width;
    } cases[] = {
        {"check boxes", p.checkState, 4, 16},   {"large icons", p.iconView, 4, 27}, {"details", p.reportView, 4, 27},
        {"preview pane", p.splitterView, 4, 27}, {"search", p.previewView, 4, 27},  {"sort arrows", p.arrow, 2, 12},
        {"lost file", p.lostFile, 1, 9},         {"categories", p.treeType, 7, 16}, {"large categories", p.treeType32, 7, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.list.Count(), c.count) << c.what;
        EXPECT_EQ(c.list.ImageWidth(), c.width) << c.what;
    }
    EXPECT_FALSE(p.scrollNormal.isNull());
    EXPECT_FALSE(p.scrollClick.isNull());
    // The mask colour is see-through: the check box's corner shows what lies beneath.
    QImage under(16, 16, QImage::Format_ARGB32);
    under.fill(Qt::green);
    QPainter painter(&under);
    EXPECT_TRUE(p.checkState.Draw(painter, 1, QPoint(0, 0)));
    EXPECT_FALSE(p.checkState.Draw(painter, 4, QPoint(0, 0))) << "no fifth image";
    painter.end();
    EXPECT_EQ(under.pixelColor(0, 0), QColor(Qt::green));

    EXPECT_FALSE(LoadBrowserPictures(eng)) << "loaded once per process";
    ResetBrowserPicturesForTests();
}
