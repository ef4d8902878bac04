// The checks of the files a recovery writes run on the check pool's threads,
// beside the writer: the next file is written while the last is checked, the
// files are reported in the order they were written with the verdicts a
// serial recovery gives, and a cancel ends the checks under way.
#include <gtest/gtest.h>

#include "engine/content/CheckPool.h"
#include "engine/scan/StopToken.h"
#include "engine/writer/CRecoverTreeTask.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace writer_test;

namespace {

constexpr std::int64_t kBase = 100;

// Every report the writer gives, in the order given; a cancel set from the
// test thread is read from any thread.
class Reports final : public IFileRecoverCallback {
public:
    int OnBegin(std::int32_t, std::int64_t) override { return Answer(); }
    int OnFilesDone(int) override { return Answer(); }
    int OnBytesDone(std::int64_t) override { return Answer(); }
    int OnFileClosed(int) override {
        Note("closed");
        return Answer();
    }
    int SetCurrentFile(const char* name) override {
        const std::lock_guard hold(lock_);
        if (cancelAt == (name ? name : "")) cancelled = true;
        written_.insert(name ? name : "");
        changed_.notify_all();
        return Answer();
    }
    int CheckCancel() override { return Answer(); }
    bool CancelRequested() const override { return cancelled.load(); }
    int OnFileDamaged(const char* path, std::int64_t, std::int64_t, bool) override {
        Note(std::string("damaged ") + Leaf(path));
        return Answer();
    }
    int OnFileNotChecked(const char* path) override {
        Note(std::string("not checked ") + Leaf(path));
        return Answer();
    }
    void OnFileContentBroken(const char* path, const ContentCheckResult& content) override {
        Note(std::string("broken ") + Leaf(path) + " at " + std::to_string(content.stopsAt));
    }
    void OnFileNotWritten(const char* path) override { Note(std::string("not written ") + path); }

    // Waits until the writer has begun writing `name`; false after a while.
    bool WaitWriting(const std::string& name) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return written_.count(name) != 0; });
    }
    std::vector<std::string> Events() {
        const std::lock_guard hold(lock_);
        return events_;
    }

    std::atomic<bool> cancelled{false};
    std::string cancelAt;  // the user cancels as this file is begun

private:
    static std::string Leaf(const char* path) {
        const std::string p = path ? path : "";
        return p.substr(p.rfind('/') + 1);
    }
    void Note(std::string event) {
        const std::lock_guard hold(lock_);
        events_.push_back(std::move(event));
    }
    int Answer() const { return cancelled.load() ? -1 : 0; }

    std::mutex lock_;
    std::condition_variable changed_;
    std::set<std::string> written_;
    std::vector<std::string> events_;
};

// A tree of guessed files f0..f5, one cluster each apart, sizes 1000 + i.
void AddGuessedFiles(TreeMaker& t, int n) {
    for (int i = 0; i < n; ++i) {
        auto f = FakeFile::Make("f" + std::to_string(i), 1000 + i);
        f->runs = {{10 + 4 * i, 2}};
        f->state = kStateDeleted;
        ClusterDoubt doubt;
        doubt.guessed = true;
        f->SetClusterDoubt(doubt);
        t.Add(t.root(), f);
    }
}

// By its size: whole, broken at byte 7, or no check for its format.
ContentCheckResult VerdictBySize(std::int64_t size) {
    switch (size % 3) {
        case 0: return {ContentVerdict::kWhole, "PNG", -1};
        case 1: return {ContentVerdict::kBroken, "PNG", 7};
        default: return {ContentVerdict::kNotChecked, "", -1};
    }
}

TEST(ChecksBesideTheWriter, TheNextFileIsWrittenWhileTheLastIsCheckedAndTheReportsKeepTheSerialOrder) {
    // f0 broken, f1 not checked, f2 whole, f3 broken, f4 not checked, f5 whole.
    const std::vector<std::string> serial = {
        "broken f0 at 7", "damaged f0", "closed", "not checked f1", "closed", "closed",
        "broken f3 at 7", "damaged f3", "closed", "not checked f4", "closed", "closed"};
    struct Case {
        const char* what;
        unsigned threads;
        // The first file's check waits until the writer has begun the last
        // file: it can only when the writer does not wait for the check.
        bool firstWaitsForTheLast;
    } cases[] = {
        {"one thread", 1, false},
        {"four threads, the first check ending last", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryStorageDevice device(storage_test::StampedBytes(4096));
        TreeMaker t("D", kBase, 1);
        AddGuessedFiles(t, 6);
        CheckPool pool(c.threads);
        Reports reports;
        const std::thread::id writerThread = std::this_thread::get_id();
        std::atomic<int> onWriterThread{0};
        std::atomic<bool> firstSawTheLast{false};
        const ContentCheckFn before = RecoveryContentCheck();
        SetRecoveryContentCheck([&](IContentSource& bytes, const StopToken*) {
            if (std::this_thread::get_id() == writerThread) ++onWriterThread;
            std::vector<std::uint8_t> all(static_cast<std::size_t>(bytes.Size()));
            if (!bytes.Read(0, all)) return ContentCheckResult{};
            if (c.firstWaitsForTheLast && bytes.Size() == 1000) firstSawTheLast = reports.WaitWriting("f5");
            return VerdictBySize(bytes.Size());
        });
        qvtest::TempDir target;
        CRecoverTreeTask task;
        task.SetCheckPool(&pool);
        const int result = task.Execute(&reports, &device, t.root(), target.path().string());
        SetRecoveryContentCheck(before);
        EXPECT_EQ(result, kRecoverDone);
        EXPECT_EQ(onWriterThread.load(), 0) << "no check runs on the writer's thread";
        if (c.firstWaitsForTheLast) {
            EXPECT_TRUE(firstSawTheLast.load()) << "the writer went on while f0 was checked";
        }
        EXPECT_EQ(reports.Events(), serial);
    }
}

TEST(ChecksBesideTheWriter, ACancelEndsTheChecksUnderWayAndTheirFilesAreNotChecked) {
    CMemoryStorageDevice device(storage_test::StampedBytes(4096));
    TreeMaker t("D", kBase, 1);
    AddGuessedFiles(t, 4);
    CheckPool pool(2);
    Reports reports;
    reports.cancelAt = "f2";
    std::atomic<int> readsAfterCancel{0};
    std::atomic<bool> checkingAtTheCancel{false};
    const ContentCheckFn before = RecoveryContentCheck();
    // f0's check is still under way when the user cancels at f2; then it
    // reads on until its reads fail: only the cancel ends it.
    SetRecoveryContentCheck([&](IContentSource& bytes, const StopToken*) {
        std::vector<std::uint8_t> some(16);
        if (bytes.Size() != 1000) return VerdictBySize(bytes.Size());
        if (!reports.WaitWriting("f2")) return ContentCheckResult{};
        checkingAtTheCancel = reports.cancelled.load();
        while (bytes.Read(0, some)) ++readsAfterCancel;
        return ContentCheckResult{ContentVerdict::kWhole, "PNG", -1};
    });
    qvtest::TempDir target;
    CRecoverTreeTask task;
    task.SetCheckPool(&pool);
    const int result = task.Execute(&reports, &device, t.root(), target.path().string());
    SetRecoveryContentCheck(before);
    EXPECT_EQ(result, kRecoverCancelled);
    EXPECT_TRUE(checkingAtTheCancel.load()) << "the writer went on while f0 was checked";
    EXPECT_EQ(readsAfterCancel.load(), 0) << "no read of the written bytes after the cancel";
    const std::vector<std::string> events = reports.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "not checked f0") << "what a cancel cut short is never whole";
}

}  // namespace
