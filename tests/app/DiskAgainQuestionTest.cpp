// The question about a disk that stopped answering when several readers ask
// at once: one question is shown at a time, a reader in line holds nothing
// and leaves the line at its own stop while the first box is still open, and
// every reader gets the answer given to its own question.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/scan/DiskAgainQuestion.h"

namespace {

using namespace std::chrono_literals;

// Only a bound against a hang: every wait below ends on an event.
constexpr auto kHangBound = 30s;

// Stands in for the user-interface thread's message queue: each question
// posted names its asker, and the test answers it as the window would.
class PostedQuestions {
public:
    std::function<void()> PostFor(int asker) {
        return [this, asker] {
            {
                std::lock_guard lock(mutex_);
                posted_.push_back(asker);
                ++shownTotal_;
            }
            arrived_.notify_all();
        };
    }
    // The asker of the next question posted; -1 when none came.
    int Next() {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, kHangBound, [&] { return !posted_.empty(); })) return -1;
        const int asker = posted_.front();
        posted_.pop_front();
        return asker;
    }
    int ShownTotal() {
        std::lock_guard lock(mutex_);
        return shownTotal_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<int> posted_;
    int shownTotal_ = 0;
};

bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kHangBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

class DiskAgainQuestionTest : public ::testing::Test {
protected:
    // A reader that asks on a thread of its own.
    std::shared_future<bool> Reader(int asker, DiskAgainQuestion::Stopped stopped = {}) {
        readers_.push_back(std::async(std::launch::async, [this, asker, stopped] {
                               return question.Ask(posted.PostFor(asker), stopped);
                           }).share());
        return readers_.back();
    }
    // A failed test leaves no reader waiting: every question is answered.
    void TearDown() override {
        stop = true;
        question.LookAtStops();
        for (const std::shared_future<bool>& reader : readers_)
            while (reader.wait_for(0s) != std::future_status::ready) {
                question.Answer(false);
                hold.ReleaseAll();
                std::this_thread::yield();
            }
    }

    WorkerHold hold;
    DiskAgainQuestion question{hold};
    PostedQuestions posted;
    std::atomic<bool> stop{false};  // the stop of the readers that take one

private:
    std::vector<std::shared_future<bool>> readers_;
};

TEST_F(DiskAgainQuestionTest, TheSecondAskerWaitsForTheFirstAnswerThenGetsItsOwnQuestion) {
    auto first = Reader(1);
    ASSERT_EQ(posted.Next(), 1);
    auto second = Reader(2);
    ASSERT_TRUE(WaitUntil([&] { return question.InLine() == 1; }));
    // One box at a time: the second question is not shown over the first.
    EXPECT_EQ(posted.ShownTotal(), 1);
    EXPECT_TRUE(question.Pending());
    question.Answer(true);
    EXPECT_TRUE(first.get());
    ASSERT_EQ(posted.Next(), 2) << "the question in line was lost";
    question.Answer(false);
    EXPECT_FALSE(second.get());
    EXPECT_FALSE(question.Pending());
    EXPECT_FALSE(hold.Held());
}

TEST_F(DiskAgainQuestionTest, AnAskerInLineLeavesAtItsOwnStopWhileTheFirstBoxIsOpen) {
    auto first = Reader(1);
    ASSERT_EQ(posted.Next(), 1);
    auto second = Reader(2, [this] { return stop.load(); });
    ASSERT_TRUE(WaitUntil([&] { return question.InLine() == 1; }));
    stop = true;
    question.LookAtStops();
    ASSERT_EQ(second.wait_for(kHangBound), std::future_status::ready) << "the second asker is blocked behind the first box";
    EXPECT_FALSE(second.get());
    // The first box is still open and keeps its reader; the stopped asker showed nothing.
    EXPECT_TRUE(question.Pending());
    EXPECT_EQ(posted.ShownTotal(), 1);
    question.Answer(true);
    EXPECT_TRUE(first.get());
    EXPECT_EQ(posted.ShownTotal(), 1);
}

TEST_F(DiskAgainQuestionTest, AnAskerAlreadyStoppedAsksNothing) {
    EXPECT_FALSE(question.Ask(posted.PostFor(1), [] { return true; }));
    EXPECT_EQ(posted.ShownTotal(), 0);
    EXPECT_FALSE(question.Pending());
    EXPECT_FALSE(hold.Held());
}

TEST_F(DiskAgainQuestionTest, ManyAskersAtOnceEachGetTheAnswerToTheirOwnQuestion) {
    constexpr int kAskers = 8;
    std::vector<std::shared_future<bool>> answers;
    for (int asker = 0; asker < kAskers; ++asker) answers.push_back(Reader(asker));
    // The window answers each question as it comes: "try again" for even askers.
    std::vector<int> asked;
    for (int i = 0; i < kAskers; ++i) {
        const int asker = posted.Next();
        ASSERT_GE(asker, 0) << "a question was lost";
        EXPECT_EQ(posted.ShownTotal(), i + 1) << "two boxes at once";
        asked.push_back(asker);
        question.Answer(asker % 2 == 0);
    }
    for (int asker = 0; asker < kAskers; ++asker) EXPECT_EQ(answers[asker].get(), asker % 2 == 0) << asker;
    std::sort(asked.begin(), asked.end());
    for (int asker = 0; asker < kAskers; ++asker) EXPECT_EQ(asked[asker], asker);
}

TEST_F(DiskAgainQuestionTest, AStopAnswerReachesTheAskersInLine) {
    // The scan's stop: the open question is answered "stop" and the askers
    // in line, stopped by the same flag, leave without a box.
    const auto stopped = [this] { return stop.load(); };
    auto first = Reader(1, stopped);
    ASSERT_EQ(posted.Next(), 1);
    auto second = Reader(2, stopped);
    auto third = Reader(3, stopped);
    ASSERT_TRUE(WaitUntil([&] { return question.InLine() == 2; }));
    stop = true;
    question.Answer(false);
    EXPECT_FALSE(first.get());
    EXPECT_FALSE(second.get());
    EXPECT_FALSE(third.get());
    EXPECT_EQ(posted.ShownTotal(), 1);
}

TEST_F(DiskAgainQuestionTest, LettingTheWorkerGoWithoutAnAnswerGivesUpAndTheNextAsks) {
    // The window going away lets every hold go without answering.
    auto first = Reader(1);
    ASSERT_EQ(posted.Next(), 1);
    auto second = Reader(2);
    ASSERT_TRUE(WaitUntil([&] { return question.InLine() == 1; }));
    hold.ReleaseAll();
    EXPECT_FALSE(first.get());
    ASSERT_EQ(posted.Next(), 2);
    question.Answer(true);
    EXPECT_TRUE(second.get());
}

}  // namespace
