// A JPEG whose decode keeps every coefficient takes its share of the checks'
// one memory budget first: while other checks hold it, the check waits, and
// it checks whole once the memory comes back; a JPEG that needs more than
// the whole budget is not checked, never called damaged.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "engine/content/CheckMemory.h"
#include "tests/carving/check/SharedCheckMemory.h"
#include "tests/carving/ContentCheckCases.h"
#include "tests/support/ContentSamples.h"

namespace {

TEST_F(SharedCheckMemory, AProgressiveJpegWaitsForTheMemoryOtherChecksHold) {
    const qvtest::FileBytes jpeg = qvtest::MakeJpegSample(640, 480, true);
    auto others = std::make_unique<CheckMemory::Share>(memory_.Take(total_, nullptr));
    ASSERT_TRUE(*others);
    std::future<ContentCheckResult> check =
        std::async(std::launch::async, [&jpeg] { return qvtest::CheckBytes(jpeg); });
    // The check waits for the memory rather than decoding beside the others.
    bool waited = true;
    while (memory_.Waiting() == 0) {
        if (check.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            waited = false;
            break;
        }
        std::this_thread::yield();
    }
    EXPECT_TRUE(waited);
    others.reset();
    EXPECT_EQ(check.get().verdict, ContentVerdict::kWhole);
    EXPECT_EQ(memory_.Held(), 0u);
}

TEST_F(SharedCheckMemory, AJpegThatNeedsMoreThanTheWholeBudgetIsNotChecked) {
    memory_.SetTotal(std::uint64_t{1} << 20);
    const qvtest::FileBytes progressive = qvtest::MakeJpegSample(640, 480, true);
    const ContentCheckResult unchecked = qvtest::CheckBytes(progressive);
    EXPECT_EQ(unchecked.verdict, ContentVerdict::kNotChecked);
    EXPECT_EQ(unchecked.notCheckedWhy, kNeedsMoreMemoryWhy);
    // A sequential decode holds a few rows: it needs no share.
    const qvtest::FileBytes baseline = qvtest::MakeJpegSample(640, 480, false);
    EXPECT_EQ(qvtest::CheckBytes(baseline).verdict, ContentVerdict::kWhole);
}

}  // namespace
