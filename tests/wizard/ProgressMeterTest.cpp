// The numbers of the scan progress strip: the percentage only rises, the
// remaining time follows the measured rate (nothing before it is known, the
// recent speed weighs more, so a scan that speeds up is not overestimated)
// without overflowing on large disks, a pause does not count as scanning
// time, and the clock's countdown never shows a negative second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/scan/IProgress.h"
#include "wizard/progress/ProgressMeter.h"

namespace {

using UiCtrl::ProgressMeter;

constexpr std::int64_t kStart = 1000;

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
        EXPECT_EQ(meter.SetProgress(r.done, r.total, now, false), r.result);
        EXPECT_EQ(meter.Percent(), r.percent);
    }
}

TEST(ProgressMeter, RemainingTimeFollowsTheMeasuredRateOnceItIsKnown) {
    struct Case {
        const char* name;
        bool deep;
        std::int64_t estimate, done, total, elapsedMs;
        int expected;
    };
    const std::int64_t tib = 1LL << 40;
    const Case cases[] = {
        {"quick: a quarter in 10 s leaves 30 s", false, 0, 1000, 4000, 10000, 30},
        // The size's guess (160 s) is not what the clock shows.
        // A deep pass reports up to four fifths of its total: a quarter of that in 10 s leaves 30 s.
        {"deep: a quarter in 10 s leaves 30 s", true, 160, 20, 100, 10000, 30},
        {"deep: 39 % after 9.6 s leaves 15 s", true, 200, 31, 100, 9600, 15},
        // Bytes of a large disk times milliseconds of a long scan pass 2^63.
        {"quick: 4 TiB disk after 10 h", false, 0, tib, 4 * tib, 36000000, 108000},
        {"deep: 4 TiB disk after 10 h", true, 100000, tib, 5 * tib, 36000000, 108000},
        {"finished: nothing left keeps the old value", false, 0, 50, 50, 10000, 0},
        {"deep: the rate is not known after 2.9 s", true, 160, 30, 100, 2900, 0},
        {"deep: the sector scan at its end leaves nothing to show", true, 160, 80, 100, 10000, 0},
        {"quick: the rate is not known after 1 s", false, 0, 1, 100, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressMeter meter;
        meter.Start(kStart, c.estimate);
        EXPECT_EQ(meter.SetProgress(c.done, c.total, kStart + c.elapsedMs, c.deep), 0);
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
        {"speeds up after a slow start", 10, 2000, 1000, 4000},
        {"slows down in a slow region", 1000, 4000, 250, 7000},
        {"steady", 500, 0, 500, 3000},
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
            // As the deep pass reports: up to four fifths of the total.
            ASSERT_EQ(meter.SetProgress(static_cast<std::int64_t>(done * 1e6) * kSectorScanTenths / 10,
                                        static_cast<std::int64_t>(totalMB * 1e6), kStart + t, true),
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
// controller does (block + 1 of blocks + 1, in the sector scan's share of
// the bar), after a start-up before the first block: from the first tenth
// on, once the rate is known (the first block reports 0 done, where the
// measured scanning begins), the time left shown stays within 1.5 times what
// is really left.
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
        const double msPerBlock = 1000.0 / c.blocksPerSecond;
        int checked = 0;
        for (std::int64_t block = 0; block < c.blocks; ++block) {
            const double t = static_cast<double>(c.startupMs) + static_cast<double>(block + 1) * msPerBlock;
            meter.SetProgress((block + 1) * kSectorScanTenths / 10, c.blocks + 1, kStart + static_cast<std::int64_t>(t),
                              true);
            const double known = static_cast<double>(c.startupMs) + msPerBlock + ProgressMeter::kRateKnownMs;
            if ((block + 1) * 10 < c.blocks || t < known) continue;
            const double reallyLeft = static_cast<double>(c.blocks - block - 1) * msPerBlock / 1000.0;
            if (reallyLeft < 2) break;
            const double shown = meter.Get().remainingSeconds;
            EXPECT_LE(shown, reallyLeft * 1.5) << "block " << block;
            EXPECT_GE(shown, reallyLeft / 1.5 - 1) << "block " << block;
            ++checked;
        }
        EXPECT_GT(checked, 10);
    }
}

// A deep pass reports 0 done when its sector scan starts, after a start-up
// (the device opened, the searches begun, the first blocks read): the time
// before says nothing of the speed. No time left is shown until the sector
// scan has run kRateKnownMs; from the first time shown on it stays within 1.5
// times what is really left, also when the reports come in bursts, as on a
// loaded machine.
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
        {"40 GiB after a 1 s start-up", 1000, 10240, 900, 1},
        {"a loaded machine: long start-up, reports in bursts", 8000, 10240, 160, 40},
        {"a small disk, slow", 3000, 512, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressMeter meter;
        meter.Start(kStart, 0);
        meter.SetProgress(0, 1, kStart, true);  // the controller's first word
        meter.SetProgress(0, c.blocks + 1, kStart + c.startupMs, true);
        const double msPerBlock = 1000.0 / c.blocksPerSecond;
        int checked = 0;
        for (std::int64_t block = 0; block < c.blocks; ++block) {
            // A burst's blocks are all reported when its last one is done.
            const std::int64_t due = std::min(c.blocks - 1, (block / c.burst + 1) * c.burst - 1);
            const double t = static_cast<double>(c.startupMs) + static_cast<double>(due + 1) * msPerBlock;
            meter.SetProgress((block + 1) * kSectorScanTenths / 10, c.blocks + 1, kStart + static_cast<std::int64_t>(t),
                              true);
            const int shown = meter.Get().remainingSeconds;
            if (t < static_cast<double>(c.startupMs + ProgressMeter::kRateKnownMs)) {
                ASSERT_EQ(shown, 0) << "shown before the rate is known, at " << t << " ms";
                continue;
            }
            const double reallyLeft = static_cast<double>(c.blocks - due - 1) * msPerBlock / 1000.0;
            if (reallyLeft < 2) break;
            // The first block reports 0 done too: the scanning is measured from its report.
            const double firstReport = static_cast<double>(c.startupMs) + static_cast<double>(c.burst) * msPerBlock;
            if (shown == 0 && t <= firstReport + ProgressMeter::kRateKnownMs) continue;
            ASSERT_GT(shown, 0) << "nothing shown at " << t << " ms";
            ASSERT_LE(shown, reallyLeft * 1.5 + 1) << "at " << t << " ms";
            ASSERT_GE(shown, reallyLeft / 1.5 - 1) << "at " << t << " ms";
            ++checked;
        }
        EXPECT_GT(checked, 10);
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
    // After a 30 s pause a quarter done 40 s after the start took 10 s of scanning.
    ProgressMeter meter;
    meter.Start(kStart, 0);
    meter.Pause(kStart + 5000);
    meter.Continue(kStart + 35000);
    meter.SetProgress(1000, 4000, kStart + 40000, false);
    EXPECT_EQ(meter.Get().remainingSeconds, 30);
}

TEST(ProgressMeter, ClockCountsDownWhenReportsStop) {
    ProgressMeter meter;
    meter.Start(kStart, 0);
    EXPECT_EQ(meter.ClockText(kStart + 10), "") << "no text before the first estimate";
    // 1 h 2 min 5 s left: (total - done) x elapsed / done = 3725 s.
    std::int64_t now = kStart + 3725000;
    meter.SetProgress(1, 2, now, false);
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

    // A new report shows the computed seconds again.
    now += 1000;
    meter.SetProgress(1, 2, now, false);
    const int r = meter.Get().remainingSeconds;
    char expected[32];
    std::snprintf(expected, sizeof expected, "   %02d:%02d:%02d", r / 3600, (r / 60) % 60, r % 60);
    EXPECT_EQ(meter.ClockText(now + 10), expected);
}

}  // namespace
