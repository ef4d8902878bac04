// The checks of guessed files after a quick scan's listing: started without
// waiting for any check, answers handed over one by one as they come, what
// they set on a file, a stop that ends them at once, and reads that fail.
#include <gtest/gtest.h>

#include "engine/content/BackgroundContentCheck.h"
#include "engine/content/CheckPool.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/DamageMap.h"
#include "tests/storage/FakeDisk.h"
#include "tests/engine/writer/WriterTestSupport.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace writer_test;

namespace {

constexpr std::int64_t kBase = 16;

// A found file whose state the check's answer may change.
class StatefulFile final : public FakeFile {
public:
    void SetState(std::uint16_t s) override { state = s; }
};

// A content check that waits, for each file, until the test lets it answer:
// whole for a file of an even size, broken at byte 100 for an odd one.
class HeldCheck {
public:
    ContentCheckFn Fn() {
        return [this](IContentSource& bytes, const StopToken* stop) {
            std::vector<std::uint8_t> first(16);
            std::unique_lock lock(mutex_);
            ++started_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_ > 0 || (stop && stop->IsStopped()); });
            if (released_ == 0) return ContentCheckResult{};
            --released_;
            lock.unlock();
            // Read as a check does: a stop or a failed read tells nothing.
            if (!bytes.Read(0, first)) return ContentCheckResult{};
            if (bytes.Size() % 2 == 0) return ContentCheckResult{ContentVerdict::kWhole, "PNG", -1};
            return ContentCheckResult{ContentVerdict::kBroken, "JPEG", 100};
        };
    }
    void Release() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Waits until `n` checks have begun; false after a few seconds.
    bool WaitStarted(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ >= n; });
    }
    // Lets a check blocked on a stop see it.
    void Wake() { changed_.notify_all(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int released_ = 0;
};

// What the checker handed over, in order.
class Answers {
public:
    BackgroundContentCheck::Deliver Fn() {
        return [this](CFileNode* node, const ContentCheckResult& result) {
            std::lock_guard lock(mutex_);
            got_.emplace_back(node, result);
            changed_.notify_all();
        };
    }
    bool WaitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return got_.size() >= n; });
    }
    std::vector<std::pair<CFileNode*, ContentCheckResult>> Got() {
        std::lock_guard lock(mutex_);
        return got_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<CFileNode*, ContentCheckResult>> got_;
};

struct BackgroundCheckFixture : ::testing::Test {
    // 4096-byte clusters (8 sectors).
    std::shared_ptr<CMemoryStorageDevice> device =
        std::make_shared<CMemoryStorageDevice>(storage_test::StampedBytes(2048));
    TreeMaker tree{"FAT32", kBase, 8};
    std::shared_ptr<StopToken> scanStop = std::make_shared<StopToken>();

    CFileNode* Add(std::int64_t size, std::int64_t cluster, bool guessed = true) {
        auto file = platform::MakeRef<StatefulFile>();
        file->name = "f" + std::to_string(cluster);
        file->size = size;
        file->state = kStateDeleted;
        file->runs = {{cluster, (size + 4095) / 4096}};
        ClusterDoubt doubt;
        doubt.guessed = guessed;
        file->SetClusterDoubt(doubt);
        CFileNode* node = nullptr;
        tree.Add(tree.root(), std::move(file), kChecked, &node);
        return node;
    }
    std::vector<BackgroundContentCheck::Item> Items(std::initializer_list<CFileNode*> nodes) {
        std::vector<BackgroundContentCheck::Item> items;
        for (CFileNode* n : nodes) items.push_back({n, device});
        return items;
    }
};

TEST_F(BackgroundCheckFixture, StartsWithoutWaitingChecksSideBySideAndHandsOverEachAnswerAsItComes) {
    CFileNode* whole = Add(8192, 10);
    CFileNode* broken = Add(4097, 20);
    HeldCheck check;
    Answers answers;
    CheckPool pool(2);
    BackgroundContentCheck checker(check.Fn(), scanStop, answers.Fn(), &pool);
    checker.Start(Items({whole, broken}));
    // Start came back while the checks are still held, and both files are
    // checked at once, each on a thread of the pool.
    ASSERT_TRUE(check.WaitStarted(2)) << "the second check waits for no other";
    EXPECT_FALSE(checker.Finished());
    EXPECT_TRUE(answers.Got().empty());

    check.Release();
    ASSERT_TRUE(answers.WaitFor(1));
    ASSERT_EQ(answers.Got().size(), 1u) << "the other answer waits for its check";
    check.Release();
    ASSERT_TRUE(answers.WaitFor(2));
    checker.Stop();
    EXPECT_TRUE(checker.Finished());
    // Each file's own answer, whichever check ended first.
    for (const auto& [node, result] : answers.Got())
        EXPECT_EQ(result.verdict, node == whole ? ContentVerdict::kWhole : ContentVerdict::kBroken);
    EXPECT_NE(answers.Got()[0].first, answers.Got()[1].first);

    // Set where the files' readers are: the whole one stays undamaged, the
    // broken one is damaged with where its bytes stop checking.
    for (const auto& [node, result] : answers.Got()) SettleByContent(*node->GetProperties(), result);
    const IFileProperties& w = *whole->GetProperties();
    EXPECT_TRUE(w.GetClusterDoubt().contentRan);
    EXPECT_EQ(w.GetClusterDoubt().content.verdict, ContentVerdict::kWhole);
    EXPECT_EQ(w.GetState() & kStateDamaged, 0);
    EXPECT_FALSE(w.GetClusterDoubt().Any());
    const IFileProperties& b = *broken->GetProperties();
    EXPECT_TRUE(b.GetClusterDoubt().ContentBroken());
    EXPECT_TRUE(b.GetClusterDoubt().setDamaged);
    EXPECT_NE(b.GetState() & kStateDamaged, 0);
    EXPECT_EQ(ContentBrokenText(b.GetClusterDoubt().content), "its content does not check as a whole JPEG from byte 100");
    EXPECT_FALSE(NeedsContentCheck(*whole));
    EXPECT_FALSE(NeedsContentCheck(*broken));
}

// A pool of no threads runs the checks within Start, one after another:
// 200,000 files (one listed over and over) are checked without a call
// nested for each, which would have run out of stack.
TEST_F(BackgroundCheckFixture, APoolOfNoThreadsChecksTheFilesInALoop) {
    CFileNode* file = Add(8192, 10);
    CheckPool pool(0);
    ASSERT_EQ(pool.Threads(), 0u);
    std::size_t answered = 0;  // handed over on this thread
    BackgroundContentCheck checker(
        [](IContentSource&, const StopToken*) { return ContentCheckResult{ContentVerdict::kWhole, "PNG", -1}; },
        scanStop, [&](CFileNode* node, const ContentCheckResult&) { answered += node == file; }, &pool);
    constexpr std::size_t kFiles = 200000;
    checker.Start(std::vector<BackgroundContentCheck::Item>(kFiles, {file, device}));
    EXPECT_EQ(answered, kFiles);
    EXPECT_TRUE(checker.Finished());
}

TEST_F(BackgroundCheckFixture, AStopEndsTheChecksAtOnceAndHandsOverNothingMore) {
    struct Case {
        const char* name;
        bool byScan;  // the scan's stop flag, else the checker's Stop
    } cases[] = {{"the checker's stop", false}, {"the scan's stop", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanStop = std::make_shared<StopToken>();
        CFileNode* first = Add(8192, 10);
        CFileNode* second = Add(8192, 30);
        HeldCheck check;
        Answers answers;
        BackgroundContentCheck checker(check.Fn(), scanStop, answers.Fn());
        checker.Start(Items({first, second}));
        ASSERT_TRUE(check.WaitStarted(1));
        const auto asked = std::chrono::steady_clock::now();
        if (c.byScan) {
            scanStop->RequestStop();
            // The held checks look at their own flag only: the reads end
            // them (both, when the two files are checked side by side).
            check.Release();
            check.Release();
            for (int i = 0; i < 1000 && !checker.Finished(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(checker.Finished());
        } else {
            std::thread waker([&] {
                while (!checker.Finished()) {
                    check.Wake();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            checker.Stop();
            waker.join();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        checker.Stop();
        EXPECT_TRUE(answers.Got().empty()) << "a stopped check says nothing of its file";
        EXPECT_TRUE(NeedsContentCheck(*first));
        EXPECT_TRUE(NeedsContentCheck(*second));
    }
}

// A check whose read meets a disk that fell silent waits for the disk
// without its lock, and the checker's stop ends that wait at once: closing
// the window, a recovery or a new scan never wait out the pauses.
TEST_F(BackgroundCheckFixture, AStopEndsACheckWaitingOnASilentDiskAndTheDiskAnswersMeanwhile) {
    auto state = std::make_shared<storage_test::FakeDiskState>();
    state->sizeBytes = 2048 * 512;
    storage_test::FakeDiskProvider provider(state);
    auto disk = std::make_shared<CDiskDevice>(0, &provider);
    disk->SetAskAgainPauses({std::chrono::hours(1)});
    CFileNode* file = Add(8192, 10);
    std::atomic<bool> read{false};
    ContentCheckFn check = [&](IContentSource& bytes, const StopToken*) {
        // A cluster at a time: the second read in a row that fails whole
        // asks whether the disk still answers.
        std::vector<std::uint8_t> cluster(4096);
        bool any = false;
        for (std::int64_t at = 0; at < bytes.Size(); at += 4096) any = bytes.Read(at, cluster) || any;
        read = any;
        return ContentCheckResult{ContentVerdict::kWhole, "ZIP", -1};
    };
    state->deadError = EIO;
    Answers answers;
    BackgroundContentCheck checker(check, scanStop, answers.Fn());
    checker.Start({{file, disk}});
    DamageMap& map = *disk->GetDamageMap();
    while (!map.AskingAgain()) std::this_thread::yield();
    // The disk's size and geometry answer while the check waits on it.
    platform::DiskGeometry geometry{};
    EXPECT_EQ(disk->GetGeometry(&geometry), 1);
    checker.Stop();
    EXPECT_TRUE(checker.Finished());
    EXPECT_FALSE(read.load());
    EXPECT_TRUE(answers.Got().empty()) << "a stopped check says nothing of its file";
    EXPECT_TRUE(NeedsContentCheck(*file));
    EXPECT_FALSE(map.StoppedAnswering()) << "a stop decides nothing of the disk: the next reader asks it";
}

TEST_F(BackgroundCheckFixture, OnlyGuessedFilesNotCheckedYetAreReadAndAReadThatFailsTellsNothing) {
    CFileNode* recorded = Add(8192, 10, false);
    CFileNode* already = Add(8192, 20);
    {
        ClusterDoubt doubt = already->GetProperties()->GetClusterDoubt();
        doubt.contentRan = true;
        already->GetProperties()->SetClusterDoubt(doubt);
    }
    CFileNode* unreadable = Add(8192, 40);
    device->SetUnreadable(kBase + 40 * 8 + 3, 1);
    // Its clusters hold its stored form: the recovery checks what it writes.
    CFileNode* compressed = Add(8192, 80);
    static_cast<FakeFile*>(compressed->GetProperties())->attributes = kAttrCompressed;
    CFileNode* readable = Add(8192, 60);
    std::vector<CFileNode*> checked;
    ContentCheckFn check = [&](IContentSource& bytes, const StopToken*) {
        std::vector<std::uint8_t> all(static_cast<std::size_t>(bytes.Size()));
        if (!bytes.Read(0, all)) return ContentCheckResult{};
        // The bytes are the file's clusters: cluster 60 is sector 496 on.
        EXPECT_TRUE(storage_test::HoldsUnits(all.data(), kBase + 60 * 8, 16));
        return ContentCheckResult{ContentVerdict::kWhole, "ZIP", -1};
    };
    Answers answers;
    BackgroundContentCheck checker(check, scanStop, answers.Fn());
    checker.Start(Items({recorded, already, unreadable, compressed, readable}));
    ASSERT_TRUE(answers.WaitFor(1));
    checker.Stop();
    ASSERT_EQ(answers.Got().size(), 1u);
    EXPECT_EQ(answers.Got()[0].first, readable);
    EXPECT_TRUE(NeedsContentCheck(*unreadable)) << "left to the recovery, which checks what it writes";
}

}  // namespace
