// The tip and warning dialogs: the wait tip ends with the worker's busy flag
// and animates through its frames, the tips' check boxes turn them off at
// once, the after-recovery tip's link yields to an item over it, and the
// preview's warning bar lays itself out and tells its owner when closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <set>

#include "app/ResourceManager.h"
#include "app/settings/Settings.h"
#include "app/skin/CMsBtn.h"
#include "app/skin/HomeBaseDialog.h"
#include "app/skin/QMTMessageBox.h"
#include "app/skin/UiCheckBtn.h"
#include "app/tips/CWarningDialog.h"
#include "app/tips/FreezeTipDlg.h"
#include "app/tips/RecoveryTipInScanDlg.h"
#include "app/tips/TipSettings.h"
#include "app/tips/WaitTip.h"
#include "app/tips/WarmTipDlg.h"
#include "platform/os/Paths.h"
#include "platform/ui/Shell.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/app/ModalHarness.h"
#include "tests/support/TempDir.h"

using namespace platform::ui;

namespace {

// Plays the user against the tip dialogs, mostly from inside their modal loops: RunModal or a
// timer runs a lambda while the dialog is open, and the lambda clicks, types or clears a busy
// flag. The waits hold only a pointer to an atomic flag owned by the test and end once it reads 0,
// so a lambda that sets it to 0 is what lets the blocking call return. Language, program folder,
// shell and settings are shared by the whole process, so tests that change them put them back.
class TickingFreezeTip : public FreezeTipDlg {
public:
    using FreezeTipDlg::OnTimer;
};

// Registers itself as the process-wide shell for as long as it lives, so a link click ends up in
// urls and no browser opens. The destructor sets the shell to null and does not bring back an
// earlier one, so two of these must not overlap.
struct RecordingShell : Shell {
    std::vector<std::string> urls;
    RecordingShell() { SetShell(this); }
    ~RecordingShell() override { SetShell(nullptr); }
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    bool OpenFolder(const std::string&) override { return true; }
};

// A language file of the test's own, restored to English afterwards.
class TestLanguage {
public:
    // The strings are key=value lines that go under the [string] section. The program folder is
    // switched first, because SetLanguage gets only the file's name.
    explicit TestLanguage(const std::string& strings) : dir_("tiplang") {
        dir_.Write("Test.dat", "[string]\n" + strings);
        platform::SetProgramDirForTests(dir_.path());
        ResourceManager::GetInstance()->SetLanguage(0, "Test.dat");
    }
    // Runs before dir_ is destroyed, so English is loaded again while the test's own folder still
    // exists.
    ~TestLanguage() {
        platform::SetProgramDirForTests(QV_SOURCE_DIR);
        ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    }

private:
    qvtest::TempDir dir_;
};

}  // namespace

TEST(FreezeTip, EndsAtTheFirstTickOnceTheBusyFlagIsClear) {
    std::atomic<int> busy{0};
    FreezeTipDlg tip;
    tip.busyFlag = &busy;
    // The flag is 0 from the start, so the dialog ends by itself at its first tick and nobody has
    // to close it.
    EXPECT_EQ(tip.DoModal(), IDOK);

    std::atomic<int> working{1};
    FreezeTipDlg later;
    later.busyFlag = &working;
    const int result = skintest::RunModal(later, [&] {
        // Leaves time for ticks that find the flag still at 1; they must not end the tip.
        QTest::qWait(50);
        EXPECT_TRUE(later.isVisible()) << "still busy: the tip stays";
        working = 0;
    });
    EXPECT_EQ(result, IDOK);
}

TEST(FreezeTip, TheAnimationCyclesThroughThirtySixFrames) {
    TickingFreezeTip tip;
    // The dialog is set up but never shown, so the frame changes only through the ticks made by
    // hand below.
    tip.Initialise();
    std::set<int> seen;
    // The frame is read before each tick, so the set collects 0 to 35 and the last tick moves from
    // 35 back to 0.
    for (int i = 0; i < FreezeTipDlg::kFrameCount; ++i) {
        seen.insert(tip.Frame());
        tip.OnTimer(1);
    }
    // 36 different numbers with 0 as the lowest and 35 as the highest leave no gap, so every frame
    // was shown.
    EXPECT_EQ(seen.size(), 36u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 35);
    EXPECT_EQ(tip.Frame(), 0) << "after 36 ticks the animation is back at its first frame";
}

TEST(FreezeTip, TextsComeFromTheLanguageFileAndFormatsAreChecked) {
    TestLanguage language("Wait4Search=Searching now\nFmtGood=Stopping, %d left\nFmtBad=Stopping %s\n");
    // A formatValue of -1 means there is no number to show: the custom text is used, or
    // Wait4Search if that is empty. With any other value here the text comes from formatKey, so 7
    // with "Stopping, %d left" gives "Stopping, 7 left".
    struct Case {
        int formatValue;
        const char* formatKey;
        const char* customText;
        const char* shown;
    } cases[] = {
        {-1, "", "", "Searching now"},
        {-1, "", "Custom wait", "Custom wait"},
        {7, "FmtGood", "", "Stopping, 7 left"},
        {7, "FmtBad", "", "Stopping %s"},  // a mismatched format is shown as it stands
    };
    for (const Case& c : cases) {
        FreezeTipDlg tip;
        tip.formatValue = c.formatValue;
        tip.formatKey = c.formatKey;
        tip.customText = c.customText;
        tip.Initialise();
        EXPECT_EQ(tip.Text(), c.shown);
        // Without a number the tip is 70 high and at least 330 wide; with one it has a fixed size
        // of 450 by 110.
        if (c.formatValue == -1) {
            EXPECT_GE(tip.width(), 330) << c.shown;
            EXPECT_EQ(tip.height(), 70);
        } else {
            EXPECT_EQ(tip.size(), QSize(450, 110));
        }
    }
}

// The results page's waits while the file tree is built (after the scan or
// after a stop) say so in every language the program ships.
TEST(FreezeTip, TheFileTreeWaitsHaveTheirTextInEveryLanguage) {
    const char* files[] = {"English.dat", "Deutsch.dat", "French.dat", "Japanese.dat", "Portuguesa(Br).dat",
                           "Spanish.dat"};
    for (const char* file : files) {
        ResourceManager::GetInstance()->SetLanguage(0, file);
        std::set<std::string> texts;
        for (const char* key : {"Wait4Freeze", "Wait4Stoped"}) {
            FreezeTipDlg tip;
            tip.formatValue = 100;  // what the scan's last report carries
            tip.formatKey = key;
            tip.Initialise();
            EXPECT_FALSE(tip.Text().empty()) << file << " " << key;
            // A format that does not suit a number is shown unchanged, with its percent sign. A
            // sign left in the text therefore points to a wrong placeholder in that language file.
            EXPECT_EQ(tip.Text().find('%'), std::string::npos) << file << " " << key;
            texts.insert(tip.Text());
        }
        // The set merges equal texts, so a language that uses one wording for both waits leaves a
        // size of 1.
        EXPECT_EQ(texts.size(), 2u) << file << ": a stop has its own text";
    }
    // Later tests in this process expect the English texts.
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

namespace {

// A skinned window standing in for the main window: it keeps its commands.
class CommandKeeper : public HomeBaseDialog {
public:
    using HomeBaseDialog::HomeBaseDialog;
    std::vector<int> commands;

protected:
    // Returning true reports the command as handled without calling the base class, so a close
    // command is only noted down and the window stays open.
    bool OnCommand(WParam wParam, LParam) override {
        // The command's number is in the low 16 bits; whatever the upper bits carry is dropped.
        commands.push_back(static_cast<int>(wParam & 0xFFFF));
        return true;
    }
};

}  // namespace

// While the file tree is built the main window's close button still reaches
// it (the click goes through the window system, as a user's does).
TEST(FreezeTip, TheMainWindowCanBeClosedWhileTheFileTreeIsBuilt) {
    CommandKeeper main(HomeBaseDialog::kPopupTemplate);
    main.Initialise();
    main.show();
    // The clicks below go to the native window handle, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const HomeBaseDialog::CaptionItem* close = main.FindCaptionItem(HomeBaseDialog::kClose);
    ASSERT_NE(close, nullptr);
    const platform::ui::Rect r = close->GetRect();
    const QPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    std::atomic<int> busy{1};
    // ShowWaitTip blocks until the flag is 0, so the click is scheduled beforehand and runs inside
    // the wait's own event loop.
    QTimer::singleShot(100, [&] {
        // Events sent to the window handle pass Qt's check for windows blocked by a modal dialog.
        // Sending them straight to the widget would skip it and prove nothing.
        QTest::mouseMove(main.windowHandle(), centre);
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, centre);
        // Lets the click and the command it causes arrive before the flag ends the wait.
        QCoreApplication::processEvents();
        busy = 0;
    });
    QTimer::singleShot(10000, [&] { busy = 0; });
    ShowWaitTip(nullptr, &busy, 100, "Wait4Freeze");
    // Exactly one command is expected: none would mean that the wait blocked the window, two that
    // the click was handled twice.
    EXPECT_EQ(main.commands, std::vector<int>{HomeBaseDialog::kClose});
}

// A question asked while the file tree is built (the exit question, say)
// is not hidden under the wait, which keeps itself above other windows: it
// stays on top as well, opens above the wait and takes the input.
TEST(FreezeTip, AQuestionAskedDuringTheWaitIsShownAboveIt) {
    CommandKeeper main(HomeBaseDialog::kPopupTemplate);
    main.Initialise();
    main.show();
    std::atomic<int> busy{1};
    bool waitOnTop = false, questionOnTop = false, questionTakesInput = false;
    int answer = 0;
    QTimer::singleShot(100, [&] {
        // ShowWaitTip creates its dialog itself and hands out no pointer, so the dialog is
        // searched for among the top-level windows.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (dynamic_cast<FreezeTipDlg*>(window) != nullptr && window->isVisible())
                waitOnTop = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // Built only now, with the wait already on screen. The box at the end of the test is built
        // without one and must lack the stay-on-top flag.
        QMTMessageBox question(&main);
        question.SetMessage("Exit?", nullptr, MB_YESNO | MB_ICONQUESTION);
        // Starts a second modal loop inside that of the wait. The flag is cleared only after this
        // one has ended, so the two dialogs close in reverse order of opening.
        answer = skintest::RunModal(question, [&] {
            questionOnTop = question.isVisible() && question.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            questionTakesInput = QApplication::activeModalWidget() == &question;
            question.EndDialog(IDCANCEL);
        });
        busy = 0;
    });
    QTimer::singleShot(10000, [&] { busy = 0; });
    ShowWaitTip(nullptr, &busy, 100, "Wait4Freeze");
    // Checked first, because a question on top means little if the wait did not stay on top
    // itself.
    ASSERT_TRUE(waitOnTop) << "the wait keeps itself above other windows";
    EXPECT_TRUE(questionOnTop);
    EXPECT_TRUE(questionTakesInput);
    EXPECT_EQ(answer, IDCANCEL);
    // Without a wait on screen a question is an ordinary window.
    QMTMessageBox later(&main);
    later.SetMessage("Exit?", nullptr, MB_YESNO);
    skintest::RunModal(later, [&] {
        EXPECT_FALSE(later.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        later.EndDialog(IDCANCEL);
    });
}

TEST(FreezeTip, EscAndEnterDoNotCloseIt) {
    std::atomic<int> busy{1};
    FreezeTipDlg tip;
    tip.busyFlag = &busy;
    const int result = skintest::RunModal(tip, [&] {
        // Escape rejects a plain Qt dialog and Enter can press its default button; here neither
        // may end the wait while the flag is 1.
        QTest::keyClick(&tip, Qt::Key_Escape);
        QTest::keyClick(&tip, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(tip.isVisible());
        busy = 0;
    });
    EXPECT_EQ(result, IDOK);
}

TEST(RecoveryTipInScan, CheckingDontShowAgainTurnsTheTipOffAtOnce) {
    // Starts from a known value, since the setting is shared with other tests of this process.
    settings::WriteString(kShowTipKey, "1");
    RecoveryTipInScanDlg tip;
    const int result = skintest::RunModal(tip, [&] {
        UiCtrl::UiCheckBtn* box = tip.DontShowAgain();
        ASSERT_NE(box, nullptr);
        const Rect r = box->GetRect();
        // Calls the box's handler directly with a point 2 pixels inside its top left corner. Three
        // such clicks follow, turning the tip off, on and off again, so it must be unwanted at the
        // end.
        box->OnMouseLBtnUp(0, MakeLParam(r.left + 2, r.top + 2));
        QCoreApplication::processEvents();
        EXPECT_FALSE(IsRecoveryTipInScanWanted()) << "written before any button closes the tip";
        box->OnMouseLBtnUp(0, MakeLParam(r.left + 2, r.top + 2));
        QCoreApplication::processEvents();
        EXPECT_TRUE(IsRecoveryTipInScanWanted());
        box->OnMouseLBtnUp(0, MakeLParam(r.left + 2, r.top + 2));
        QCoreApplication::processEvents();
        // Leaves by Cancel on purpose: the choice was stored at the click and must survive a
        // dialog that is not confirmed.
        tip.SendMessage(WM_COMMAND, RecoveryTipInScanDlg::kCancel, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(IsRecoveryTipInScanWanted());
    settings::WriteString(kShowTipKey, "1");

    RecoveryTipInScanDlg again;
    EXPECT_EQ(skintest::RunModal(again, [&] { again.SendMessage(WM_COMMAND, RecoveryTipInScanDlg::kContinue, 0); }),
              IDOK);
}

TEST(WarmTip, TheLinkOpensTheTipsPageUnlessAnItemTakesTheClick) {
    RecordingShell shell;
    settings::WriteString(kShowWarmKey, "1");
    WarmTipDlg tip;
    const int result = skintest::RunModal(tip, [&] {
        EXPECT_EQ(tip.size(), QSize(540, 345));
        // A point inside the link; (10, 10) below lies outside it, so the hand cursor has to come
        // and go.
        const QPoint inLink(200, 270);
        auto move = [&](QPoint at) {
            QMouseEvent event(QEvent::MouseMove, at, tip.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
            QCoreApplication::sendEvent(&tip, &event);
        };
        move(inLink);
        EXPECT_TRUE(tip.ShowsHandCursor());
        move(QPoint(10, 10));
        EXPECT_FALSE(tip.ShowsHandCursor());
        QTest::mouseClick(&tip, Qt::LeftButton, {}, inLink);
        // Stops here if the click opened nothing, because the next line reads the first entry.
        ASSERT_EQ(shell.urls.size(), 1u);
        EXPECT_EQ(shell.urls[0], "https://www.quarvelton.example/tips");

        // A check box over the link takes the click instead.
        auto box = std::make_unique<UiCtrl::UiCheckBtn>();
        // The box covers x from 180 to 340 and y from 265 to 281, so the click at (185, 270) falls
        // on it.
        box->Init(&tip, WarmTipDlg::kDontShowAgain, 7, 180, 265, 340, 281);
        // The dialog's item map takes ownership, and whatever it held under this id is replaced.
        tip.Items()[WarmTipDlg::kDontShowAgain] = std::move(box);
        QTest::mouseClick(&tip, Qt::LeftButton, {}, QPoint(185, 270));
        QCoreApplication::processEvents();
        // Still the one address from the first click, while the setting below has changed: the box
        // got the click and the link did not.
        EXPECT_EQ(shell.urls.size(), 1u);
        EXPECT_FALSE(IsWarmTipWanted());
        tip.SendMessage(WM_COMMAND, WarmTipDlg::kClose, 0);
    });
    EXPECT_EQ(result, IDOK);
    settings::WriteString(kShowWarmKey, "1");
}

namespace {
// Stands in for the preview window: it keeps the number of each message it gets, drops the
// parameters and answers 0.
class RecordingParent : public MessageWindow<QWidget> {
public:
    std::vector<unsigned> messages;
    LResult OnMessage(unsigned msg, WParam, LParam) override {
        messages.push_back(msg);
        return 0;
    }
};
}  // namespace

TEST(WarningBar, ShowsTheSkinFileTextAndTellsThePreviewWhenClosed) {
    qvtest::TempDir dir("warningbar");
    // Longer than the reader returns: of these 300 characters 259 must come back.
    const std::string longText(300, 'w');
    const auto skin = dir.Write("FileSelCtrl.xml", "<Skin><PreviewWnd><Window><UncompletedWarning>Only part of this file "
                                                   "could be read ✓</UncompletedWarning></Window></PreviewWnd></Skin>");
    // The element between PreviewWnd and the warning is called W here and Window above, so the
    // text must be found whatever that element's name is.
    const auto longSkin = dir.Write("Long.xml", "<Skin><PreviewWnd><W><UncompletedWarning>" + longText +
                                                    "</UncompletedWarning></W></PreviewWnd></Skin>");
    const auto noWarning = dir.Write("None.xml", "<Skin><PreviewWnd><W/></PreviewWnd></Skin>");
    EXPECT_EQ(ReadUncompletedWarningText(skin.string()), "Only part of this file could be read ✓");
    EXPECT_EQ(ReadUncompletedWarningText(longSkin.string()).size(), 259u);
    // A skin without the element and a missing file both give an empty string, not an error.
    EXPECT_EQ(ReadUncompletedWarningText(noWarning.string()), "");
    EXPECT_EQ(ReadUncompletedWarningText((dir.path() / "missing.xml").string()), "");

    RecordingParent preview;
    preview.resize(700, 400);
    auto* bar = new CWarningDialog(&preview, skin.string());
    bar->setGeometry(0, 0, 610, 40);
    bar->LayoutControls(Rect{0, 0, 610, 40});
    EXPECT_EQ(bar->Text(), QString::fromUtf8("Only part of this file could be read ✓"));
    // Button: right edge 10 in, 28 wide, from h/2 - 14 - 8 to h/2 + 5.
    EXPECT_EQ(bar->CloseButton()->geometry(), QRect(572, -2, 28, 27));
    // QRect::right() is the last column inside the rectangle, hence the + 1. The label ends at
    // 532, 40 short of the button.
    EXPECT_EQ(bar->TextLabel()->geometry().right() + 1, 610 - 10 - 28 - 40);
    // Both are shown first, since a bar that was never visible would pass the last check without
    // being closed.
    preview.show();
    bar->show();
    bar->OnCloseButton();
    // No events are processed in between, so the parent must have been told before OnCloseButton
    // returned.
    ASSERT_EQ(preview.messages.size(), 1u);
    EXPECT_EQ(preview.messages[0], CWarningDialog::kClosedMessage);
    EXPECT_FALSE(bar->isVisible());
}
