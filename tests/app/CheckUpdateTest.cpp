// The update check: its wait animation, its answer and the worker that is
// always joined before the dialog has closed.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "app/ResourceManager.h"
#include "app/skin/UiBtnWithoutWnd.h"
#include "app/update/CheckUpdate.h"
#include "tests/app/ModalHarness.h"

using namespace platform::ui;
using namespace std::chrono_literals;

TEST(CheckUpdate, AnimatesWhileCheckingThenReportsTheNewestVersion) {
    // Long enough that a loaded machine still sees the animation turn.
    CheckUpdate check(nullptr, 3000ms);
    bool wasChecking = false, turned = false, reported = false;
    std::string status, button, buttonBefore;
    int picture = -1;
    bool timerAfter = true;
    const int result = skintest::RunModal(check, [&] {
        wasChecking = check.IsChecking() && check.StatusText().empty();
        auto* ok = dynamic_cast<UiCtrl::UiBtnWithoutWnd*>(check.SkinItem(CheckUpdate::kOkItem));
        ASSERT_NE(ok, nullptr);
        buttonBefore = ok->Text();
        const int first = check.Frame();
        turned = QTest::qWaitFor([&] { return check.Frame() != first; }, 2500) && check.IsChecking();
        reported = QTest::qWaitFor([&] { return !check.IsChecking(); }, 5000);
        status = check.StatusText();
        picture = check.ResultPictureId();
        button = ok->Text();
        timerAfter = check.HasTimer(CheckUpdate::kAnimationTimer);
        check.SendMessage(WM_COMMAND, CheckUpdate::kOkItem, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(wasChecking);
    EXPECT_TRUE(turned) << "the frame turns every 100 ms while checking";
    EXPECT_TRUE(reported);
    EXPECT_EQ(status, LoadLangString("AlreadyBeNewest"));
    EXPECT_FALSE(status.empty());
    EXPECT_EQ(picture, CheckUpdate::kResultPicture);
    EXPECT_EQ(buttonBefore, LoadLangString("Cancel"));
    EXPECT_EQ(button, LoadLangString("OK"));
    EXPECT_FALSE(timerAfter) << "the animation stops with the answer";
    EXPECT_TRUE(check.WorkerJoined());
}

TEST(CheckUpdate, ClosingWhileCheckingJoinsTheWorkerAtOnce) {
    for (const int command : {static_cast<int>(HomeBaseDialog::kClose), CheckUpdate::kOkItem}) {
        CheckUpdate check(nullptr, 60s);
        bool joinedAfterCommand = false;
        QElapsedTimer clock;
        clock.start();
        const int result = skintest::RunModal(check, [&] {
            check.SendMessage(WM_COMMAND, static_cast<WParam>(command), 0);
            joinedAfterCommand = check.WorkerJoined();
        });
        EXPECT_EQ(result, IDCANCEL) << command;
        EXPECT_TRUE(joinedAfterCommand) << command << ": joined before the dialog is gone";
        EXPECT_LT(clock.elapsed(), 5000) << command;
        EXPECT_TRUE(check.IsChecking()) << command << ": closed before any answer";
    }
}
