// The tip bubble hides itself after the delay of the language file's
// "delayTime" (8 when missing), and at once on its close item.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <filesystem>
#include <fstream>

#include "app/ResourceManager.h"
#include "platform/os/Paths.h"
#include "platform/ui/PumpingWait.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/pages/TipInfoWnd.h"

namespace {

using UiCtrl::TipInfoWnd;

constexpr int kUnitMs = 40;  // one "second" of delay in these tests

// Uses a copy of the English file with the given extra lines while alive.
class LanguageFile {
public:
    explicit LanguageFile(const std::string& extra) {
        const std::filesystem::path dir = platform::GetExeDirectory();
        std::ifstream in(dir / "English.dat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(dir / "Bubble.dat") << text << extra;  // English has no delayTime
        ResourceManager::GetInstance()->SetLanguage(0, "Bubble.dat");
    }
    ~LanguageFile() { ResourceManager::GetInstance()->SetLanguage(0, "English.dat"); }
};

TEST(TipBubble, RefusesBeforeItExistsOrWithoutKey) {
    wiztest::CommandRecorder host;  // outlives its child
    TipInfoWnd bubble;
    EXPECT_EQ(bubble.ShowTip("NotAvalible"), -1);
    bubble.Create(&host, 10, 10, 446, 138, 0);
    EXPECT_EQ(bubble.ShowTip(nullptr), -1);
    EXPECT_FALSE(bubble.isVisibleTo(&host));
}

TEST(TipBubble, HidesAfterItsDelay) {
    struct Case {
        const char* extra;  // added to the language file
        int units;          // expected delay
    };
    const Case cases[] = {{"", 8}, {"delayTime=3\n", 3}, {"delayTime=soon\n", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        LanguageFile language(c.extra);
        wiztest::CommandRecorder host;
        host.resize(600, 400);
        TipInfoWnd bubble;
        bubble.SetDelayUnitMs(kUnitMs);
        bubble.Create(&host, 10, 10, 446, 138, 0);
        host.show();
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(bubble.ShowTip("NotAvalible"), 0);
        EXPECT_TRUE(bubble.isVisible());
        EXPECT_EQ(bubble.size(), QSize(436, 128));
        EXPECT_EQ(bubble.Text(), LoadLangString("NotAvalible"));
        EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return !bubble.isVisible(); }, 10000));
        // Qt's coarse timers may fire up to 5 % early; the upper bound above
        // is generous on purpose.
        EXPECT_GE(clock.elapsed(), c.units * kUnitMs * 9 / 10);
        EXPECT_FALSE(bubble.IsTimerRunning());
    }
}

TEST(TipBubble, ShowingAgainRestartsAndCloseItemHidesAtOnce) {
    wiztest::CommandRecorder host;
    host.resize(600, 400);
    TipInfoWnd bubble;
    bubble.SetDelayUnitMs(kUnitMs);
    bubble.Create(&host, 10, 10, 446, 138, 0);
    host.show();
    ASSERT_EQ(bubble.ShowTip("NotAvalible"), 0);
    ASSERT_EQ(bubble.ShowTip("PlsWaitEnum"), 0);
    EXPECT_EQ(bubble.Key(), "PlsWaitEnum");
    EXPECT_TRUE(bubble.IsTimerRunning());
    UiCtrl::UiItem* close = bubble.Item(910);
    ASSERT_NE(close, nullptr);
    wiztest::Click(&bubble, wiztest::Centre(close->GetRect()));
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_FALSE(bubble.IsTimerRunning());
}

}  // namespace
