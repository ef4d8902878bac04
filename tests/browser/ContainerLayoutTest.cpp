// The browser container's layout: the splitter's first place, refused and
// clamped drags, room for the preview pane, and the collapsed left view.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QTest>

#include "browser/cache/CFileListData.h"
#include "browser/control/CFileSelCtrlContainer.h"
#include "browser/control/CWndRightView.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/views/BrowserSkin.h"
#include "tests/browser/ModelTestSupport.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;

namespace {

// A shown container of 800 by 500 over freshly created roots. The order matters both ways: the
// roots exist before the container is built on the manager, and the container is gone before they
// are released. The right pointer refers to a view reached through the container, so it is valid
// only as long as that lives.
struct ContainerFixture {
    qvtest::TempDir dir;
    CFileVirtualNodeManager manager;
    std::unique_ptr<CFileSelCtrlContainer> container;
    CWndRightView* right = nullptr;
    ContainerFixture() {
        manager.CreateRoots(browsertest::WriteFileTypeXml(dir.path()), platform::CivilTime{2026, 3, 0, 15, 10});
        container = std::make_unique<CFileSelCtrlContainer>(manager);
        right = &container->RightView();
        container->resize(800, 500);
        container->show();  // a hidden window gets its size events only when shown
        // EXPECT rather than ASSERT, because the fatal form returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(container.get()));
    }
    ~ContainerFixture() {
        // Destroyed by hand, since the member would otherwise go only after this body has run,
        // when the roots are already released.
        container.reset();
        CFileListData::SwitchCurrent(false, false);
        manager.ReleaseRoots();
    }
    // Read from the current skin at each call, so the expected positions follow the skin instead
    // of a fixed number.
    int S() const { return Skin().splitterWidth; }
};

}  // namespace

// Clamping and laying out treat a bad position differently: ClampSplitterPos turns 40 into the
// minimum of 55, while Relayout given the same 40 ignores it and stays at 200. The views are 499
// high in a window of 500.
TEST(BrowserContainer, FirstLayoutPutsTheSplitterAt200AndDragsAreClampedOrRefused) {
    ContainerFixture f;
    CFileSelCtrlContainer& c = *f.container;
    EXPECT_EQ(c.SplitterPos(), 200);
    EXPECT_EQ(c.LeftView().geometry(), QRect(0, 0, 200, 499));
    EXPECT_EQ(f.right->geometry(), QRect(200 + f.S(), 0, 800 - 200 - f.S(), 499));

    EXPECT_EQ(c.ClampSplitterPos(40), 55);
    EXPECT_EQ(c.ClampSplitterPos(790), 800 - 55 - f.S() - 1);
    c.Relayout(true, 40);
    EXPECT_EQ(c.SplitterPos(), 200) << "a refused drag keeps the layout";
    c.Relayout(true, 300);
    EXPECT_EQ(c.SplitterPos(), 300);
    EXPECT_EQ(f.right->x(), 300 + f.S());
}

// Until the user moves the splitter the left pane is as wide as its trees'
// texts want, from 200 pixels up to two fifths of the width: a maximised
// window shows a long partition caption whole; a placed splitter stays.
TEST(BrowserContainer, TheLeftPaneFitsItsTextsWhileTheUserHasNotPlacedTheSplitter) {
    // Each row gets a new fixture, because a splitter placed in one row would switch off the
    // fitting in the next. Two fifths of the width is 760 pixels at 1900 and 320 at 800.
    struct Case {
        const char* what;
        int width;
        std::string caption;
        int placed;  // a splitter the user placed first (0: none)
        enum { kFirst, kFits, kTwoFifths, kPlaced } expected;
        bool captionLater = false;  // the caption comes after the window has grown
    };
    const std::string longCaption = "Lost Partition1(FAT32) on the disk labelled Holiday photographs";
    const Case cases[] = {
        {"default size, a short caption", 800, "Disk", 0, Case::kFirst},
        {"maximised, a long caption", 1900, longCaption, 0, Case::kFits},
        {"maximised, a caption longer than the room", 1900, std::string(60, 'W') + longCaption, 0, Case::kTwoFifths},
        {"maximised after the user placed it", 1900, longCaption, 260, Case::kPlaced},
        {"maximised, then a long caption comes", 1900, longCaption, 0, Case::kFits, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContainerFixture f;
        CFileSelCtrlContainer& c2 = *f.container;
        if (!c.captionLater) f.manager.SetRootCaption(c.caption.c_str());
        QCoreApplication::processEvents();
        // Relayout with true and an accepted position counts as the user's own placement; from
        // then on the pane stays at 260 even when the window grows to 1900.
        if (c.placed != 0) c2.Relayout(true, c.placed);
        c2.resize(c.width, 500);
        QCoreApplication::processEvents();
        // Here the window already has its final width, so only the caption change can trigger the
        // new fit.
        if (c.captionLater) f.manager.SetRootCaption(c.caption.c_str());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const int pane = c2.LeftView().width();
        // Measured with the path tree's own font, so the comparison holds whatever font the
        // machine uses.
        const QFontMetrics metrics(c2.LeftView().PathTree().font());
        switch (c.expected) {
            case Case::kFirst: EXPECT_EQ(pane, 200); break;
            case Case::kFits:
                EXPECT_GE(pane, metrics.horizontalAdvance(QString::fromStdString(c.caption))) << "the caption is cut";
                // Strictly less than two fifths, which tells a pane fitted to its text from one
                // stopped at the upper limit.
                EXPECT_LT(pane, c.width * 2 / 5);
                break;
            case Case::kTwoFifths: EXPECT_EQ(pane, c.width * 2 / 5); break;
            case Case::kPlaced: EXPECT_EQ(pane, c.placed); break;
        }
    }
}

// The threshold is exact: a right side of 295 leaves the splitter alone, and 294, one pixel less,
// moves it. The move then gives 296, one more than the room asked for.
TEST(BrowserContainer, PreviewRoomMovesTheSplitterOnlyWhenTheRightSideIsTooNarrow) {
    ContainerFixture f;
    CFileSelCtrlContainer& c = *f.container;
    const int justEnough = 800 - f.S() - CFileSelCtrlContainer::kPreviewRoom;  // right side of 295
    c.Relayout(true, justEnough);
    c.EnsurePreviewRoom();
    EXPECT_EQ(c.SplitterPos(), justEnough);
    c.Relayout(true, justEnough + 1);  // 294
    c.EnsurePreviewRoom();
    EXPECT_EQ(800 - c.SplitterPos() - f.S(), 296);
}

TEST(BrowserContainer, ShowingThePreviewPaneMakesRoomAndRaisesTheRightMinimum) {
    ContainerFixture f;
    CFileSelCtrlContainer& c = *f.container;
    c.Relayout(true, 800 - f.S() - 100);  // a right view of 99 pixels
    // No call to EnsurePreviewRoom here: showing the pane must move the splitter by itself.
    f.right->ShowPreviewPane(true);
    EXPECT_GE(800 - c.SplitterPos() - f.S(), CFileSelCtrlContainer::kPreviewRoom + 1);
    const int minimum = f.right->GetMinWidth();
    EXPECT_GT(minimum, 55);
    // The clamp formula turned round: the largest position is 800 - minimum - splitter - 1, so
    // subtracting it again must give back the minimum the right view reports.
    EXPECT_EQ(800 - c.ClampSplitterPos(790) - f.S() - 1, minimum) << "drags keep the pane's room";
    f.right->ShowPreviewPane(false);
    // The raised minimum lasts only while the pane is shown; hiding it brings the limit back to
    // 55.
    EXPECT_EQ(c.ClampSplitterPos(790), 800 - 55 - f.S() - 1);
}

TEST(BrowserContainer, EnablingAndClearingReachTheRightView) {
    ContainerFixture f;
    CFileSelCtrlContainer& c = *f.container;
    // One call on the container has to reach both sides: the command strip and preview on the
    // right, the path tree on the left.
    c.EnableViews(false);
    EXPECT_FALSE(f.right->CommandStrip().Button(CWndRightCommand::kIconView).isEnabled());
    EXPECT_FALSE(f.right->IsPreviewShown());
    EXPECT_FALSE(c.LeftView().PathTree().IsReady());
    c.EnableViews(true);
    EXPECT_TRUE(f.right->CommandStrip().Button(CWndRightCommand::kIconView).isEnabled());
    EXPECT_TRUE(f.right->IsPreviewShown()) << "enabling shows the report list with the preview pane";
    EXPECT_TRUE(c.LeftView().PathTree().IsReady());
    c.ResetViews();
    EXPECT_EQ(f.right->ReportList().Model().ItemCount(), 0);
}

TEST(BrowserContainer, CollapsedLeftViewLeavesTheWholeAreaToTheRightSideAcrossResizes) {
    ContainerFixture f;
    CFileSelCtrlContainer& c = *f.container;
    // Opening the search tab is what collapses the left view, down to the height of the command
    // strip.
    ASSERT_TRUE(c.ShowSearchTab());
    EXPECT_TRUE(c.LeftView().IsCollapsed());
    EXPECT_EQ(c.LeftView().height(), Skin().commandHeight);
    c.resize(640, 400);
    // While collapsed, neither the left pane nor the splitter takes width: the right view starts
    // at 0 and spans all 640 pixels, even after a resize.
    EXPECT_EQ(f.right->geometry(), QRect(0, 0, 640, 399));
    ASSERT_TRUE(c.CloseSearchTab());
    EXPECT_FALSE(c.LeftView().IsCollapsed());
    // The splitter position survives the collapse, and the left pane returns to it with the height
    // of the resized window.
    EXPECT_EQ(c.LeftView().geometry(), QRect(0, 0, c.SplitterPos(), 399));
}

TEST(BrowserContainer, ReloadedSkinRecaptionsTheTabsAndANewSearchTabTakesRowThree) {
    const std::filesystem::path res = std::filesystem::path(QV_SOURCE_DIR) / "Res";
    ContainerFixture f;
    CFileSelCtrlContainer& c = *f.container;
    ASSERT_TRUE(c.ReloadSkin(res / "Fra" / "FileSelCtrl.xml"));
    // A reference, not a copy, so the later reloads and the added search tab are seen through it.
    const auto& tabs = c.LeftView().Tabs().Tabs();
    EXPECT_EQ(tabs[0]->caption.toStdString(), Skin().treeNames[0]);
    EXPECT_EQ(tabs[0]->caption, "Chemin");
    EXPECT_EQ(tabs[1]->left, tabs[0]->right + 1) << "laid out again for the new caption";
    ASSERT_TRUE(c.ShowSearchTab());
    // Tab index and name row differ here: the third tab takes its caption from row 3, not row 2.
    EXPECT_EQ(tabs[2]->caption.toStdString(), Skin().treeNames[3]);
    ASSERT_TRUE(c.ReloadSkin(res / "Eng" / "FileSelCtrl.xml"));  // other tests expect the English skin
    EXPECT_EQ(tabs[0]->caption, "Path");
}
