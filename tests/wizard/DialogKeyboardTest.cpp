// The keyboard in the wizard's dialogs, by real key presses: Tab walks every
// control of the recovery's target choice, of its result (with the list of
// damaged files), of a box with three answers, of the search and of About in
// reading order, each with a visible focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <functional>

#include "app/about/AboutDlg.h"
#include "app/skin/QMTMessageBox.h"
#include "browser/search/SearchDlg.h"
#include "tests/support/TempDir.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tests/support/TabWalk.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/SelExportPathDlg.h"

namespace {

using namespace tabwalk;

// Walks the dialog once it is up and closes it; the walk, for more checks.
TabWalk WalkModal(platform::ui::Dialog& dialog, const std::function<void()>& close) {
    TabWalk walk;
    rectest::ModalDriver driver([&](QWidget* w) {
        if (w != &dialog) return;
        walk = WalkTab(dialog, 40);
        ExpectReadableRound(dialog, walk);
        close();
    });
    dialog.DoModal();
    EXPECT_EQ(driver.count, 1) << "the dialog never came up";
    return walk;
}

TEST(DialogKeyboard, EveryDialogsControlsInReadingOrderWithAVisibleFocus) {
    rectest::RecordingShell shell;
    RecoveryGraph graph{ScanDriverOptions{}};
    qvtest::TempDir target;
    {
        SCOPED_TRACE("the recovery's target");
        SelExportPathDlg dialog(nullptr, &graph);
        const TabWalk walk = WalkModal(dialog, [&] { dialog.EndDialog(platform::ui::IDCANCEL); });
        EXPECT_GE(walk.stops.size(), 3u) << "the folder tree, OK and Cancel at least";
    }
    {
        SCOPED_TRACE("the recovery's result with damaged files");
        ExportResult dialog(nullptr, &graph);
        dialog.SetTarget(target.path().string());
        dialog.SetWrittenFiles(40);
        std::vector<ExportResult::DamagedFile> damaged;
        for (int i = 0; i < 30; ++i) damaged.push_back({"hurt" + std::to_string(i) + ".jpg", 1, 0});
        dialog.SetDamagedFiles(damaged);
        // On the list, Down moves through its rows and scrolls it; Return
        // still presses OK.
        int scrolled = -1;
        const TabWalk walk = WalkModal(dialog, [&] {
            QListWidget* list = dialog.DamageList();
            if (list == nullptr || !TabTo(dialog, list, 0)) return dialog.EndDialog(-1);
            for (int i = 0; i < 12; ++i) qvtest::PressKey(&dialog, Qt::Key_Down);
            scrolled = list->verticalScrollBar()->value();
            qvtest::PressKey(&dialog, Qt::Key_Return);
        });
        EXPECT_EQ(dialog.result(), platform::ui::IDOK) << "Return on the list presses OK";
        EXPECT_GT(scrolled, 0) << "Down scrolls the list";
        EXPECT_GE(IndexOf<QListWidget>(walk, [](const FocusStop&, auto*) { return true; }), 0)
            << "the list of damaged files scrolls by the keyboard too";
    }
    {
        SCOPED_TRACE("a box with three answers");
        QMTMessageBox box;
        box.SetMessage("Save the results before you go?", nullptr, platform::ui::MB_YESNO);
        box.SetButtonText(QMTMessageBox::kFirstButton, "Save");
        box.SetButtonText(QMTMessageBox::kSecondButton, "Don't save");
        box.SetButtonText(QMTMessageBox::kThirdButton, "Cancel");
        const TabWalk walk = WalkModal(box, [&] { box.EndDialog(platform::ui::IDCANCEL); });
        EXPECT_GE(walk.stops.size(), 3u);
    }
    {
        // A control not laid out yet (no height) still ends the walk: Tab
        // goes on to the box's buttons.
        SCOPED_TRACE("a box with a control of no size");
        QMTMessageBox box;
        box.SetMessage("Go on?", nullptr, platform::ui::MB_YESNO);
        QWidget unsized(&box);
        unsized.setFocusPolicy(Qt::StrongFocus);
        unsized.setGeometry(0, 0, 0, 0);
        unsized.show();
        int presses = 0;
        rectest::ModalDriver driver([&](QWidget* w) {
            if (w != &box) return;
            for (; presses < 3; ++presses) qvtest::PressKey(&box, Qt::Key_Tab);
            box.EndDialog(platform::ui::IDCANCEL);
        });
        box.DoModal();
        EXPECT_EQ(presses, 3);
    }
    {
        SCOPED_TRACE("the search");
        FileSelCtrl::SearchDlg dialog;
        WalkModal(dialog, [&] { dialog.EndDialog(platform::ui::IDCANCEL); });
    }
    {
        SCOPED_TRACE("About");
        AboutDlg dialog;
        WalkModal(dialog, [&] { dialog.EndDialog(platform::ui::IDCANCEL); });
    }
}

}  // namespace
