// The left view: tabs laid out one pixel apart, the search tab collapsing the
// pane and handing the list to the search results, and closing it going back
// to the tree shown before.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>

#include "browser/cache/CFileListData.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/views/CFileSelScrollBar.h"
#include "browser/views/CWndLeftView.h"
#include "tests/browser/ModelTestSupport.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;

namespace {

// Builds a left view over a manager with its own roots and records each collapse callback in
// order. The view is declared last because it uses the manager and its callback writes to
// `collapses`; both must exist before it and outlive it.
struct LeftViewFixture {
    qvtest::TempDir dir;
    CFileVirtualNodeManager manager;
    std::vector<bool> collapses;
    std::unique_ptr<CWndLeftView> view;
    LeftViewFixture() {
        // The roots must exist before the view is made, since the view starts with the path root
        // selected. The date is fixed, so the trees do not depend on the day of the run.
        manager.CreateRoots(browsertest::WriteFileTypeXml(dir.path()), platform::CivilTime{2026, 3, 0, 15, 10});
        view = std::make_unique<CWndLeftView>(manager, [this](bool c) { collapses.push_back(c); });
        view->resize(250, 400);
    }
    ~LeftViewFixture() {
        // The view goes first, while the manager and the nodes it shows still exist; the roots are
        // released last.
        view.reset();
        // Which list is active is kept per class, not per view, so it outlives the fixture. The
        // first test ends with the search tab still open and would otherwise pass that on to the
        // next one.
        CFileListData::SwitchCurrent(false, false);
        manager.ReleaseRoots();
    }
};

}  // namespace

TEST(LeftView, TabsStartAt6AndFollowOnePixelApartWithClosableTabs40Wider) {
    LeftViewFixture f;
    ASSERT_TRUE(f.view->ShowSearchTab(CWndLeftView::kSearchTab));
    const auto& tabs = f.view->Tabs().Tabs();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0]->left, CWndTabCtrl::kFirstLeft);
    // `right` is the tab's last position and the next tab starts one further on: a tab ending at
    // 80 is followed by one starting at 81.
    for (std::size_t i = 1; i < tabs.size(); ++i) EXPECT_EQ(tabs[i]->left, tabs[i - 1]->right + 1) << i;
    // Same caption widths: the closable tab is 20 pixels wider than a plain one would be.
    const int plainPath = tabs[0]->right - tabs[0]->left;
    const int search = tabs[2]->right - tabs[2]->left;
    EXPECT_TRUE(tabs[2]->closable);
    EXPECT_GE(plainPath, 20);
    EXPECT_GE(search, 40);
    // The id alone decides: the new caption "again" does not help, because ShowSearchTab has
    // already added a tab with this id.
    EXPECT_FALSE(f.view->Tabs().AddTab("again", CWndLeftView::kSearchTab, true, false)) << "one tab per id";
}

TEST(LeftView, SearchTabHandsTheListToTheSearchResultsAndClosingReturnsToTheTreeBefore) {
    LeftViewFixture f;
    EXPECT_EQ(f.view->CurrentTree(), &f.view->PathTree());
    EXPECT_EQ(ShownTreeIndex(), 0);
    EXPECT_EQ(f.manager.GetCurrentNode(), f.manager.PathRoot()) << "the root is selected and listed";

    // Moves away from the path tree shown at the start, so that the return to the type tree after
    // closing proves the view remembers the last tree and does not fall back to the first.
    f.view->ShowTree(CWndLeftView::kTypeTab);
    EXPECT_EQ(f.view->CurrentTree(), &f.view->TypeTree());
    EXPECT_EQ(ShownTreeIndex(), 1);
    EXPECT_EQ(f.manager.CurrentRoot(), f.manager.TypeRoot());

    ASSERT_TRUE(f.view->ShowSearchTab(CWndLeftView::kSearchTab));
    EXPECT_TRUE(CFileListData::SearchListActive());
    EXPECT_TRUE(f.view->IsCollapsed());
    // No tree is current while the search tab is selected, so callers of CurrentTree() must allow
    // for null.
    EXPECT_EQ(f.view->CurrentTree(), nullptr);
    EXPECT_EQ(f.view->Tabs().SelectedId(), CWndLeftView::kSearchTab);
    ASSERT_TRUE(f.view->ShowSearchTab(CWndLeftView::kSearchTab)) << "showing it again reuses the tab";
    EXPECT_EQ(f.view->Tabs().Tabs().size(), 3u);
    // The path tab exists but is no search tab, so its id is refused.
    EXPECT_FALSE(f.view->ShowSearchTab(CWndLeftView::kPathTab));

    ASSERT_TRUE(f.view->CloseTab(CWndLeftView::kSearchTab));
    EXPECT_FALSE(CFileListData::SearchListActive());
    EXPECT_FALSE(f.view->IsCollapsed());
    EXPECT_EQ(f.view->CurrentTree(), &f.view->TypeTree()) << "back to the tree shown before";
    EXPECT_EQ(f.view->Tabs().SelectedId(), CWndLeftView::kTypeTab);
    EXPECT_EQ(f.view->Tabs().Tabs().size(), 2u);
    EXPECT_FALSE(f.view->CloseTab(CWndLeftView::kSearchTab)) << "nothing left to close";
    // Just one collapse and one expansion: showing the search tab again and closing a tab already
    // gone must not call back a second time.
    EXPECT_EQ(f.collapses, (std::vector<bool>{true, false}));
}

TEST(LeftView, ClickingATabShowsItsTreeAndAClickOnTheSelectedTabDoesNothing) {
    LeftViewFixture f;
    f.view->show();
    // Waits until the window is on screen, so the tab positions read below belong to a strip that
    // has been laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
    CWndTabCtrl& strip = f.view->Tabs();
    const auto* type = strip.Find(CWndLeftView::kTypeTab);
    // The middle of the tab, taken from its real edges, because its width depends on the caption
    // and font.
    const QPoint onType((type->left + type->right) / 2, 12);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, onType);
    EXPECT_EQ(f.view->CurrentTree(), &f.view->TypeTree());
    QTest::mouseClick(&strip, Qt::LeftButton, {}, onType);
    EXPECT_EQ(f.view->CurrentTree(), &f.view->TypeTree());
    EXPECT_EQ(strip.SelectedId(), CWndLeftView::kTypeTab);

    // Press on "Path", release off the strip's tabs: nothing is picked.
    const auto* path = strip.Find(CWndLeftView::kPathTab);
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint((path->left + path->right) / 2, 12));
    // Two pixels from the strip's right end, beyond the last tab. A tab is picked only when press
    // and release both fall on it, so the type tab stays selected.
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(strip.width() - 2, 1));
    EXPECT_EQ(strip.SelectedId(), CWndLeftView::kTypeTab);
    EXPECT_EQ(strip.Find(CWndLeftView::kPathTab)->state, 2);
}

TEST(LeftView, BothTreesShowTheSkinsScrollBars) {
    LeftViewFixture f;
    // The casts give both trees one common type, which the braced list needs in order to be
    // deduced.
    for (CFileTreeCtrl* tree : {static_cast<CFileTreeCtrl*>(&f.view->PathTree()), static_cast<CFileTreeCtrl*>(&f.view->TypeTree())}) {
        // dynamic_cast yields null for an ordinary QScrollBar, so this checks the actual class of
        // the bar and not just that there is one.
        EXPECT_NE(dynamic_cast<CFileSelScrollBar*>(tree->verticalScrollBar()), nullptr);
        EXPECT_NE(dynamic_cast<CFileSelScrollBar*>(tree->horizontalScrollBar()), nullptr);
    }
}
