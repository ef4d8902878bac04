// The program's end when its window goes away under it: Qt's X11 plugin
// calls exit() from inside the event loop when the display goes (a logout,
// a dropped ssh -X). The offscreen platform has no display to lose, so the
// test calls exit() from the event loop as the plugin does, with the main
// window on its first page, with a scan running, and with results shown. The
// program must end with the plugin's status and no signal: no window freed
// by an exit handler, no static freed under a running scan; its notice says
// a scan was stopped only when one ran.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>

#include "app/common/ExitGuard.h"
#include "tests/wizard/EndToEndHarness.h"

namespace {

enum class Stage { kFirstPage, kScanRunning, kResultsShown };

// Runs in the death test's child: brings the window to `stage`, then exits
// from the event loop. A step that fails ends the child with 77.
void ExitFromTheEventLoopAt(Stage stage, const std::string& image) {
    e2e::WizardSession session(image);
    const auto step = [](bool done) {
        if (!done) std::_Exit(77);
    };
    if (stage != Stage::kFirstPage) {
        step(session.ClickNext());
        step(session.WaitLocationReady());
        step(session.ClickTile("ENDVOL") != nullptr);
        // A running scan is held at its start; a finished one has filled the browser.
        if (stage == Stage::kScanRunning) session.startGate.Reset();
        step(session.ClickScan());
        if (stage == Stage::kResultsShown) step(session.WaitScanEnd());
        step(session.Dialog().ResultsPage().Strip().IsRunning() == (stage == Stage::kScanRunning));
    }
    QTimer::singleShot(0, [] { std::exit(ExitGuard::kExitDisplayGone); });
    platform::ui::WaitWhilePumping([] { return false; }, 60000);
    std::_Exit(78);  // exit() returned
}

TEST(ProgramEnd, AnExitFromTheEventLoopEndsTheProgramCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qvtest::TempDir dir;
    const e2e::NtfsImage image =
        e2e::MakeNtfsImage(dir.path(), "ENDVOL", {"kept.txt"}, {"lost-one.txt", "lost-two.jpg", "lost-three.pdf"});
    if (!image.skipReason.empty()) GTEST_SKIP() << image.skipReason;
    struct Case {
        const char* what;
        Stage stage;
    } cases[] = {
        {"the first page", Stage::kFirstPage},
        {"a scan running", Stage::kScanRunning},
        {"results shown", Stage::kResultsShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stage == Stage::kScanRunning) {
            EXPECT_EXIT(ExitFromTheEventLoopAt(c.stage, image.path.string()),
                        testing::ExitedWithCode(ExitGuard::kExitDisplayGone), "scan was stopped and the program ends");
        } else {
            EXPECT_EXIT(ExitFromTheEventLoopAt(c.stage, image.path.string()),
                        testing::ExitedWithCode(ExitGuard::kExitDisplayGone),
                        testing::AllOf(testing::HasSubstr("window went away: the program ends"),
                                       testing::Not(testing::HasSubstr("scan was stopped"))));
        }
    }
}

}  // namespace
