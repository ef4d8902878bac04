// The numbers of the scan progress strip: the percentage only rises, the
// remaining time follows the measured rate (nothing from the start-up nor
// while the speed still changes, the recent speed weighs more, so a scan that
// speeds up is not overestimated) without overflowing on large disks, a pause
// does not count as scanning time, and the clock's countdown never shows a
// negative second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "wizard/progress/ProgressMeter.h"

namespace {

using UiCtrl::ProgressMeter;

constexpr std::int64_t kStart = 1000;

// Reports `doneAt(t)` of `total` every `stepMs` from `fromMs` up to `untilMs`
// (milliseconds after kStart).
void Feed(ProgressMeter& meter, const std::function<std::int64_t(std::int64_t)>& doneAt, std::int64_t total,
          std::int64_t fromMs, std::int64_t untilMs, std::int64_t stepMs) {
    for (std::int64_t t = fromMs; t <= untilMs; t += stepMs) meter.SetProgress(doneAt(t), total, kStart + t);
}

// Follows the time left a meter shows against what is really left: nothing
// before the start-up has passed; once shown, every figure within `ratio`
// times the truth (and a second, for whole seconds); with `mustStay`, once
// shown it is not withdrawn.
class TimeLeftWatch {
public:
    TimeLeftWatch(double ratio, bool mustStay) : ratio_(ratio), mustStay_(mustStay) {}
    // One look after a report at `sinceWorkMs` after the measured work began.
    void Look(const ProgressMeter& meter, double sinceWorkMs, double reallyLeft) {
        const int shown = meter.Get().remainingSeconds;
        if (sinceWorkMs < static_cast<double>(ProgressMeter::kStartUpMs)) {
            ASSERT_EQ(shown, 0) << "shown during the start-up, at " << sinceWorkMs << " ms";
            return;
        }
        if (shown == 0) {
            if (mustStay_) {
                ASSERT_LT(firstMs_, 0) << "withdrawn at " << sinceWorkMs << " ms";
            }
            return;
        }
        if (firstMs_ < 0) firstMs_ = sinceWorkMs;
        ASSERT_LE(shown, reallyLeft * ratio_ + 1) << "at " << sinceWorkMs << " ms";
        ASSERT_GE(shown, reallyLeft / ratio_ - 1) << "at " << sinceWorkMs << " ms";
        ++shots_;
    }
    int Shots() const { return shots_; }
    double FirstShownMs() const { return firstMs_; }

private:
    double ratio_;
    bool mustStay_;
    double firstMs_ = -1;
    int shots_ = 0;
};

// Reports the blocks of a deep pass as the deep controller does (the
// sectors read of all, 4 MiB a block), `burst` blocks at once when the last
// of them is done; `msDone(n)` is when n blocks are done, in milliseconds
// after `workStartMs` (where the measured work began, after kStart). The
// watch looks after every report until less than 2 s are left.
void ReportBlocks(ProgressMeter& meter, std::int64_t blocks, std::int64_t burst, std::int64_t workStartMs,
                  const std::function<double(std::int64_t)>& msDone, TimeLeftWatch& watch) {
    const std::int64_t blockSectors = 8192;
    const double end = msDone(blocks);
    for (std::int64_t block = 0; block < blocks; ++block) {
        const std::int64_t due = std::min(blocks - 1, (block / burst + 1) * burst - 1);
        const double t = static_cast<double>(std::llround(msDone(due + 1)));  // the clock's whole milliseconds
        meter.SetProgress((block + 1) * blockSectors, blocks * blockSectors,
                          kStart + workStartMs + static_cast<std::int64_t>(t));
        const double reallyLeft = (end - t) / 1000;
        if (reallyLeft < 2) break;
        ASSERT_NO_FATAL_FAILURE(watch.Look(meter, t, reallyLeft)) << "block " << block;
    }
}

TEST(ProgressMeter, PercentOnlyRisesAndIgnoresImpossibleReports) {
    struct Report {
        std::int64_t done, total;
        int result, percent;
    };
    const std::int64_t big = 4LL << 40;  // 4 TiB in bytes
    const std::vector<Report> reports = {
        {60, 100, 0, 60},           {40, 100, 0, 60},   // a lower report leaves the bar
        {0, 100, -1, 60},           {150, 100, -1, 60}, // nothing done, more done than exists
        {5, 0, -1, 60},             {-5, 100, -1, 60},
        {big / 4 * 3, big, 0, 75},  {big, big, 0, 100}, {99, 100, 0, 100},
    };
    ProgressMeter meter;
    meter.Start(kStart, 100);
    std::int64_t now = kStart;
    for (const Report& r : reports) {
        SCOPED_TRACE(std::to_string(r.done) + "/" + std::to_string(r.total));
        now += 500;
        EXPECT_EQ(meter.SetProgress(r.done, r.total, now), r.result);
        EXPECT_EQ(meter.Percent(), r.percent);
    }
}

// A scan at one speed, reported every `stepMs`: what is left at that speed,
// once the start-up has passed and the speed was seen to hold.
TEST(ProgressMeter, RemainingTimeFollowsTheMeasuredRateOnceItIsKnown) {
    struct Case {
        const char* name;
        std::int64_t perStep, total, stepMs, elapsedMs;
        int expected;
    };
    // 2^25 bytes a second for 10 h: over a TiB, 4 times that in all.
    const std::int64_t mib32 = 1LL << 25;
    const Case cases[] = {
        {"a quarter in 12 s leaves 36 s", 50, 4800, 500, 12000, 36},
        // Bytes of a large disk times milliseconds of a long scan pass 2^63.
        {"a 4.4 TB disk after 10 h", mib32, 36000 * mib32 * 4, 1000, 36000000, 108000},
        {"the start-up is not over after 9.5 s", 50, 4800, 500, 9500, 0},
        {"one report alone does not show the speed holds", 1200, 4800, 12000, 12000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressMeter meter;
        meter.Start(kStart, 0);
        Feed(meter, [&](std::int64_t t) { return t / c.stepMs * c.perStep; }, c.total, c.stepMs, c.elapsedMs,
             c.stepMs);
        EXPECT_EQ(meter.Get().remainingSeconds, c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(meter.ClockText(kStart + c.elapsedMs + 10), "") << "nothing is shown";
        }
    }
}

// A scan reported every 100 ms whose speed changes once: the time left shown
// from `checkFromMs` on stays within 20 % (and a second) of what is really left.
TEST(ProgressMeter, RemainingTimeFollowsAChangeOfSpeedWithinSeconds) {
    struct Case {
        const char* name;
        double firstMBps;       // before the change
        std::int64_t changeMs;  // when the speed changes
        double thenMBps;
        std::int64_t checkFromMs;
    };
    const Case cases[] = {
        // 16 GB of zeros: a slow start, then the disk's full speed.
        {"speeds up after a slow start", 10, 2000, 1000, 10000},
        // Two stretches at the new speed before it is shown again.
        {"slows down in a slow region", 1000, 4000, 250, 12000},
        {"steady", 500, 0, 500, 10000},
    };
    const double totalMB = 16000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressMeter meter;
        meter.Start(kStart, 0);
        // Megabytes done after t ms.
        auto doneAt = [&](double t) {
            const double change = static_cast<double>(c.changeMs);
            return t <= change ? c.firstMBps * t / 1000 : c.firstMBps * change / 1000 + c.thenMBps * (t - change) / 1000;
        };
        int checked = 0;
        for (std::int64_t t = 100;; t += 100) {
            const double done = doneAt(static_cast<double>(t));
            if (done >= totalMB) break;
            ASSERT_EQ(meter.SetProgress(static_cast<std::int64_t>(done * 1e6), static_cast<std::int64_t>(totalMB * 1e6),
                                        kStart + t),
                      0);
            if (t < c.checkFromMs) continue;
            const double reallyLeft = (totalMB - done) / c.thenMBps;
            if (reallyLeft < 2) break;
            const int shown = meter.Get().remainingSeconds;
            EXPECT_NEAR(shown, reallyLeft, reallyLeft * 0.2 + 1) << "at " << t << " ms";
            ++checked;
        }
        EXPECT_GT(checked, 10);
    }
}

// A deep pass over a steady disk, reported block by block as the deep
// controller does (the sectors read of all), after a start-up before the
// first block: once shown, the time left stays shown and within 1.5 times
// what is really left.
TEST(ProgressMeter, ADeepPassOnASteadyDiskShowsTheTimeReallyLeft) {
    struct Case {
        const char* name;
        std::int64_t blocks;
        double blocksPerSecond;
        std::int64_t startupMs;
    };
    const Case cases[] = {
        {"40 GiB of zeros, fast", 10240, 300, 500},
        {"40 GiB, a slow disk", 10240, 25, 2000},
        {"4 GiB, a long start-up", 1024, 40, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressMeter meter;
        meter.Start(kStart, 0);
        // Without a word where the sector scan starts the work is measured
        // from the start, start-up and all.
        const double msPerBlock = 1000.0 / c.blocksPerSecond;
        TimeLeftWatch watch(1.5, true);
        ReportBlocks(meter, c.blocks, 1, 0,
                     [&](std::int64_t n) { return static_cast<double>(c.startupMs) + static_cast<double>(n) * msPerBlock; },
                     watch);
        EXPECT_GT(watch.Shots(), 10);
    }
}

// A deep pass reports 0 done when its sector scan starts, after a start-up
// (the device opened, the searches begun, the first blocks read): the time
// before says nothing of the speed. No time left is shown until the sector
// scan has run kStartUpMs; from then on, once the speed has been seen to
// hold, it is shown and stays within 1.5 times what is really left, also when
// the reports come in bursts, as on a loaded machine.
TEST(ProgressMeter, TimeLeftIsShownOnlyOnceTheScanRateIsKnownAndThenNearTheTruth) {
    struct Case {
        const char* name;
        std::int64_t startupMs;
        std::int64_t blocks;
        double blocksPerSecond;
        std::int64_t burst;  // blocks reported at once
    };
    const Case cases[] = {
        {"40 GiB of zeros after a 2.8 s start-up", 2800, 10240, 750, 1},
        {"40 GiB after a 1 s start-up", 1000, 10240, 600, 1},
        {"a loaded machine: long start-up, reports in bursts", 8000, 10240, 160, 40},
        {"a small disk, slow", 3000, 512, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressMeter meter;
        meter.Start(kStart, 0);
        meter.SetProgress(0, 1, kStart);  // the controller's first word
        meter.SetProgress(0, c.blocks + 1, kStart + c.startupMs);
        const double msPerBlock = 1000.0 / c.blocksPerSecond;
        TimeLeftWatch watch(1.5, true);
        ReportBlocks(meter, c.blocks, c.burst, c.startupMs,
                     [&](std::int64_t n) { return static_cast<double>(n) * msPerBlock; }, watch);
        EXPECT_GT(watch.Shots(), 10);
        // Shown as soon as the start-up is over and two stretches agree.
        EXPECT_LE(watch.FirstShownMs(),
                  static_cast<double>(ProgressMeter::kStartUpMs + 2 * ProgressMeter::kSteadyStretchMs));
    }
}

// The speed of a scan changes for good after its first gigabytes (a start-up
// slower or faster than the rest, on a loaded machine too): no time left is
// shown from the start-up's speed; from its first showing on, every figure is
// within 1.5 times what is really left.
TEST(ProgressMeter, TimeLeftIsNeverShownFromAStartUpSpeed) {
    struct Case {
        const char* name;
        double firstGiB;          // read at the first speed
        double firstGiBps, thenGiBps;
        std::int64_t burst;       // blocks reported at once
    };
    const Case cases[] = {
        {"40 GiB: 2.6 GiB slow, then 8 times as fast", 2.6, 0.35, 2.7, 1},
        {"the same on a loaded machine, reports in bursts", 2.6, 0.35, 2.7, 64},
        {"a short slow start: 1 GiB, then the disk's speed", 1, 0.35, 2.7, 1},
        {"a fast start, then a slow region", 5, 2.7, 0.35, 1},
    };
    const double totalGiB = 40;
    const std::int64_t blocks = static_cast<std::int64_t>(totalGiB * 256);  // of 4 MiB
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Milliseconds after the sector scan began when n blocks were read.
        auto msDone = [&](std::int64_t n) {
            const double gib = static_cast<double>(n) / 256;
            return 1000 * (gib <= c.firstGiB ? gib / c.firstGiBps
                                             : c.firstGiB / c.firstGiBps + (gib - c.firstGiB) / c.thenGiBps);
        };
        ProgressMeter meter;
        meter.Start(kStart, 0);
        meter.SetProgress(0, blocks + 1, kStart);  // the sector scan starts
        TimeLeftWatch watch(1.5, false);
        ReportBlocks(meter, blocks, c.burst, 0, msDone, watch);
        EXPECT_GT(watch.Shots(), 10) << "the time left was shown";
    }
}

TEST(ProgressMeter, APauseMovesTheStartForward) {
    struct Case {
        std::int64_t pauseAt, continueAt;
        std::int64_t expectedStart;
    };
    const Case cases[] = {
        {11000, 41000, kStart + 30000},  // 30 s of pause
        {11000, 11000, kStart},          // resumed at once
        {11000, 9000, kStart},           // a clock that went back moves nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.continueAt);
        ProgressMeter meter;
        meter.Start(kStart, 0);
        meter.Pause(c.pauseAt);
        EXPECT_EQ(meter.Get().pauseTick, c.pauseAt);
        EXPECT_TRUE(meter.Continue(c.continueAt));
        EXPECT_EQ(meter.Get().startTick, c.expectedStart);
        EXPECT_EQ(meter.Get().pauseTick, 0);
        EXPECT_FALSE(meter.Continue(c.continueAt + 5000)) << "continuing when not paused changes nothing";
        EXPECT_EQ(meter.Get().startTick, c.expectedStart);
    }
    // 100 units a second of 4000, paused for 30 s after 5 s: 50 s after the
    // start 20 s of scanning did half, which leaves 20 s.
    ProgressMeter meter;
    meter.Start(kStart, 0);
    Feed(meter, [](std::int64_t t) { return t / 10; }, 4000, 500, 5000, 500);
    meter.Pause(kStart + 5000);
    meter.Continue(kStart + 35000);
    Feed(meter, [](std::int64_t t) { return (t - 30000) / 10; }, 4000, 35500, 50000, 500);
    EXPECT_EQ(meter.Get().remainingSeconds, 20);
}

TEST(ProgressMeter, ClockCountsDownWhenReportsStop) {
    ProgressMeter meter;
    meter.Start(kStart, 0);
    EXPECT_EQ(meter.ClockText(kStart + 10), "") << "no text before the first estimate";
    // A unit a millisecond, half done after 3725 s: 1 h 2 min 5 s left.
    const std::int64_t total = 2 * 3725000;
    Feed(meter, [](std::int64_t t) { return t; }, total, 1000, 3725000, 1000);
    std::int64_t now = kStart + 3725000;
    EXPECT_EQ(meter.ClockText(now + 10), "   01:02:05");

    std::vector<int> shown;
    for (int step = 1; step <= 125; ++step) {
        now += 1000;
        std::string text = meter.ClockText(now);
        int h = -1, m = -1, s = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), " %d:%d:%d", &h, &m, &s), 3) << text;
        EXPECT_EQ(h, 1);
        EXPECT_EQ(m, 2);
        // Between two steps the seconds stay put.
        EXPECT_EQ(meter.ClockText(now + 400), text);
        shown.push_back(s);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_GE(shown[i], 0);
        ASSERT_LE(shown[i], 59);
        if (i > 0) {
            EXPECT_EQ(shown[i], shown[i - 1] == 0 ? 59 : shown[i - 1] - 1) << "step " << i;
        }
    }
    EXPECT_EQ(shown.front(), 59);

    // A new report at the same speed shows the computed seconds again.
    now += 1000;
    meter.SetProgress(now - kStart, total, now);
    const int r = meter.Get().remainingSeconds;
    ASSERT_GT(r, 0);
    char expected[32];
    std::snprintf(expected, sizeof expected, "   %02d:%02d:%02d", r / 3600, (r / 60) % 60, r % 60);
    EXPECT_EQ(meter.ClockText(now + 10), expected);
}

}  // namespace
