// The row filler: a fill lists a node's child folders and files and tells the
// view at its end; a newer selection stops the older fill before its next row
// and only the new node's rows remain.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ListTestSupport.h"
#include "browser/cache/CFileListData.h"
#include "browser/cache/CFileListDataCache.h"
#include "browser/cache/CFileListDataUICache.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/IFileListWindow.h"

using namespace FileSelCtrl;
using listtest::Folder;
using listtest::MakeFile;
using listtest::RecordPtr;
using listtest::WaitFor;

namespace {

class ListFillTest : public ::testing::Test {
protected:
    void SetUp() override {
        filler.SetOwner(&store);
        filler.SetThumbnails(&thumbnails);
        store.AttachList(&window);
    }
    void TearDown() override {
        filler.Cancel();
        filler.WaitIdle();
        store.AttachList(nullptr);
        CFileSelIconManager::GetInstance().SetQueryForTests({});
        CFileSelIconManager::GetInstance().Clear();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < store.GetRowCount(); ++i) names.push_back(store.GetRow(i)->name);
        return names;
    }

    CFileListData store;
    CFileListDataCache thumbnails{&store};
    CFileListDataUICache filler;
    listtest::RecordingListWindow window;
};

TEST_F(ListFillTest, FillListsFoldersThenFilesAndAnnouncesTheEnd) {
    RecordPtr a = MakeFile("a.txt", 10, 2), b = MakeFile("b.txt");
    auto* sub = new Folder("sub");
    sub->SetTreeItem(sub);  // shown in the tree, so listed
    auto* hidden = new Folder("no-item");
    NodeRef node = NodeRef::Adopt(new Folder("top", {a.get(), b.get()}, {NodeRef::Adopt(sub), NodeRef::Adopt(hidden)}));
    filler.StartThread(node.get());
    filler.WaitIdle();
    ASSERT_TRUE(WaitFor([&] { return !window.messages.empty() && window.messages.back().msg == kMsgListResetSelection; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"sub", "a.txt", "b.txt"}));
    EXPECT_EQ(store.GetCheckTally(), 2);
    EXPECT_EQ(window.header.load(), 2);  // one of three rows checked
    // The estimate (one folder with an item) first, the exact count at the end.
    EXPECT_EQ(window.messages.front().msg, kMsgListCountChanged);
    EXPECT_EQ(window.messages.front().l, 1);
    const auto& last = window.messages[window.messages.size() - 2];
    EXPECT_EQ(last.msg, kMsgListCountChanged);
    EXPECT_EQ(last.w, 0);
    EXPECT_EQ(last.l, 3);
    sub->SetTreeItem(nullptr);
}

TEST_F(ListFillTest, ANewSelectionStopsTheOldFillWithinOneRow) {
    // Every row's name has its own extension, so the type lookup runs once per
    // row on the fill thread: it stops the old fill in the middle of a row.
    static std::atomic<int> run{0};
    const std::string tag = "r" + std::to_string(run.fetch_add(1));
    std::mutex m;
    std::condition_variable cv;
    bool atRow5 = false, goOn = false;
    std::atomic<int> oldRowsAfterCancel{0};
    std::atomic<bool> cancelled{false};
    CFileSelIconManager::GetInstance().SetQueryForTests(
        [&](const std::string& name, bool) -> std::optional<CFileSelIconManager::ShellInfo> {
            // The manager asks for "1." and the lower-case extension.
            const std::string oldPrefix = "1.o" + tag + "x";
            if (name.rfind(oldPrefix, 0) == 0) {
                if (cancelled.load()) oldRowsAfterCancel.fetch_add(1);
                if (name == oldPrefix + "5") {
                    std::unique_lock lock(m);
                    atRow5 = true;
                    cv.notify_all();
                    cv.wait(lock, [&] { return goOn; });
                }
            }
            return CFileSelIconManager::ShellInfo{"File", {}};
        });
    std::vector<RecordPtr> oldFiles, newFiles;
    std::vector<CFileNode*> oldPtrs, newPtrs;
    for (int i = 0; i < 1000; ++i) {
        oldFiles.push_back(MakeFile("old.o" + tag + "x" + std::to_string(i)));
        oldPtrs.push_back(oldFiles.back().get());
    }
    for (int i = 0; i < 3; ++i) {
        newFiles.push_back(MakeFile("new" + std::to_string(i) + ".txt"));
        newPtrs.push_back(newFiles.back().get());
    }
    NodeRef oldNode = NodeRef::Adopt(new Folder("old", oldPtrs));
    NodeRef newNode = NodeRef::Adopt(new Folder("new", newPtrs));

    filler.StartThread(oldNode.get());
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return atRow5; }));
    }
    filler.StartThread(newNode.get());  // cancels the old fill while it is inside row 5
    cancelled.store(true);
    {
        std::lock_guard lock(m);
        goOn = true;
    }
    cv.notify_all();
    filler.WaitIdle();
    EXPECT_EQ(oldRowsAfterCancel.load(), 0) << "the old fill went on past the row it was in";
    EXPECT_EQ(Names(), (std::vector<std::string>{"new0.txt", "new1.txt", "new2.txt"}));
    EXPECT_EQ(filler.RunningFills(), 0);
    EXPECT_EQ(filler.LiveJobs(), 1);  // the current job, until the next Cancel
}

TEST_F(ListFillTest, AnEmptyFolderEndsWithNoRowsAndAnUncheckedHeader) {
    NodeRef empty = NodeRef::Adopt(new Folder("empty"));
    filler.StartThread(empty.get());
    filler.WaitIdle();
    ASSERT_TRUE(WaitFor([&] { return !window.messages.empty() && window.messages.back().msg == kMsgListResetSelection; }));
    EXPECT_EQ(store.GetRowCount(), 0);
    EXPECT_EQ(window.header.load(), 1);
}

}  // namespace

namespace {

// A fill copies a node's content under the model lock it was made with, so
// files the scan files meanwhile (under the same lock) wait for the fill.
TEST(ListFillModelLock, AFillWaitsForTheModelLockItWasMadeWith) {
    ModelLock modelLock;
    CFileListData store;
    CFileListDataUICache filler(&modelLock);
    filler.SetOwner(&store);
    RecordPtr a = MakeFile("a.txt", 10, 2);
    NodeRef node = NodeRef::Adopt(new Folder("top", {a.get()}, {}));
    // A scan thread holds the lock (this thread, the user-interface thread, may not).
    std::atomic<bool> held{false}, release{false};
    std::thread scan([&] {
        std::unique_lock lock(modelLock);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(WaitFor([&] { return held.load(); }));
    filler.StartThread(node.get());
    EXPECT_FALSE(WaitFor([&] { return store.GetRowCount() > 0; }, 200)) << "no row while the lock is held";
    release = true;
    scan.join();
    EXPECT_TRUE(WaitFor([&] { return store.GetRowCount() == 1; }));
    filler.Cancel();
    filler.WaitIdle();
}

}  // namespace
