// The model as a deep scan drives it: a worker thread plays the scan thread
// and files three partitions of 100,000 files in all while the user-interface
// thread answers the tree windows' messages; then one partition is removed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "browser/model/CFileVirtualNodeManager.h"
#include "platform/ui/PumpingWait.h"
#include "tests/browser/ModelTestSupport.h"
#include "tests/browser/RecordTree.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;
using browsertest::ReceivedMessage;
using browsertest::RecordingList;
using browsertest::RecordingTree;
using browsertest::RecordTree;

namespace {

constexpr int kPartitions = 3;
constexpr int kTopFolders = 20;
constexpr int kSubFolders = 5;
constexpr int kFilesPerPartition = 33334;  // 100,002 files in all
const char* const kNames[] = {"a.jpg", "b.png", "c.mp3", "d.pdf", "e.eml", "f.txt", "g"};

struct Partition {
    RecordTree tree;
    int folders = 0;
    std::map<std::string, int> filesByName;
    Partition() {
        std::vector<CFileNode*> leaves;
        for (int t = 0; t < kTopFolders; ++t) {
            CFileNode* top = tree.Folder(tree.Root(), "T" + std::to_string(t));
            ++folders;
            for (int s = 0; s < kSubFolders; ++s) {
                leaves.push_back(tree.Folder(top, "S" + std::to_string(s)));
                ++folders;
            }
        }
        for (int i = 0; i < kFilesPerPartition; ++i) {
            const char* name = kNames[i % 7];
            tree.File(leaves[static_cast<std::size_t>(i) % leaves.size()], name,
                      platform::TimeTToFileTime(1'600'000'000 + i * 3600LL));
            ++filesByName[name];
        }
    }
};

bool CountVisit(CFileNode*, void* user) {
    ++*static_cast<int*>(user);
    return true;
}

}  // namespace

TEST(ScanMessages, DeepScanOfThreePartitionsSendsParentsFirstFirstFilesOnceAndFlushesBeforeRemoval) {
    qvtest::TempDir dir;
    CFileVirtualNodeManager manager;
    manager.CreateRoots(browsertest::WriteFileTypeXml(dir.path()), platform::CivilTime{2026, 3, 0, 15, 10});
    RecordingTree pathTree(kPathTree), typeTree(kTypeTree);
    RecordingList list;
    manager.RegisterTreeWindow(&pathTree, kPathTree);
    manager.RegisterTreeWindow(&typeTree, kTypeTree);
    manager.SetCurrentTree(&pathTree);
    manager.SetListData(&list);

    std::vector<std::unique_ptr<Partition>> partitions;
    for (int p = 0; p < kPartitions; ++p) partitions.push_back(std::make_unique<Partition>());

    std::atomic<bool> done{false};
    int visited = 0;
    std::thread scan([&] {
        for (auto& p : partitions) manager.AddFileSystemNode(p->tree.Root(), CountVisit, &visited, true);
        manager.RemoveSource(partitions[1]->tree.Root());
        done = true;
    });
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return done.load(); }, 60000));
    scan.join();

    const int filesPerPartition = kFilesPerPartition;
    const int foldersPerPartition = partitions[0]->folders;
    EXPECT_EQ(visited, kPartitions * (1 + foldersPerPartition + filesPerPartition));
    EXPECT_EQ(list.events.front(), "cancel") << "the first deep subtree empties the model, fill cancelled first";

    // Path tree: lost partitions and folders, each parent announced before its children.
    const std::vector<ReceivedMessage> path = pathTree.Messages();
    std::set<platform::ui::WParam> known{reinterpret_cast<platform::ui::WParam>(manager.PathRoot())};
    int added = 0;
    std::size_t flushAt = path.size(), removedAt = path.size();
    for (std::size_t i = 0; i < path.size(); ++i) {
        const ReceivedMessage& m = path[i];
        if (m.msg == kMsgTreeNodeAdded) {
            EXPECT_EQ(known.count(static_cast<platform::ui::WParam>(m.lParam)), 1u) << "parent unknown at " << i;
            known.insert(m.wParam);
            ++added;
        } else if (m.msg == kMsgTreeFlush) {
            flushAt = i;
        } else if (m.msg == kMsgTreeSourceRemoved) {
            removedAt = i;
        }
    }
    EXPECT_EQ(added, kPartitions * (1 + foldersPerPartition));
    EXPECT_LT(flushAt, removedAt) << "the flush comes before the removal";
    EXPECT_EQ(removedAt, path.size() - 1) << "the removal notice is the path tree's last message";

    // Type tree: one message per type node, on its first file.
    const std::vector<ReceivedMessage> type = typeTree.Messages();
    std::set<platform::ui::LParam> firstFiles;
    for (const ReceivedMessage& m : type) {
        if (m.msg == kMsgTreeNodeChanged) {
            EXPECT_TRUE(firstFiles.insert(m.lParam).second) << "sent twice";
        }
    }
    // jpg twice (Graphics and Document), png, mp3, pdf, eml, Other (txt and no
    // extension), and every page opened past 10000 files.
    std::size_t pages = 0;
    std::vector<NodeRef> work = manager.TypeRoot()->GetChildNodes();
    while (!work.empty()) {
        NodeRef node = work.back();
        work.pop_back();
        if (static_cast<CFileVirtualDisplayNode*>(node.get())->IsPage()) {
            ++pages;
            EXPECT_EQ(firstFiles.count(reinterpret_cast<platform::ui::LParam>(node.get())), 1u);
        }
        for (NodeRef& child : node->GetChildNodes()) work.push_back(child);
    }
    EXPECT_GT(pages, 0u) << "the scan is large enough to open pages";
    EXPECT_EQ(firstFiles.size(), 7u + pages);
    ASSERT_GE(type.size(), 2u);
    EXPECT_EQ(type[type.size() - 2].msg, kMsgTreeFlush);
    EXPECT_EQ(type.back().msg, kMsgTreeSourceRemoved);

    // The model after the removal: two partitions' files in the type and date trees.
    const int remaining = 2 * filesPerPartition;
    EXPECT_EQ(manager.TypeRoot()->Count(), remaining);
    EXPECT_EQ(manager.DateRoot()->Count(), remaining);
    EXPECT_EQ(manager.PathRoot()->ChildCount(), 2u);
    EXPECT_EQ(manager.PathRoot()->LostPartitionCount(), 3);
    const auto* jpgGraphics = manager.TypeRoot()->GetChildNodes()[0].get();
    EXPECT_EQ(jpgGraphics->Count(), 2 * partitions[0]->filesByName["a.jpg"] + 2 * partitions[0]->filesByName["b.png"]);
}

TEST(ScanMessages, ClearBusySearchAndRemovalOnTheUserInterfaceThread) {
    qvtest::TempDir dir;
    CFileVirtualNodeManager manager;
    manager.CreateRoots(browsertest::WriteFileTypeXml(dir.path()), platform::CivilTime{2026, 3, 0, 15, 10});
    RecordingTree pathTree(kPathTree), typeTree(kTypeTree);
    RecordingList list;
    manager.RegisterTreeWindow(&pathTree, kPathTree);
    manager.RegisterTreeWindow(&typeTree, kTypeTree);
    manager.SetListData(&list);

    RecordTree tree;
    CFileNode* docs = tree.Folder(tree.Root(), "Docs");
    CFileNode* file = tree.File(docs, "x.pdf");
    manager.AddFolderFilter("/Other");
    manager.AddFileSystemNode(tree.Root(), nullptr, nullptr, false);
    EXPECT_FALSE(manager.InsertNode(docs)) << "the filter refuses it";
    manager.Clear();
    EXPECT_EQ(list.events, (std::vector<std::string>{"cancel", "reset"}));
    EXPECT_EQ(pathTree.resets, 1);
    EXPECT_EQ(typeTree.resets, 1);
    EXPECT_TRUE(manager.PathRoot()->GetSourceRecords().empty());

    // The filter went with the clear.
    manager.AddFileSystemNode(tree.Root(), nullptr, nullptr, false);
    EXPECT_TRUE(manager.InsertNode(docs));
    EXPECT_TRUE(manager.InsertNode(file));
    EXPECT_EQ(manager.TypeRoot()->Count(), 1);
    EXPECT_EQ(manager.DateRoot()->Count(), 1);

    // A renamed record's node is re-captioned; a new root caption is posted.
    // Only a node the tree shows is told of a change: the tree gets its
    // inserted nodes through the notice queue first.
    ASSERT_TRUE(platform::ui::WaitWhilePumping(
        [&] { return manager.PathRoot()->FindNode(docs) != nullptr && manager.PathRoot()->FindNode(docs)->GetTreeItem() != nullptr; },
        10000))
        << "the tree was never told of the folder";
    manager.RefreshNode(docs);
    manager.SetRootCaption("Volume");
    // The node's notice goes through the tree's notice queue, drained in
    // batches, and the caption's is posted straight: on a loaded machine
    // either may come first, and it may take more than one turn of the event
    // loop for both to arrive.
    using platform::ui::LParam;
    const auto received = [&](unsigned msg, platform::ui::WParam w, LParam l) {
        const auto messages = pathTree.Messages();
        return std::any_of(messages.begin(), messages.end(),
                           [&](const ReceivedMessage& m) { return m.msg == msg && m.wParam == w && m.lParam == l; });
    };
    const LParam renamed = reinterpret_cast<LParam>(manager.PathRoot()->FindNode(docs));
    const LParam root = reinterpret_cast<LParam>(manager.PathRoot());
    EXPECT_TRUE(platform::ui::WaitWhilePumping(
        [&] { return received(kMsgTreeNodeChanged, 1, renamed) && received(kMsgTreeNodeChanged, 0, root); }, 10000))
        << "the renamed node's or the root caption's notice never came";
    EXPECT_EQ(manager.PathRoot()->GetCaption(), "Volume");

    // Busy: with no current node the shown tree's root becomes current (type tree without one).
    manager.SetBusy(true);
    EXPECT_EQ(manager.GetCurrentNode(), manager.TypeRoot());
    EXPECT_EQ(list.suspends, (std::vector<bool>{true}));

    // Name search over the accepted files.
    manager.SearchByName("X.P");
    EXPECT_EQ(list.hits, (std::vector<CFileNode*>{file}));
    manager.SearchByName("a|b");
    EXPECT_TRUE(list.hits.empty());
    EXPECT_EQ(list.events.back(), "end") << "the list hears the end also for a refused text";
    manager.SearchByName("");
    EXPECT_EQ(list.hits, (std::vector<CFileNode*>{file})) << "an empty text lists every accepted file";

    // Not busy: a type-tree node is shown again with what arrived; a path node is not.
    bool anythingChecked = false;
    int selectionCalls = 0;
    manager.SetSelectionSink([&](bool checked) {
        anythingChecked = checked;
        ++selectionCalls;
    });
    const std::size_t shownBefore = list.shown.size();
    manager.SetBusy(false);
    EXPECT_EQ(list.shown.size(), shownBefore + 1);
    EXPECT_EQ(selectionCalls, 1);
    EXPECT_TRUE(anythingChecked) << "found files start checked";
    manager.SetCurrentNode(manager.PathRoot());
    manager.SetBusy(true);
    EXPECT_EQ(manager.GetCurrentNode(), manager.PathRoot()) << "a current node is kept";
    const std::size_t shownPath = list.shown.size();
    manager.SetBusy(false);
    EXPECT_EQ(list.shown.size(), shownPath);

    // Removing a partition the model does not hold changes nothing, yet both trees hear of it.
    RecordTree stranger;
    const std::size_t pathBefore = pathTree.Messages().size(), typeBefore = typeTree.Messages().size();
    manager.RemoveSource(stranger.Root());
    EXPECT_EQ(manager.TypeRoot()->Count(), 1);
    for (RecordingTree* t : {&pathTree, &typeTree}) {
        const auto m = t->Messages();
        const std::size_t before = t == &pathTree ? pathBefore : typeBefore;
        ASSERT_EQ(m.size(), before + 2);
        EXPECT_EQ(m[before].msg, kMsgTreeFlush);
        EXPECT_EQ(m[before + 1].msg, kMsgTreeSourceRemoved);
    }
}

// A model whose path and type trees are recording windows, and a scan
// thread that files a partition (and may empty the model afterwards) while
// this thread, the user-interface thread, handles no events.
class QueuedNotices : public ::testing::Test {
protected:
    QueuedNotices() {
        manager.CreateRoots(browsertest::WriteFileTypeXml(dir.path()), platform::CivilTime{2026, 3, 0, 15, 10});
        manager.RegisterTreeWindow(&pathTree, kPathTree);
        manager.RegisterTreeWindow(&typeTree, kTypeTree);
    }
    void FileOnAScanThread(RecordTree& tree, const std::vector<CFileNode*>& records, bool clearAfter) {
        std::thread scan([&] {
            manager.AddFileSystemNode(tree.Root(), nullptr, nullptr, false);
            for (CFileNode* r : records) manager.InsertNode(r);
            if (clearAfter) manager.Clear();  // the recording windows reset at once, on that thread
        });
        scan.join();
    }
    qvtest::TempDir dir;
    CFileVirtualNodeManager manager;
    RecordingTree pathTree{kPathTree}, typeTree{kTypeTree};
};

// Filing never waits for a window; the notices arrive, parents first, once
// this thread handles events.
TEST_F(QueuedNotices, FilingDoesNotWaitForTheWindowsAndNoticesFollowInOrder) {
    RecordTree tree;
    CFileNode* a = tree.Folder(tree.Root(), "A");
    CFileNode* b = tree.Folder(a, "B");
    std::vector<CFileNode*> records{a, b};
    for (int i = 0; i < 50; ++i) records.push_back(tree.File(b, "f" + std::to_string(i) + ".jpg"));
    FileOnAScanThread(tree, records, false);
    EXPECT_TRUE(pathTree.Messages().empty()) << "nothing is handled before this thread handles events";

    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return pathTree.Messages().size() >= 2; }, 10000));
    QCoreApplication::processEvents();
    const auto path = pathTree.Messages();
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].msg, kMsgTreeNodeAdded);
    EXPECT_EQ(path[0].wParam, reinterpret_cast<platform::ui::WParam>(manager.PathRoot()->FindNode(a)));
    EXPECT_EQ(path[1].wParam, reinterpret_cast<platform::ui::WParam>(manager.PathRoot()->FindNode(b)));
    EXPECT_EQ(path[1].lParam, path[0].wParam) << "the parent is announced first";
    // Fifty pictures, two categories (Graphics and Document): each type node once.
    const auto type = typeTree.Messages();
    EXPECT_EQ(type.size(), 2u);
    for (const ReceivedMessage& m : type) EXPECT_EQ(m.msg, kMsgTreeNodeChanged);
}

// Notices queued for a window and not yet handled are dropped when the model
// is emptied: handled after the window's reset, they would bring back items
// of nodes that left the trees.
TEST_F(QueuedNotices, ClearDropsNoticesNotYetHandled) {
    RecordTree tree;
    CFileNode* a = tree.Folder(tree.Root(), "A");
    FileOnAScanThread(tree, {a, tree.File(a, "x.jpg")}, true);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pathTree.Messages().empty());
    EXPECT_TRUE(typeTree.Messages().empty());
    EXPECT_EQ(pathTree.resets, 1);
    EXPECT_EQ(pathTree.ItemCount(), 0u);
    EXPECT_EQ(typeTree.ItemCount(), 0u);
}

// The model's lock is refused to the user-interface thread (a window would
// freeze for a whole list fill); any other thread takes it, re-entrantly.
TEST(ModelLockDeathTest, RefusedToTheUserInterfaceThreadOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ModelLock lock;
    EXPECT_DEATH({ std::lock_guard held(lock); }, "user-interface thread took the browser's model lock");
    bool reentered = false;
    std::thread other([&] {
        std::lock_guard outer(lock);
        std::lock_guard inner(lock);
        reentered = true;
    });
    other.join();
    EXPECT_TRUE(reentered);
}
