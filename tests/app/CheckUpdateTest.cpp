// The update check: its wait animation, its answer and the worker that the
// dialog lets go as it closes, without waiting for it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <future>
#include <memory>
#include <QTest>

#include "app/ResourceManager.h"
#include "app/skin/UiBtnWithoutWnd.h"
#include "app/update/CheckUpdate.h"
#include "tests/app/ModalHarness.h"

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

struct Language {
    int index;
    const char* file;
};
const Language kLanguages[] = {{0, "English.dat"}, {1, "Japanese.dat"}, {2, "Deutsch.dat"},
                               {3, "French.dat"},  {4, "Spanish.dat"},  {5, "Portuguesa(Br).dat"}};

}  // namespace

TEST(CheckUpdate, AnimatesWhileCheckingThenReportsTheNewestVersion) {
    // Long enough that a loaded machine still sees the animation turn. The
    // update site answers.
    std::atomic<int> asked{0};
    CheckUpdate check(nullptr, 3000ms, [&](std::stop_token) {
        ++asked;
        return true;
    });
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
    EXPECT_TRUE(check.WorkerReleased());
    EXPECT_EQ(asked.load(), 1);
}

// Without a network (the site's host unknown, a refused connection, or a
// probe that fails) the check says the update site could not be reached, in
// every language, never that this version is the newest. The program's own
// probe asks the program's site, whose example name resolves nowhere.
TEST(CheckUpdate, ASiteThatCannotBeReachedIsSaidAsSuch) {
    const auto run = [](CheckUpdate::SiteProbe probe) {
        CheckUpdate check(nullptr, 0ms, std::move(probe));
        std::pair<std::string, int> seen{"", -1};
        skintest::RunModal(check, [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !check.IsChecking(); }, 20000));
            seen = {check.StatusText(), check.ResultPictureId()};
            check.SendMessage(WM_COMMAND, CheckUpdate::kOkItem, 0);
        });
        EXPECT_TRUE(check.WorkerReleased());
        return seen;
    };
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        const auto [status, picture] = run([](std::stop_token) { return false; });
        EXPECT_EQ(status, LoadLangString("UpdateSiteUnreachable"));
        EXPECT_FALSE(status.empty());
        EXPECT_NE(status, LoadLangString("AlreadyBeNewest"));
        EXPECT_EQ(picture, CheckUpdate::kUnreachablePicture);
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    EXPECT_EQ(run(&CheckUpdate::ReachProgramSite).first, LoadLangString("UpdateSiteUnreachable"));
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

TEST(CheckUpdate, ClosingWhileCheckingLetsTheWorkerGoAtOnce) {
    for (const int command : {static_cast<int>(HomeBaseDialog::kClose), CheckUpdate::kOkItem}) {
        CheckUpdate check(nullptr, 60s);
        bool joinedAfterCommand = false;
        QElapsedTimer clock;
        clock.start();
        const int result = skintest::RunModal(check, [&] {
            check.SendMessage(WM_COMMAND, static_cast<WParam>(command), 0);
            joinedAfterCommand = check.WorkerReleased();
        });
        EXPECT_EQ(result, IDCANCEL) << command;
        EXPECT_TRUE(joinedAfterCommand) << command << ": let go before the dialog is gone";
        EXPECT_LT(clock.elapsed(), 5000) << command;
        EXPECT_TRUE(check.IsChecking()) << command << ": closed before any answer";
    }
}

// A lookup of the site's name that does not answer (the resolver of a
// machine without a network may take half a minute to give up): closing the
// dialog returns at once, while the lookup still waits, and the worker,
// once the lookup answers, ends on its own without touching the dialog that
// is gone. Under AddressSanitizer a touch of it would be a use after free.
TEST(CheckUpdate, ClosingReturnsWhileTheLookupStillWaits) {
    for (const int command : {static_cast<int>(HomeBaseDialog::kClose), CheckUpdate::kOkItem}) {
        SCOPED_TRACE(command);
        // The lookup: says it began, then waits until the test lets it answer.
        struct Lookup {
            std::promise<void> began;
            std::promise<void> answer;
            std::shared_future<void> answered = answer.get_future().share();
            std::promise<void> released;  // the worker let its probe go
            ~Lookup() { released.set_value(); }
        };
        auto lookup = std::make_shared<Lookup>();
        std::future<void> began = lookup->began.get_future();
        std::future<void> released = lookup->released.get_future();
        bool stillWaiting = false;
        {
            auto check = std::make_unique<CheckUpdate>(nullptr, 0ms, [lookup](std::stop_token) {
                lookup->began.set_value();
                lookup->answered.wait();
                return true;
            });
            const int result = skintest::RunModal(*check, [&] {
                began.wait();
                check->SendMessage(WM_COMMAND, static_cast<WParam>(command), 0);
            });
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_TRUE(check->WorkerReleased());
            EXPECT_TRUE(check->IsChecking()) << "no answer came";
            check.reset();
            stillWaiting = released.wait_for(0s) == std::future_status::timeout;
        }
        EXPECT_TRUE(stillWaiting) << "the dialog closed and went while its lookup still waited";
        std::promise<void> answer = std::move(lookup->answer);
        lookup.reset();
        answer.set_value();
        // The worker ends on its own and lets its probe go.
        released.wait();
    }
}
