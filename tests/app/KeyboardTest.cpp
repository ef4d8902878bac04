// The keyboard in the skinned dialogs: Escape closes or cancels, Return
// presses the default button (or the focused one), Tab walks the buttons with
// a visible frame and Space presses the focused one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <functional>
#include <vector>

#include "app/about/AboutDlg.h"
#include "app/skin/ItemFocus.h"
#include "app/skin/QMTMessageBox.h"
#include "platform/ui/Messages.h"
#include "tests/app/ModalHarness.h"
#include "tests/support/KeyPress.h"

namespace {

using platform::ui::IDCANCEL;
using platform::ui::IDOK;

struct Keys {
    std::vector<Qt::Key> keys;  // Backtab is pressed with Shift, as keyboards send it
};

int RunWithKeys(platform::ui::Dialog& dialog, const Keys& keys) {
    return skintest::RunModal(dialog, [&] {
        for (Qt::Key key : keys.keys)
            qvtest::PressKey(&dialog, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    });
}

}  // namespace

TEST(Keyboard, MessageBoxesAnswerEscapeReturnTabAndSpace) {
    struct Case {
        const char* name;
        int flags;
        Keys keys;
        int result;
    } cases[] = {
        {"Escape closes a box with one button", 0x00, {{Qt::Key_Escape}}, IDCANCEL},
        {"Return presses OK", 0x00, {{Qt::Key_Return}}, IDOK},
        {"Enter of the keypad presses OK", 0x00, {{Qt::Key_Enter}}, IDOK},
        {"Escape answers No to a question", platform::ui::MB_YESNO, {{Qt::Key_Escape}}, IDCANCEL},
        {"Return answers Yes", platform::ui::MB_YESNO, {{Qt::Key_Return}}, IDOK},
        // Tab reads the buttons left to right: Yes, then No.
        {"Tab to Yes, Space", platform::ui::MB_YESNO, {{Qt::Key_Tab, Qt::Key_Space}}, IDOK},
        {"Tab twice to No, Return", platform::ui::MB_YESNO, {{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}}, IDCANCEL},
        {"Tab goes round to Yes", platform::ui::MB_YESNO, {{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space}}, IDOK},
        {"Shift+Tab goes back to Yes", platform::ui::MB_YESNO, {{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Space}}, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMTMessageBox box;
        box.SetMessage("Do you really want to cancel the recovery?", nullptr, c.flags);
        EXPECT_EQ(RunWithKeys(box, c.keys), c.result);
    }
}

// The focused button wears a frame: the box looks different once Tab gave
// a button the focus, and the frame goes with the focus.
TEST(Keyboard, TheFocusedButtonIsFramed) {
    QMTMessageBox box;
    box.SetMessage("Text", nullptr, platform::ui::MB_YESNO);
    QImage before, focused;
    int focusedId = 0;
    skintest::RunModal(box, [&] {
        before = box.grab().toImage();
        qvtest::PressKey(&box, Qt::Key_Tab);
        focusedId = box.KeyFocus().CurrentId();
        box.repaint();
        focused = box.grab().toImage();
        box.EndDialog(IDOK);
    });
    EXPECT_EQ(focusedId, QMTMessageBox::kFirstButton) << "the left button reads first";
    ASSERT_EQ(before.size(), focused.size());
    EXPECT_NE(before, focused) << "no visible focus";
}

TEST(Keyboard, EscapeClosesTheAboutBox) {
    AboutDlg dialog;
    EXPECT_EQ(RunWithKeys(dialog, {{Qt::Key_Escape}}), IDCANCEL);
    AboutDlg again;
    // Tab reaches the home page link; Escape still closes.
    int focused = 0;
    EXPECT_EQ(skintest::RunModal(again,
                                 [&] {
                                     qvtest::PressKey(&again, Qt::Key_Tab);
                                     focused = again.KeyFocus().CurrentId();
                                     qvtest::PressKey(&again, Qt::Key_Escape);
                                 }),
              IDCANCEL);
    EXPECT_EQ(focused, AboutDlg::kHomepageLink);
}
