// The scan progress strip through its progress interface and its buttons: a
// fake scan thread reports, is held while paused and told to stop; the page's
// notices are caught by a recording window; the host is a fake driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <QFontMetrics>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/ResourceManager.h"
#include "app/enum/SizeTexts.h"
#include "app/skin/UiBtnWithoutWnd.h"
#include "app/scan/RecoveryGraph.h"
#include "platform/os/CheckedFormat.h"
#include "platform/ui/ColorRef.h"
#include "app/skin/QMTMessageBox.h"
#include "platform/ui/PumpingWait.h"
#include "storage/DiskHeldRead.h"
#include "tests/support/KeyPress.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tests/wizard/ResultsPageScan.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/progress/RecoveryProgressWnd.h"
#include "wizard/results/GraphProgressHost.h"
#include "wizard/results/SelectionTip.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::LParam;
using platform::ui::WParam;
using UiCtrl::RecoveryProgressWnd;

class FakeHost : public UiCtrl::IProgressHost {
public:
    std::atomic<int> mode{0};
    std::optional<std::int64_t> deviceBytes;
    std::atomic<std::int64_t> found{0};
    std::int64_t foundBytes = 0;
    std::atomic<bool> previewPause{false};
    std::atomic<std::int64_t> now{1000};
    std::atomic<int> stopRequests{0};
    std::mutex mutex;
    std::vector<int> busy;
    std::vector<std::pair<int, std::int64_t>> events;  // code, value (-1 for a plain event)

    int ScanMode() override { return mode; }
    std::optional<std::int64_t> ScanDeviceBytes() override { return deviceBytes; }
    std::int64_t FoundFiles() override { return found; }
    std::int64_t FoundBytes() override { return foundBytes; }
    void SetResultBusy(int b) override {
        std::lock_guard lock(mutex);
        busy.push_back(b);
    }
    bool PausedForPreview() override { return previewPause; }
    void RequestStop() override { ++stopRequests; }
    void ReportEvent(int code) override {
        std::lock_guard lock(mutex);
        events.emplace_back(code, -1);
    }
    void ReportNumber(int code, std::int64_t value) override {
        std::lock_guard lock(mutex);
        events.emplace_back(code, value);
    }
    std::vector<std::pair<bool, std::string>> tips;  // show, text
    void ShowToolTip(int, int, bool show, const std::string& text) override { tips.emplace_back(show, text); }
    std::atomic<int> language{0};
    int LanguageIndex() override { return language; }
    std::int64_t NowMs() override { return now; }

    bool HasEvent(int code) {
        std::lock_guard lock(mutex);
        for (const auto& e : events)
            if (e.first == code) return true;
        return false;
    }
    std::int64_t EventValue(int code) {
        std::lock_guard lock(mutex);
        for (const auto& e : events)
            if (e.first == code) return e.second;
        return -2;
    }
};

// The results page as the strip sees it: every message, in order.
class PageRecorder : public platform::ui::MessageWindow<QWidget> {
public:
    std::vector<std::tuple<unsigned, WParam, LParam>> messages;
    platform::ui::LResult OnMessage(unsigned msg, WParam w, LParam l) override {
        messages.emplace_back(msg, w, l);
        return 0;
    }
    std::vector<std::tuple<unsigned, WParam, LParam>> Take() {
        wiztest::Deliver();
        return std::exchange(messages, {});
    }
};

// Answers the stop question as told.
class StopAnswer : public wiztest::RecordingPrompts {
public:
    int answer = platform::ui::IDOK;
    std::function<void()> whileOpen;  // what happens before the user answers
    int MessageBox(QWidget* w, const std::string& text, const std::string& caption, int flags) override {
        RecordingPrompts::MessageBox(w, text, caption, flags);
        if (whileOpen) whileOpen();
        return answer;
    }
};

struct Strip {
    FakeHost host;
    PageRecorder page;
    RecoveryProgressWnd strip{&host};
    Strip() {
        page.resize(900, 200);
        strip.Create(&page, 0, 0, 900, 80, platform::ui::WS_VISIBLE);
        page.show();
        page.Take();
    }
    bool Enabled(int id) { return strip.Item(id) != nullptr && strip.Item(id)->IsEnabled(); }
    bool Visible(int id) { return strip.Item(id) != nullptr && strip.Item(id)->IsVisible(); }
    void Command(int id, LParam l = 0) { strip.SendMessage(platform::ui::WM_COMMAND, id, l); }
};

ProgressRecord Record(std::int32_t kind, std::int64_t total, std::int64_t done) {
    ProgressRecord r;
    r.kind = kind;
    r.total = total;
    r.done = done;
    return r;
}

// A scan thread that reports until told to stop and counts its reports.
class FakeScan {
public:
    explicit FakeScan(IProgress* progress) : progress_(progress) {
        result_ = std::async(std::launch::async, [this] {
            for (std::int64_t done = 1;; ++done) {
                const ProgressRecord r = Record(kProgressRunning, 1000000, std::min<std::int64_t>(done, 500000));
                const int go = progress_->OnProgress(&r);
                reports_.fetch_add(1);
                if (go == 0) return 0;
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    ~FakeScan() {
        if (result_.valid()) result_.wait_for(5s);
    }
    int Reports() const { return reports_.load(); }
    // True when the count does not move for a while: the thread is held.
    bool IsHeld() {
        const int before = Reports();
        std::this_thread::sleep_for(100ms);
        return Reports() == before;
    }
    bool Advances() {
        const int before = Reports();
        for (int i = 0; i < 200 && Reports() == before; ++i) std::this_thread::sleep_for(5ms);
        return Reports() > before;
    }
    // The thread's end: 0 when it was told to stop; -1 when it did not end.
    int Ended() { return result_.wait_for(5s) == std::future_status::ready ? result_.get() : -1; }

private:
    IProgress* progress_;
    std::atomic<int> reports_{0};
    std::future<int> result_;
};

// Whether the ended strip draws the finished picture's green tick where its
// picture goes: a scan that read its whole target, never a stopped one.
bool ShowsTick(Strip& s) {
    s.strip.repaint();
    const QImage shot = s.strip.grab().toImage();
    const QColor tick(46, 170, 110);
    for (int y = 16; y < 66 && y < shot.height(); ++y)
        for (int x = 16; x < 66 && x < shot.width(); ++x)
            if (shot.pixelColor(x * shot.width() / s.strip.width(), y * shot.height() / s.strip.height()) == tick)
                return true;
    return false;
}

TEST(ProgressStrip, RefusesMissingOrEmptyReportsWithoutWaiting) {
    Strip s;
    s.strip.DoStart();
    s.strip.DoPause();  // would hold an accepted report
    const ProgressRecord building = Record(kProgressBuilding, 0, 0);
    EXPECT_EQ(s.strip.OnProgress(&building), -1);
    ProgressRecord empty = Record(kProgressRunning, 0, 0);
    EXPECT_EQ(s.strip.OnProgress(nullptr), -1);
    EXPECT_EQ(s.strip.OnProgress(&empty), -1);
    EXPECT_EQ(s.strip.Percent(), 0);
    // Only the pause button's notice reached the page; no freeze, no block.
    for (const auto& m : s.page.Take()) EXPECT_NE(std::get<0>(m), UiCtrl::kMsgFreezeResults);
    s.strip.DoContinue();
}

TEST(ProgressStrip, ReportKindsMoveTheBarAndFreezeTheResults) {
    struct Case {
        std::int32_t kind;
        std::int64_t total, done;
        int percent;
        bool freeze;
    };
    const std::int64_t total = (7LL << 32) + 12345;  // only the low 32 bits travel
    const Case cases[] = {
        {kProgressRunning, 200, 50, 25, false},
        {kProgressScanStarts, 200, 100, 50, false},
        {kProgressFinished, 200, 150, 0, false},  // changes nothing
        {kProgressBuilding, total, 1, 100, true},  // the bar shows full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Strip s;
        s.strip.DoStart();
        s.page.Take();
        const ProgressRecord r = Record(c.kind, c.total, c.done);
        EXPECT_EQ(s.strip.OnProgress(&r), 1);
        EXPECT_EQ(s.strip.Percent(), c.percent);
        const auto messages = s.page.Take();
        if (c.freeze) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], std::make_tuple(UiCtrl::kMsgFreezeResults, WParam{1}, LParam{12345}));
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
}

// What reaches the screen: the regions of the paint events a widget gets.
class PaintedRegion : public QObject {
public:
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// In a window of any width, maximised too, each step of the clock repaints
// the whole bar and the percentage at its right end, so neither stays at what
// an earlier, wider paint left.
TEST(ProgressStrip, TheClockRepaintsTheWholeBarAndThePercentageAtEveryWidth) {
    for (int width : {898, 1280, 1920}) {
        SCOPED_TRACE(width);
        Strip s;
        s.page.resize(width, 200);
        s.strip.resize(width, 80);
        s.strip.DoStart();
        wiztest::Deliver();
        PaintedRegion painted;
        s.strip.installEventFilter(&painted);
        const ProgressRecord r = Record(kProgressRunning, 100, 55);
        s.strip.OnProgress(&r);
        s.strip.OnClock();
        wiztest::Deliver();
        s.strip.removeEventFilter(&painted);
        const platform::ui::Rect bar = s.strip.BarRect();
        EXPECT_GE(bar.right, width - 220) << "the bar reaches across the strip";
        const QRect shown(bar.left, bar.top, bar.Width(), 64 - bar.top);  // the bar and the line under it
        EXPECT_TRUE((QRegion(shown) - painted.region).isEmpty())
            << "painted up to x " << painted.region.boundingRect().right() << ", the bar ends at " << bar.right;
    }
}

TEST(ProgressStrip, StopAndPauseAreWithdrawnFromNinetySixPercent) {
    struct Case {
        std::int64_t done;
        bool offered;
    };
    for (const Case& c : {Case{95, true}, Case{96, false}, Case{100, false}}) {
        SCOPED_TRACE(c.done);
        Strip s;
        s.strip.DoStart();
        s.host.now = 11000;
        const ProgressRecord r = Record(kProgressRunning, 100, c.done);
        s.strip.OnProgress(&r);
        s.strip.OnClock();  // the scan thread stored the number; the clock applies it
        EXPECT_EQ(s.Enabled(UiCtrl::kStripStop), c.offered);
        EXPECT_EQ(s.Enabled(UiCtrl::kStripPause), c.offered);
        const std::string lower = s.strip.LowerLine();
        if (c.offered)
            EXPECT_EQ(lower.rfind(LoadLangString("LeftTime"), 0), 0u) << lower;
        else
            EXPECT_EQ(lower, LoadLangString("ReConsultTree"));
        // Still drawn without fault in either state.
        EXPECT_FALSE(s.strip.grab().isNull());
    }
}

TEST(ProgressStrip, EstimateComesFromTheScanDeviceWhenThereIsOne) {
    struct Case {
        std::optional<std::int64_t> bytes;
        std::int64_t estimate;
    };
    const Case cases[] = {{std::nullopt, 60}, {600LL << 20, 70}, {(600LL << 20) - 1, 69}};
    for (const Case& c : cases) {
        Strip s;
        s.host.deviceBytes = c.bytes;
        s.strip.DoStart();
        EXPECT_EQ(s.strip.Estimate(), c.estimate);
        EXPECT_EQ(s.strip.LowerLine(), LoadLangString("LeftTime") + " " + LoadLangString("CalcTime"));
    }
}

// A deep scan of 40 GiB fed to the strip as the deep controller reports it
// (the sector scan's start, then the sectors read after each 4 MiB block),
// whose first 2.6 GiB read at an eighth of the speed of the rest. Twice a
// second the clock runs and the strip is looked at: the percentage is within
// 5 points of the share read, the time left is not shown in the start-up and,
// from its first showing, is within 1.5 times what is really left; the bar
// is full when the reading ends.
TEST(ProgressStrip, ADeepScanShowsTheShareReadAndATrueTimeLeft) {
    struct Case {
        const char* name;
        std::int64_t burst;  // blocks reported at once
    };
    const Case cases[] = {{"reports block by block", 1}, {"a loaded machine: reports in bursts", 48}};
    const std::int64_t blocks = 40 * 256, blockSectors = 8192;
    const double slowBlocks = 2.6 * 256, slowPerMs = 0.35 * 256 / 1000, fastPerMs = 2.7 * 256 / 1000;
    const auto msAt = [&](double done) {
        return done <= slowBlocks ? done / slowPerMs : slowBlocks / slowPerMs + (done - slowBlocks) / fastPerMs;
    };
    const std::string calculating = LoadLangString("LeftTime") + " " + LoadLangString("CalcTime");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s;
        s.host.mode = 1;
        s.strip.DoStart();
        const std::int64_t begin = s.host.now + 1500;  // the device opened, the searches begun
        s.host.now = begin;
        const ProgressRecord starts = Record(kProgressScanStarts, blocks + 1, 0);
        ASSERT_EQ(s.strip.OnProgress(&starts), 1);
        std::int64_t nextLook = begin + 500;
        double firstShown = -1;
        int shots = 0;
        bool halfShot = false;
        for (std::int64_t block = 0; block < blocks; ++block) {
            const std::int64_t due = std::min(blocks - 1, (block / c.burst + 1) * c.burst - 1);
            const double t = msAt(static_cast<double>(due + 1));
            s.host.now = begin + static_cast<std::int64_t>(t);
            const ProgressRecord r = Record(kProgressRunning, blocks * blockSectors, (block + 1) * blockSectors);
            ASSERT_EQ(s.strip.OnProgress(&r), 1);
            if (s.host.now < nextLook || block + 1 == blocks) continue;
            nextLook += 500;
            s.strip.OnClock();
            const double read = 100.0 * static_cast<double>(block + 1) / static_cast<double>(blocks);
            ASSERT_NEAR(s.strip.Percent(), read, 5) << "at " << t << " ms";
            if (!halfShot && read >= 50 && c.burst == 1 && qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) {
                // The strip at half the reading, its bytes read in the name.
                halfShot = true;
                const std::int64_t bytesRead = (block + 1) * blockSectors * 512;
                const QString name = QStringLiteral("progress-strip-%1-of-%2-bytes-read.png")
                                         .arg(bytesRead)
                                         .arg(blocks * blockSectors * 512);
                EXPECT_TRUE(s.strip.grab().toImage().save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath(name)));
            }
            const std::string lower = s.strip.LowerLine();
            if (s.strip.Percent() >= UiCtrl::ProgressMeter::kLatePercent) continue;
            if (lower == calculating) {
                ASSERT_LT(firstShown, 0) << "withdrawn at " << t << " ms";
                continue;
            }
            int h = -1, m = -1, sec = -1;
            ASSERT_EQ(std::sscanf(lower.c_str() + LoadLangString("LeftTime").size(), " %d:%d:%d", &h, &m, &sec), 3)
                << lower;
            const double shown = h * 3600.0 + m * 60.0 + sec;
            const double reallyLeft = (msAt(static_cast<double>(blocks)) - t) / 1000;
            if (reallyLeft < 2) continue;
            if (firstShown < 0) firstShown = t;
            ASSERT_GE(t, static_cast<double>(UiCtrl::ProgressMeter::kStartUpMs)) << "shown during the start-up";
            ASSERT_LE(shown, reallyLeft * 1.5 + 1) << "at " << t << " ms";
            ASSERT_GE(shown, reallyLeft / 1.5 - 1) << "at " << t << " ms";
            ++shots;
        }
        EXPECT_GT(shots, 5) << "the time left was shown";
        EXPECT_EQ(s.strip.Percent(), 100) << "the reading has ended";
    }
}

TEST(ProgressStrip, PauseHoldsTheScanThreadUntilContinueAndStopReleasesIt) {
    Strip s;
    StopAnswer prompts;
    s.strip.DoStart();
    FakeScan scan(&s.strip);
    ASSERT_TRUE(scan.Advances());
    EXPECT_EQ(s.strip.GetState(), kProgressActive);

    s.host.now = 5000;
    s.Command(UiCtrl::kStripPause);
    EXPECT_EQ(s.strip.GetState(), kProgressPaused);
    EXPECT_TRUE(scan.IsHeld()) << "WaitWhilePaused must block while paused";
    EXPECT_TRUE(s.Visible(UiCtrl::kStripContinue));
    EXPECT_FALSE(s.Visible(UiCtrl::kStripPause));
    EXPECT_EQ(s.host.EventValue(12293), 4);  // seconds from the start to the pause

    s.host.now = 35000;
    s.Command(UiCtrl::kStripContinue);
    EXPECT_EQ(s.strip.Meter().startTick, 1000 + 30000);
    EXPECT_EQ(s.strip.GetState(), kProgressActive);
    EXPECT_TRUE(scan.Advances());
    const auto messages = s.page.Take();
    std::vector<unsigned> kinds;
    for (const auto& m : messages)
        if (std::get<0>(m) != UiCtrl::kMsgFreezeResults) kinds.push_back(std::get<0>(m));
    // The page hears of the pause button, the continue button and the reset of its selection.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), UiCtrl::kMsgSelectionChanged), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), platform::ui::WM_COMMAND), 2);

    // A declined stop leaves everything running.
    prompts.answer = platform::ui::IDCANCEL;
    s.Command(UiCtrl::kStripStop);
    EXPECT_FALSE(s.strip.IsUserStopped());
    EXPECT_EQ(s.host.stopRequests.load(), 0);
    EXPECT_TRUE(scan.Advances());

    // Stopping while paused releases the held thread with "stop".
    s.Command(UiCtrl::kStripPause);
    EXPECT_TRUE(scan.IsHeld());
    prompts.answer = platform::ui::IDOK;
    s.Command(UiCtrl::kStripStop);
    EXPECT_EQ(scan.Ended(), 0);
    EXPECT_TRUE(s.strip.IsUserStopped());
    EXPECT_EQ(s.host.stopRequests.load(), 1);
    EXPECT_EQ(s.strip.GetState(), kProgressIdle);
    EXPECT_TRUE(s.strip.IsStopped());
    EXPECT_FALSE(s.strip.GoOnAfterPause()) << "a stopped strip holds no thread";
    EXPECT_EQ(prompts.texts.size(), 2u);
}

// While "stop the scan?" is open the scan reads nothing: its thread waits at
// its next report as in a pause, and the time left does not count the wait.
// No lets it go on where it was; Yes stops it.
TEST(ProgressStrip, TheStopQuestionHoldsTheScanWhileItIsOpen) {
    for (const int answer : {platform::ui::IDCANCEL, platform::ui::IDOK}) {
        SCOPED_TRACE(answer == platform::ui::IDOK ? "yes" : "no");
        Strip s;
        StopAnswer prompts;
        prompts.answer = answer;
        s.strip.DoStart();
        FakeScan scan(&s.strip);
        ASSERT_TRUE(scan.Advances());
        bool heldWhileOpen = false;
        int stateWhileOpen = -1;
        prompts.whileOpen = [&] {
            stateWhileOpen = s.strip.GetState();
            heldWhileOpen = scan.IsHeld();
        };
        s.host.now = 5000;
        s.Command(UiCtrl::kStripStop);
        EXPECT_EQ(prompts.texts.size(), 1u);
        EXPECT_EQ(stateWhileOpen, kProgressPaused);
        EXPECT_TRUE(heldWhileOpen) << "the scan read on while the question was open";
        if (answer == platform::ui::IDOK) {
            EXPECT_EQ(scan.Ended(), 0) << "the stop ends the scan";
            EXPECT_EQ(s.host.stopRequests.load(), 1);
        } else {
            EXPECT_EQ(s.strip.GetState(), kProgressActive);
            EXPECT_TRUE(scan.Advances()) << "No lets the scan go on";
            EXPECT_EQ(s.host.stopRequests.load(), 0);
            EXPECT_FALSE(s.Visible(UiCtrl::kStripContinue)) << "no pause of the user's is left behind";
            s.strip.DoStop(false);
            EXPECT_EQ(scan.Ended(), 0);
        }
    }
}

// A scan that reported its building step (which froze the results under the
// wait note, the bar already full) lets the results go first and shows the
// full bar for kFullBarMs before the ended state.
TEST(ProgressStrip, TheFullBarIsSeenAfterTheBuildingStepToo) {
    Strip s;
    s.host.mode = 1;
    s.host.found = 4;
    s.strip.DoStart();
    const ProgressRecord reading = Record(kProgressRunning, 10000, 9600);
    s.strip.OnProgress(&reading);
    ASSERT_EQ(s.strip.Percent(), 96);
    const ProgressRecord building = Record(kProgressBuilding, 4, 100);
    std::thread([&] { s.strip.OnProgress(&building); }).join();
    auto messages = s.page.Take();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(std::get<0>(messages.back()), UiCtrl::kMsgFreezeResults);
    EXPECT_EQ(std::get<1>(messages.back()), WParam{1});
    std::thread([&] { s.strip.OnScanFinished(); }).join();
    messages = s.page.Take();
    ASSERT_EQ(messages.size(), 1u) << "only the results are let go";
    EXPECT_EQ(messages[0], std::make_tuple(UiCtrl::kMsgFreezeResults, WParam{0}, LParam{0}));
    EXPECT_EQ(s.strip.Percent(), 100);
    EXPECT_TRUE(s.strip.IsRunning());
    s.host.now += RecoveryProgressWnd::kFullBarMs - 1;
    s.strip.OnClock();
    EXPECT_TRUE(s.page.Take().empty()) << "the full bar stays for kFullBarMs";
    s.host.now += 1;
    s.strip.OnClock();
    messages = s.page.Take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(std::get<0>(messages[1]), UiCtrl::kMsgScanFinished);
    EXPECT_EQ(s.strip.StateKey(), "ScanCompleted");
}

// Stop (or Escape) in the question about a silent disk stops the scan as the
// stop button does: the stop is asked before the reader has its answer, the
// scan ends with what it found, and the strip
// says the scan stopped because the disk stopped answering, and where; never
// that it is complete, and without filling the bar. What was found can be
// saved and recovered.
TEST(ProgressStrip, StopInTheSilentDiskQuestionEndsTheScanAsAStop) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "the Stop button");
        Strip s;
        s.host.mode = 1;
        s.host.found = 20;
        s.host.foundBytes = 20 << 20;
        s.strip.DoStart();
        const ProgressRecord reading = Record(kProgressRunning, 1000, 420);
        s.strip.OnProgress(&reading);
        std::string boxText;
        rectest::ModalDriver driver([&](QWidget* w) {
            auto* box = dynamic_cast<QMTMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            boxText = box->Message();
            // With QV_SCREENSHOT_DIR set, the box over the strip is saved.
            if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty() && !escape) {
                QDir().mkpath(dir);
                EXPECT_TRUE(box->grab().save(QDir(dir).filePath("silent-disk-question-over-a-scan.png")));
            }
            if (escape)
                qvtest::PressKey(box, Qt::Key_Escape);
            else
                box->PostMessage(platform::ui::WM_COMMAND, QMTMessageBox::kSecondButton, 0);
        });
        auto reader = std::async(std::launch::async, [&] { return s.strip.AskDiskAgain(); });
        ASSERT_TRUE(platform::ui::WaitWhilePumping(
            [&] { return reader.wait_for(0s) == std::future_status::ready; }, 20000));
        EXPECT_FALSE(reader.get());
        EXPECT_EQ(boxText, LoadLangString("DiskSilentScan"));
        // The scan is stopped, as by the stop button, without its question.
        EXPECT_FALSE(s.strip.IsRunning());
        EXPECT_EQ(s.host.stopRequests, 1);
        EXPECT_TRUE(s.strip.IsDiskStopped());
        EXPECT_FALSE(s.strip.IsUserStopped());
        const ProgressRecord later = Record(kProgressRunning, 1000, 600);
        std::thread([&] { s.strip.OnProgress(&later); }).join();
        std::thread([&] { s.strip.OnScanFinished(); }).join();
        s.page.Take();
        EXPECT_EQ(s.strip.StateKey(), "ScanStoppedDiskSilent") << "never complete";
        EXPECT_FALSE(ShowsTick(s)) << "never the tick of a complete scan";
        EXPECT_EQ(s.strip.Percent(), 60) << "no full bar for a scan the disk ended";
        const std::string said = s.strip.StateLine();
        EXPECT_EQ(said, platform::FormatChecked(LoadLangString("ScanStoppedDiskSilent"), 42));
        EXPECT_EQ(said, "The scan was stopped at 42 % because the disk stopped answering.");
        EXPECT_TRUE(s.Enabled(UiCtrl::kStripSave));
        EXPECT_TRUE(s.Enabled(UiCtrl::kStripRecover));
        EXPECT_FALSE(s.host.HasEvent(8458)) << "no scan-ended event for a stopped scan";
        // The line that says so is drawn, whole in every language: no
        // deep-scan offer takes its place.
        EXPECT_FALSE(s.Visible(UiCtrl::kStripDeepScan));
        for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
            ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
            const platform::ui::Rect room = s.strip.LayOutEndTexts().state;
            const QFontMetrics metrics(ResourceManager::GetInstance()->GetFont(16, 100, 0));
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(s.strip.StateLine())), room.Width())
                << language.file << ": " << s.strip.StateLine();
        }
        ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
        if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty() && !escape) {
            s.strip.repaint();
            EXPECT_TRUE(s.strip.grab().save(QDir(dir).filePath("strip-after-stop-in-the-silent-disk-question.png")));
        }
    }
}

// While the disk holds a read (a slow sector the drive retries), the line
// under the bar says where the disk is slow and how long its answer has been
// waited for, in place of a time left that cannot be worked out; once the
// read comes back the time left is shown again. The words fit beside the
// percentage in every language.
TEST(ProgressStrip, WhileTheDiskHoldsAReadTheLowerLineSaysWhereAndForHowLong) {
    struct Case {
        const char* name;
        std::uint64_t sector;
        std::int64_t heldMs;
        const char* waited;
    };
    const Case cases[] = {
        {"47 s", 123456, 47000, "00:00:47"},
        {"over an hour, far into a large disk", 7814037000ULL, 3725000, "01:02:05"},
    };
    const std::string calculating = LoadLangString("LeftTime") + " " + LoadLangString("CalcTime");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s;
        s.host.mode = 1;
        s.strip.DoStart();
        {
            const disk_held_read::Scope held(c.sector, 8);
            s.strip.OnClock();
            s.host.now += c.heldMs;
            s.strip.OnClock();
            const std::string slow = s.strip.LowerLine();
            // The request's sectors, first to last, as it was handed to the system.
            EXPECT_EQ(slow, platform::FormatChecked(LoadLangString("DiskSlowAt"), static_cast<long long>(c.sector),
                                                    static_cast<long long>(c.sector + 7), c.waited));
            EXPECT_NE(slow.find(std::to_string(c.sector) + " to " + std::to_string(c.sector + 7)), std::string::npos)
                << slow;
            EXPECT_FALSE(s.strip.grab().isNull());
            // Beside the percentage drawn at the bar's right end, in every language.
            const QFontMetrics metrics(ResourceManager::GetInstance()->GetFont(15, 100, 0));
            const int room = s.strip.BarRect().right - 2 - 66 - metrics.horizontalAdvance("100%") - 8;
            for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
                ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
                s.strip.OnClock();
                EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(s.strip.LowerLine())), room)
                    << language.file << ": " << s.strip.LowerLine();
            }
            ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
        }
        // The read came back: the time left again.
        s.strip.OnClock();
        EXPECT_EQ(s.strip.LowerLine(), calculating);
    }
}

// The question about a silent disk asked while the disk holds a read: when
// that read comes back, the box closes by itself as a try again, and the
// scan goes on; a read back before the box was shown shows none.
TEST(ProgressStrip, TheSilentDiskBoxClosesByItselfWhenTheHeldReadComesBack) {
    struct Case {
        const char* name;
        bool backBeforeTheBox;
    };
    const Case cases[] = {{"back while the box is open", false}, {"back before the box was shown", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s;
        s.host.mode = 1;
        s.strip.DoStart();
        // The disk's reading thread, its read held until `comesBack`.
        std::promise<void> comesBack;
        std::promise<void> holding;
        std::thread disk([&, back = comesBack.get_future()] {
            const disk_held_read::Scope held(5000, 8);
            holding.set_value();
            back.wait();
        });
        holding.get_future().wait();
        bool released = false;
        const auto release = [&] {
            if (!std::exchange(released, true)) comesBack.set_value();
        };
        int boxes = 0;
        bool closedByItself = false;
        std::string boxText;
        rectest::ModalDriver driver([&](QWidget* w) {
            auto* box = dynamic_cast<QMTMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            ++boxes;
            boxText = box->Message();
            if (c.backBeforeTheBox) {
                qvtest::PressKey(box, Qt::Key_Escape);
                return;
            }
            release();
            const QPointer<QWidget> open(box);
            // Only a bound against a hang: the box closes on the read's return.
            closedByItself =
                platform::ui::WaitWhilePumping([&] { return open.isNull() || !open->isVisible(); }, 20000);
            if (!closedByItself) qvtest::PressKey(box, Qt::Key_Escape);
        });
        auto reader = std::async(std::launch::async, [&] { return s.strip.AskDiskAgain(); });
        if (c.backBeforeTheBox) {
            // Asked, not yet shown: the strip's thread has not run since.
            while (!s.strip.AskingAboutDisk()) std::this_thread::yield();
            release();
            disk.join();
        }
        const bool answered = platform::ui::WaitWhilePumping(
            [&] { return reader.wait_for(0s) == std::future_status::ready; }, 40000);
        release();
        if (disk.joinable()) disk.join();
        ASSERT_TRUE(answered);
        EXPECT_TRUE(reader.get()) << "the read came back: the scan goes on";
        if (c.backBeforeTheBox) {
            EXPECT_EQ(boxes, 0) << boxText;
        } else {
            EXPECT_EQ(boxes, 1);
            // One read held, nothing failed and nothing asked again: the box
            // says that read, and how long it has been held.
            EXPECT_NE(boxText, LoadLangString("DiskSilentScan"));
            EXPECT_EQ(boxText.find("asked again several times"), std::string::npos) << boxText;
            EXPECT_NE(boxText.find("sectors 5000 to 5007 for 00:00:"), std::string::npos) << boxText;
            EXPECT_TRUE(closedByItself);
        }
        EXPECT_TRUE(s.strip.IsRunning());
        EXPECT_FALSE(s.strip.IsDiskStopped());
        EXPECT_EQ(s.host.stopRequests, 0);
        s.strip.DoStop(false);
    }
}

// The lines of the running strip: a space after the label's colon, the
// count after the state without a stray hyphen, in every language.
TEST(ProgressStrip, TheRunningLinesHaveASpaceAfterEveryLabel) {
    struct Case {
        int index;
        const char* file;
        const char* calculating;  // the lower line before a time is known
        const char* counted;      // the state line with 36 files found
    };
    const Case cases[] = {
        {0, "English.dat", "Time left: Calculating...", "Searching - 36 files found"},
        {2, "Deutsch.dat", "Restzeit: Wird berechnet...", "Suche l\xC3\xA4uft - 36 Dateien gefunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResourceManager::GetInstance()->SetLanguage(c.index, c.file);
        Strip s;
        s.strip.DoStart();
        EXPECT_EQ(s.strip.LowerLine(), c.calculating);
        s.host.found = 36;
        if (c.index == 0) {
            EXPECT_EQ(s.strip.StateLine(), c.counted);
        }
        const std::string state = s.strip.StateLine();
        EXPECT_EQ(state.find("-  "), std::string::npos) << state;
        EXPECT_NE(state.find(LoadLangString("Searching") + " - 36"), std::string::npos) << state;
        s.strip.DoStop(false);
    }
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        Strip s;
        s.strip.DoStart();
        const std::string label = LoadLangString("LeftTime");
        std::string bare = label;
        while (!bare.empty() && bare.back() == ' ') bare.pop_back();
        EXPECT_EQ(s.strip.LowerLine(), bare + " " + LoadLangString("CalcTime"));
        s.strip.DoStop(false);
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

TEST(ProgressStrip, AStopAnsweredAfterTheScanEndedChangesNothing) {
    Strip s;
    StopAnswer prompts;
    s.host.found = 3;
    s.strip.DoStart();
    // The scan ends while the question is open; the user then says yes.
    prompts.whileOpen = [&] {
        std::thread([&] { s.strip.OnScanFinished(); }).join();
        wiztest::Deliver();
    };
    s.Command(UiCtrl::kStripStop);
    EXPECT_EQ(prompts.texts.size(), 1u);
    EXPECT_FALSE(s.strip.IsUserStopped());
    EXPECT_EQ(s.strip.StateKey(), "ScanCompleted");
    EXPECT_EQ(s.host.stopRequests.load(), 0);
    EXPECT_TRUE(s.Visible(UiCtrl::kStripHome));
    EXPECT_TRUE(s.Visible(UiCtrl::kStripRecover));
}

TEST(ProgressStrip, HoveringTheScanButtonsShowsTheirTips) {
    Strip s;
    s.strip.DoStart();
    const auto hover = [&](int id) {
        const QPoint p = wiztest::Centre(s.strip.Item(id)->GetRect());
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(s.strip.mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&s.strip, &move);
    };
    hover(UiCtrl::kStripPause);
    hover(UiCtrl::kStripStop);
    s.strip.SendMessage(platform::ui::WM_MOUSELEAVE, 0, 0);
    ASSERT_GE(s.host.tips.size(), 3u);
    EXPECT_EQ(s.host.tips[0], std::make_pair(true, LoadLangString("PauseTip")));
    EXPECT_EQ(s.host.tips[1], std::make_pair(true, LoadLangString("StopTip")));
    EXPECT_EQ(s.host.tips.back(), std::make_pair(false, std::string()));
}

TEST(ProgressStrip, PreviewPauseKeepsTheButtonsAndTheSearchingText) {
    Strip s;
    s.strip.DoStart();
    s.host.previewPause = true;
    s.strip.DoPause();
    EXPECT_EQ(s.strip.GetState(), kProgressPaused);
    EXPECT_TRUE(s.Visible(UiCtrl::kStripPause));
    EXPECT_FALSE(s.Visible(UiCtrl::kStripContinue));
    EXPECT_EQ(s.strip.StateKey(), "Searching");
    EXPECT_FALSE(s.host.HasEvent(8960));
    s.host.previewPause = false;
    s.strip.DoContinue();
    EXPECT_EQ(s.strip.GetState(), kProgressActive);
}

TEST(ProgressStrip, EndOfScanUnfreezesThenTellsThePage) {
    struct Case {
        const char* name;
        int mode;
        bool userStop;
        std::int64_t found;
        const char* stateKey;
        bool endEvent;
        bool deepOffer;
        int percent;  // after the last report showed 79 %
        bool tick;    // the finished picture's tick: never for a stopped scan
    };
    const Case cases[] = {
        {"quick pass with files", 0, false, 12, "ScanCompleted", true, true, 100, true},
        {"quick pass without files", 0, false, 0, "ScanCompleted", true, false, 100, true},
        // A deep pass that found nothing reports no building step: its end fills the bar.
        {"deep pass without files", 1, false, 0, "ScanCompleted", true, false, 100, true},
        {"stopped by the user", 1, true, 5, "ScanStopped", false, true, 79, false},
        {"loaded from a file", 4, false, 7, "ImportOk", false, false, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s;
        StopAnswer prompts;
        s.host.mode = c.mode;
        s.host.found = c.found;
        s.strip.DoStart();
        const ProgressRecord last = Record(kProgressRunning, 10241, 8192);
        s.strip.OnProgress(&last);
        ASSERT_EQ(s.strip.Percent(), 79);
        if (c.userStop) s.Command(UiCtrl::kStripStop);
        s.page.Take();
        // The driver reports the end from its own thread; a bar that fell
        // short stays full for a moment first.
        std::thread([&] { s.strip.OnScanFinished(); }).join();
        auto messages = s.page.Take();
        s.host.now += RecoveryProgressWnd::kFullBarMs;
        s.strip.OnClock();
        for (const auto& m : s.page.Take()) messages.push_back(m);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], std::make_tuple(UiCtrl::kMsgFreezeResults, WParam{0}, LParam{0}));
        EXPECT_EQ(messages[1], std::make_tuple(UiCtrl::kMsgScanFinished, WParam{0}, LParam{0}));
        EXPECT_FALSE(s.strip.HasClock());
        EXPECT_EQ(s.strip.Percent(), c.percent);
        EXPECT_EQ(s.strip.StateKey(), c.stateKey);
        EXPECT_EQ(ShowsTick(s), c.tick);
        EXPECT_EQ(s.host.HasEvent(8458), c.endEvent);
        EXPECT_EQ(s.Visible(UiCtrl::kStripDeepScan), c.deepOffer);
        EXPECT_TRUE(s.Visible(UiCtrl::kStripRecover));
        EXPECT_TRUE(s.Visible(UiCtrl::kStripHome));
        EXPECT_FALSE(s.Visible(UiCtrl::kStripStop));
        {
            std::lock_guard lock(s.host.mutex);
            ASSERT_FALSE(s.host.busy.empty());
            EXPECT_EQ(s.host.busy.back(), 0) << "the result tree is no longer busy";
        }
    }
}

// A scan that ran to its end shows its bar full before the ended state takes
// its place, also when its last report fell short (a deep pass that found
// nothing reports no building step); the full bar stays until the clock has
// shown it for kFullBarMs. A scan the user stopped keeps its bar where it was.
TEST(ProgressStrip, AScanThatRanToItsEndShowsItsBarFullBeforeTheEndedState) {
    constexpr platform::ui::ColorRef kBar = platform::ui::Rgb(255, 204, 95);
    const auto barEndColour = [](Strip& s) {
        const QImage shot = s.strip.grab().toImage();
        const platform::ui::Rect bar = s.strip.BarRect();
        const QColor c = shot.pixelColor(bar.right - 3, (bar.top + bar.bottom) / 2);
        return platform::ui::Rgb(c.red(), c.green(), c.blue());
    };
    Strip s;
    s.host.mode = 1;
    s.strip.DoStart();
    const ProgressRecord last = Record(kProgressRunning, 10241, 8000);  // 78 %
    s.strip.OnProgress(&last);
    s.strip.OnClock();
    EXPECT_NE(barEndColour(s), kBar);
    s.page.Take();
    std::thread([&] { s.strip.OnScanFinished(); }).join();
    EXPECT_TRUE(s.page.Take().empty()) << "the page hears of the end once the full bar was seen";
    EXPECT_EQ(s.strip.Percent(), 100);
    EXPECT_EQ(barEndColour(s), kBar) << "the bar is drawn full";
    EXPECT_FALSE(s.Enabled(UiCtrl::kStripStop));
    s.host.now += RecoveryProgressWnd::kFullBarMs - 1;
    s.strip.OnClock();
    EXPECT_EQ(barEndColour(s), kBar);
    EXPECT_TRUE(s.page.Take().empty());
    s.host.now += 1;
    s.strip.OnClock();
    EXPECT_EQ(s.page.Take().size(), 2u);
    EXPECT_EQ(s.strip.StateKey(), "ScanCompleted");
    EXPECT_FALSE(s.strip.HasClock());
    EXPECT_TRUE(s.Visible(UiCtrl::kStripHome));

    // Stopped at 78 %: the stopped state at once, the bar not filled.
    Strip stopped;
    StopAnswer prompts;
    stopped.host.mode = 1;
    stopped.strip.DoStart();
    stopped.strip.OnProgress(&last);
    stopped.Command(UiCtrl::kStripStop);
    std::thread([&] { stopped.strip.OnScanFinished(); }).join();
    stopped.page.Take();
    EXPECT_EQ(stopped.strip.StateKey(), "ScanStopped");
    EXPECT_EQ(stopped.strip.Percent(), 78);
}

// Recover is offered after a scan only when it found files: a scan that found
// none leaves nothing to recover, whatever the browser says is checked.
TEST(ProgressStrip, RecoverIsOfferedOnlyWhenTheScanFoundFiles) {
    struct Case {
        std::int64_t found;
        bool checked;
        bool offered;
    };
    for (const Case& c : {Case{0, true, false}, Case{3, true, true}, Case{3, false, false}}) {
        SCOPED_TRACE(std::to_string(c.found) + (c.checked ? " checked" : " none checked"));
        Strip s;
        s.host.found = c.found;
        s.strip.DoStart();
        s.strip.EnableRecover(c.checked);  // the browser's word while the scan ran
        std::thread([&] { s.strip.OnScanFinished(); }).join();
        s.page.Take();
        ASSERT_TRUE(s.Visible(UiCtrl::kStripRecover));
        EXPECT_EQ(s.Enabled(UiCtrl::kStripRecover), c.offered);
        s.strip.EnableRecover(c.checked);  // and again once the scan ended
        EXPECT_EQ(s.Enabled(UiCtrl::kStripRecover), c.offered);
    }
}

TEST(ProgressStrip, FoundTotalsGoThroughTheCheckedFormatter) {
    Strip s;
    s.host.found = 3;
    s.host.foundBytes = 3LL << 20;
    s.strip.DoStart();
    std::thread([&] { s.strip.OnScanFinished(); }).join();
    s.page.Take();
    EXPECT_EQ(s.strip.FirstText(), platform::FormatChecked(LoadLangString("FoundFileTip"), 3, "3.00", "MB"));
    EXPECT_EQ(s.strip.FirstText().find('%'), std::string::npos) << s.strip.FirstText();
}

TEST(ProgressStrip, FoundTotalsUseTheUnitOfTheSelectedFileTipBesideThem) {
    struct Case {
        std::int64_t bytes;
        const char* value;
        const char* unit;
    };
    const Case cases[] = {{13783, "13.46", "KB"}, {3LL << 20, "3.00", "MB"}, {5LL << 30, "5.00", "GB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Strip s;
        s.host.found = 2;
        s.host.foundBytes = c.bytes;
        s.strip.DoStart();
        std::thread([&] { s.strip.OnScanFinished(); }).join();
        s.page.Take();
        EXPECT_EQ(s.strip.FirstText(), platform::FormatChecked(LoadLangString("FoundFileTip"), 2, c.value, c.unit));
        // Every found file checked: the tip beside it reads the same size.
        EXPECT_EQ(UiCtrl::FormatSelectionTip(LoadLangString("SelectedFileTip"), {2, c.bytes}),
                  platform::FormatChecked(LoadLangString("SelectedFileTip"), 2, c.value, c.unit));
    }
}

// One found file is one file in every language that says so.
TEST(ProgressStrip, OneFoundFileIsSaidInTheSingular) {
    struct Case {
        int language;
        const char* file;
        std::int64_t found;
        const char* said;
    };
    const Case cases[] = {{0, "English.dat", 1, "Found 1 file (3.00 MB)"},
                          {0, "English.dat", 2, "Found 2 files (3.00 MB)"},
                          {2, "Deutsch.dat", 1, "1 Datei gefunden (3,00 MB)"},
                          {4, "Spanish.dat", 1, "1 archivo encontrado (3,00 MB)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        ResourceManager::GetInstance()->SetLanguage(c.language, c.file);
        Strip s;
        s.host.found = c.found;
        s.host.foundBytes = 3LL << 20;
        s.strip.DoStart();
        std::thread([&] { s.strip.OnScanFinished(); }).join();
        s.page.Take();
        EXPECT_EQ(s.strip.FirstText(), c.said);
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

// The sizes of the found totals, of the selection beside them and of the
// location page carry the chosen language's decimal separator.
TEST(ProgressStrip, SizesReadWithTheLanguagesDecimalSeparator) {
    struct Case {
        int language;
        const char* file;
        const char* point;
    };
    const Case cases[] = {{0, "English.dat", "."}, {1, "Japanese.dat", "."}, {2, "Deutsch.dat", ","},
                          {3, "French.dat", ","},  {4, "Spanish.dat", ","},  {5, "Portuguesa(Br).dat", ","}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResourceManager::GetInstance()->SetLanguage(c.language, c.file);
        const std::string point = c.point;
        Strip s;
        s.host.found = 2;
        s.host.foundBytes = 69002;
        s.strip.DoStart();
        std::thread([&] { s.strip.OnScanFinished(); }).join();
        s.page.Take();
        const std::string found = s.strip.FirstText();
        EXPECT_NE(found.find("(67" + point + "38 KB)"), std::string::npos) << found;
        const std::string selected =
            UiCtrl::FormatSelectionTip(LoadLangString("SelectedFileTip"), {1234, (3LL << 30) + (1LL << 29)});
        EXPECT_NE(selected.find("(3" + point + "50 GB)"), std::string::npos) << selected;
        EXPECT_EQ(FormatSizeText(3ULL << 29), "1" + point + "50 GB");
        EXPECT_EQ(FormatFreeOfText(3ULL << 29, 3ULL << 30),
                  "1" + point + "50 GB " + LoadLangString("FreeOf") + " 3" + point + "00 GB");
        if (c.language == 2) {
            EXPECT_EQ(found, "2 Dateien gefunden (67,38 KB)");
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

// At 900 pixels, in English and in German, with and without the deep-scan
// offer: the totals, the selection beside them, the question and its link
// neither overlap each other nor reach under the home and recover buttons.
TEST(ProgressStrip, EndedStateTextsKeepClearOfEachOtherAndOfTheButtons) {
    struct Case {
        int language;
        const char* file;
        bool offer;
    };
    const Case cases[] = {{0, "English.dat", true},  {2, "Deutsch.dat", true},  {2, "Deutsch.dat", false},
                          {0, "English.dat", false}, {1, "Japanese.dat", true}, {1, "Japanese.dat", false}};
    const auto apart = [](const platform::ui::Rect& a, const platform::ui::Rect& b) {
        return a.IsEmpty() || b.IsEmpty() || a.right <= b.left || b.right <= a.left || a.bottom <= b.top ||
               b.bottom <= a.top;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.offer ? " with the offer" : " without"));
        ResourceManager::GetInstance()->SetLanguage(c.language, c.file);
        Strip s;
        s.host.language = c.language;
        s.strip.OnLanguageChanged();
        s.strip.resize(898, 80);
        s.host.found = 1234;
        s.host.foundBytes = 14LL << 30;
        s.strip.DoStart();
        std::thread([&] { s.strip.OnScanFinished(); }).join();
        s.page.Take();
        s.strip.SetQuickDisplay(c.offer ? 1 : 0);
        s.strip.SetSelectionText(UiCtrl::FormatSelectionTip(LoadLangString("SelectedFileTip"), {1234, 14LL << 30}));
        const RecoveryProgressWnd::EndLayout layout = s.strip.LayOutEndTexts();
        const platform::ui::Rect home = s.strip.Item(UiCtrl::kStripHome)->GetRect();
        const platform::ui::Rect recover = s.strip.Item(UiCtrl::kStripRecover)->GetRect();
        ASSERT_NE(s.strip.Item(UiCtrl::kStripSave), nullptr);
        const platform::ui::Rect save = s.strip.Item(UiCtrl::kStripSave)->GetRect();
        EXPECT_TRUE(apart(save, home));
        EXPECT_GE(save.left, 66) << "the save button stays on the strip";
        EXPECT_FALSE(layout.first.IsEmpty());
        EXPECT_FALSE(layout.second.IsEmpty());
        EXPECT_EQ(layout.secondShown, s.strip.SecondText()) << "the selection fits beside the totals";
        EXPECT_EQ(layout.firstShown, s.strip.FirstText()) << "the totals are whole";
        if (c.offer) {
            EXPECT_EQ(layout.tipShown, LoadLangString("DeepScanTip")) << "the deep-scan hint is whole";
        }
        // Each caption has room on both sides in its button.
        for (int id : {UiCtrl::kStripRecover, UiCtrl::kStripHome, UiCtrl::kStripSave}) {
            const auto* button = dynamic_cast<const UiCtrl::UiBtnWithoutWnd*>(s.strip.Item(id));
            ASSERT_NE(button, nullptr);
            const int text = QFontMetrics(ResourceManager::GetInstance()->GetFont(16, 600, 0))
                                 .horizontalAdvance(QString::fromStdString(button->Text()));
            EXPECT_GE(button->GetRect().Width(), text + 24) << button->Text();
        }
        EXPECT_EQ(layout.tip.IsEmpty(), !c.offer);
        for (const platform::ui::Rect& text : {layout.state, layout.first, layout.second, layout.tip, layout.link}) {
            EXPECT_TRUE(apart(text, home)) << text.left << ".." << text.right;
            EXPECT_TRUE(apart(text, recover)) << text.left << ".." << text.right;
            EXPECT_TRUE(apart(text, save)) << text.left << ".." << text.right;
        }
        EXPECT_TRUE(apart(layout.first, layout.second));
        EXPECT_TRUE(apart(layout.tip, layout.link));
        if (c.offer) {
            EXPECT_GT(layout.link.Width(), 20) << "the link can be seen and clicked";
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

// The face the system picks for a language may be wider than the usual one
// (a CJK fallback face for Japanese): the totals and the selection are then
// drawn a little smaller, whole, rather than cut. The strip is made as narrow
// as the fonts present need for this: the texts fit at 12 pixels, not at 15.
TEST(ProgressStrip, TextsThatDoNotFitInTheUsualSizeAreDrawnSmallerNotCut) {
    struct Case {
        int language;
        const char* file;
    };
    const Case cases[] = {{0, "English.dat"}, {2, "Deutsch.dat"}, {1, "Japanese.dat"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResourceManager::GetInstance()->SetLanguage(c.language, c.file);
        const auto ended = [&](Strip& s, int width) {
            s.host.language = c.language;
            s.strip.OnLanguageChanged();
            s.strip.resize(width, 80);
            s.host.found = 1234;
            s.host.foundBytes = 14LL << 30;
            s.strip.DoStart();
            std::thread([&] { s.strip.OnScanFinished(); }).join();
            s.page.Take();
            s.strip.SetQuickDisplay(0);
            s.strip.SetSelectionText(UiCtrl::FormatSelectionTip(LoadLangString("SelectedFileTip"), {1234, 14LL << 30}));
        };
        Strip wide;
        ended(wide, 898);
        const auto need = [&](int px) {
            const QFontMetrics m(ResourceManager::GetInstance()->GetFont(px, 100, 0));
            return m.horizontalAdvance(QString::fromStdString(wide.strip.FirstText())) + 24 +
                   m.horizontalAdvance(QString::fromStdString(wide.strip.SecondText()));
        };
        ASSERT_GT(need(RecoveryProgressWnd::kTextPx), need(12));
        // The buttons keep their widths; the texts' room is what the strip's width leaves.
        const int buttons = 898 - wide.strip.Item(UiCtrl::kStripSave)->GetRect().left + 10 + 66;
        Strip s;
        ended(s, buttons + need(12) + 2);
        const RecoveryProgressWnd::EndLayout layout = s.strip.LayOutEndTexts();
        EXPECT_LT(layout.linePx, RecoveryProgressWnd::kTextPx);
        EXPECT_GE(layout.linePx, 12);
        EXPECT_EQ(layout.firstShown, s.strip.FirstText());
        EXPECT_EQ(layout.secondShown, s.strip.SecondText());
        EXPECT_LE(layout.second.left + QFontMetrics(ResourceManager::GetInstance()->GetFont(layout.linePx, 100, 0))
                                           .horizontalAdvance(QString::fromStdString(layout.secondShown)),
                  s.strip.Item(UiCtrl::kStripSave)->GetRect().left)
            << "the selection ends before the save button";
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

TEST(ProgressStrip, ButtonsAfterTheEndReachTheResultsPage) {
    struct Case {
        int button;
        int command;
    };
    for (const Case& c : {Case{UiCtrl::kStripDeepScan, UiCtrl::kPageDeepScan},
                          Case{UiCtrl::kStripRecover, UiCtrl::kPageRecover},
                          Case{UiCtrl::kStripHome, UiCtrl::kPageGoHome},
                          Case{UiCtrl::kStripSave, UiCtrl::kPageSaveScan}}) {
        SCOPED_TRACE(c.button);
        Strip s;
        s.host.found = 1;
        s.strip.DoStart();
        std::thread([&] { s.strip.OnScanFinished(); }).join();
        s.page.Take();
        ASSERT_TRUE(s.Visible(c.button));
        wiztest::Click(&s.strip, wiztest::Centre(s.strip.Item(c.button)->GetRect()));
        const auto messages = s.page.Take();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(std::get<0>(messages[0]), platform::ui::WM_COMMAND);
        EXPECT_EQ(std::get<1>(messages[0]), static_cast<WParam>(c.command));
        EXPECT_EQ(s.strip.QuickDisplay(), c.button == UiCtrl::kStripDeepScan ? 0 : 1);
    }
}

}  // namespace

namespace {

// The program's own host before any location was chosen: there is no scan
// device, and the strip starts with the fixed minute instead of touching one.
TEST(ProgressStrip, ProgramHostWithoutScanDeviceGivesTheFixedEstimate) {
    UiCtrl::IProgressHost* host = UiCtrl::DefaultProgressHost();
    ASSERT_FALSE(RecoveryGraph::GetInstance()->GetScanDevice());
    EXPECT_FALSE(host->ScanDeviceBytes().has_value());
    PageRecorder page;
    RecoveryProgressWnd strip;  // the program's host
    strip.Create(&page, 0, 0, 900, 80, 0);
    strip.DoStart();
    EXPECT_EQ(strip.Estimate(), 60);
    EXPECT_EQ(strip.GetState(), kProgressActive);
    EXPECT_EQ(strip.DoStop(false), 0);
    EXPECT_EQ(strip.GetState(), kProgressIdle);
    EXPECT_TRUE(RecoveryGraph::GetInstance()->IsStopRequested()) << "every search polls the scan's stop flag";
}

// The strip over a driver of its own stops that driver's scan, not the
// program's.
TEST(ProgressStrip, StopOverAGivenDriverSetsThatDriversStopFlag) {
    RecoveryGraph graph(ScanDriverOptions{});
    UiCtrl::GraphProgressHost host(&graph);
    EXPECT_FALSE(graph.IsStopRequested());
    host.RequestStop();
    EXPECT_TRUE(graph.IsStopRequested());
}

}  // namespace
