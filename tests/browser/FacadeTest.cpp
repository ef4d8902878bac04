// The browser facade as the scan engine and the results page use it: one
// instance at a time, its window made once, and found files from a worker
// thread reaching the visible trees, minus what the folder filter refuses.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <atomic>
#include <thread>

#include "browser/cache/CFileListData.h"
#include "browser/control/CFileSelCtrl.h"
#include "browser/control/CWndRightView.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/preview/PreviewLoader.h"
#include "browser/views/CFileTreeCtrl.h"
#include <functional>
#include <vector>
#include "browser/control/CFileSelCtrlContainer.h"
#include "platform/ui/PumpingWait.h"
#include "tests/browser/RecordTree.h"

using namespace FileSelCtrl;
using browsertest::RecordTree;

namespace {

// Tests declare their records before the scope: like the engine's records,
// they outlive the browser (a list fill may still be reading them until the
// browser is cleared).
struct FacadeScope {
    // Taken when the scope is constructed, so the instance exists for the whole test, and kept
    // because the destructor still needs it for the clearing.
    CFileSelCtrl* facade = CFileSelCtrl::GetInstance();
    ~FacadeScope() {
        // The order is fixed: the results are cleared through the pointer first, because after
        // DestroyInstance it no longer names a live object.
        facade->ClearResults();  // the model is process-wide: drop results and folder filters
        CFileSelCtrl::DestroyInstance();
    }
};

}  // namespace

// The container is reachable before Create, but MoveWindow answers false until Create has
// succeeded, and a second Create answers false instead of making another window.
TEST(BrowserFacade, OneInstanceAndOneWindowAndNoMoveBeforeIt) {
    FacadeScope scope;
    EXPECT_EQ(CFileSelCtrl::GetInstance(), scope.facade);
    EXPECT_NE(scope.facade->Manager().PathRoot(), nullptr);

    // Declared after the scope, so the page is destroyed before the facade. The test's last line
    // matters for that reason: a container that is still a child would be deleted along with the
    // page.
    QWidget page;
    page.resize(640, 480);
    EXPECT_FALSE(scope.facade->MoveWindow(QRect(0, 0, 100, 100))) << "no window yet";
    // Delivers anything a refused move might have posted; without this the missing timer would
    // prove nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(scope.facade->Container()->HasTimer(CWndBaseContainer::kRepaintTimer)) << "nothing was posted";

    EXPECT_TRUE(scope.facade->Create(&page, QRect(), CFileSelCtrl::kControlId));
    EXPECT_FALSE(scope.facade->Create(&page, QRect(), CFileSelCtrl::kControlId));
    page.show();
    EXPECT_TRUE(scope.facade->MoveWindow(QRect(10, 20, 300, 200)));
    EXPECT_EQ(scope.facade->Container()->geometry(), QRect(10, 20, 300, 200));
    // The move sets the geometry at once, but the repaint timer is only looked for after the event
    // loop has run, since the request for it is posted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(scope.facade->Container()->HasTimer(CWndBaseContainer::kRepaintTimer)) << "deferred repaint";

    // Busy from the scan thread: the trees stop honouring check clicks once the window's thread runs.
    CFileTreeCtrl& tree = scope.facade->Container()->LeftView().PathTree();
    scope.facade->SetBusy(0);
    EXPECT_TRUE(tree.IsReady());
    // Joining at once, with no events handled meanwhile, also shows that SetBusy does not wait for
    // the window's thread: if it did, this line would hang.
    std::thread([&] { scope.facade->SetBusy(1); }).join();
    EXPECT_TRUE(tree.IsReady()) << "nothing touched from the other thread";
    // Delivers the notice posted by the worker, and only now does the tree's ready state change.
    QCoreApplication::processEvents();
    EXPECT_FALSE(tree.IsReady());
    scope.facade->Container()->setParent(nullptr);  // the facade owns it, not the page
}

TEST(BrowserFacade, QuickScanFromAWorkerReachesTheTreeMinusFilteredFolders) {
    RecordTree disk;
    FacadeScope scope;
    CFileSelCtrl* facade = scope.facade;
    // A tree of the test's own, fed by the manager as its current tree; no window is created here.
    CFilePathTreeCtrl tree(facade->Manager());
    facade->Manager().SetCurrentTree(&tree);

    CFileNode* keep = disk.Folder(disk.Root(), "Keep");
    CFileNode* drop = disk.Folder(disk.Root(), "Drop");
    // Eight records go in: two folders and three files in each. The filter set below should let
    // four of them through.
    std::vector<CFileNode*> found{keep, drop};
    for (int i = 0; i < 3; ++i) {
        found.push_back(disk.File(keep, "k" + std::to_string(i) + ".txt"));
        found.push_back(disk.File(drop, "d" + std::to_string(i) + ".txt"));
    }
    facade->AddFolderFilter("/Keep");

    // Both this vector and the handled count are plain variables written by the worker. The main
    // thread reads them only after the join, so they need no lock.
    std::vector<CFileNode*> accepted;
    std::atomic<bool> done{false};
    int handled = 0;
    std::thread scan([&] {
        facade->AddFileTree(disk.Root(), 0);
        handled = facade->AddFileNodesFiltered(found, accepted, 1);
        done = true;
    });
    // Waits while events are still being handled, so notices posted by the worker can be delivered
    // during the scan and not only after it.
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return done.load(); }, 30000));
    scan.join();
    QCoreApplication::sendPostedEvents();  // notices the scan posted last
    // New items reach the view in batches: wait for the last one.
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !tree.Model().HasPending(); }, 5000));

    EXPECT_EQ(handled, 1);
    for (CFileNode* record : accepted) {
        // The climb starts at the record itself, so it catches the Drop folder as well as any file
        // below it.
        for (CFileNode* up = record; up; up = up->GetParent()) EXPECT_NE(up, drop) << "a refused folder's record";
    }
    // Keep must come back once, not once more for each of its three files.
    EXPECT_EQ(std::count(accepted.begin(), accepted.end(), keep), 1);
    EXPECT_EQ(accepted.size(), 4u) << "the Keep folder and its three files";

    // The tree shows Keep and not Drop, each item with its node's caption.
    std::vector<std::string> captions;
    // A std::function because the lambda calls itself for the children. Besides gathering
    // captions, it checks every item's text against its node.
    std::function<void(FileTreeModel::Item*)> walk = [&](FileTreeModel::Item* item) {
        captions.push_back(item->text.toStdString());
        EXPECT_EQ(item->text.toStdString(), item->node->GetCaption());
        for (auto& child : item->children) walk(child.get());
    };
    walk(tree.Model().Top());
    // A match at position 0 is enough, so whatever a caption carries after the folder's name does
    // not matter.
    auto has = [&](const char* prefix) {
        return std::any_of(captions.begin(), captions.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("Keep"));
    EXPECT_FALSE(has("Drop"));
    // The local tree is destroyed before the scope clears the results, so the manager must let go
    // of it here or it would keep a dangling pointer.
    facade->Manager().SetCurrentTree(nullptr);
}

TEST(BrowserFacade, SearchFromItsOwnThreadListsTheHitsAndShowsTheSearchTab) {
    RecordTree disk;
    FacadeScope scope;
    CFileSelCtrl* facade = scope.facade;
    CFileNode* folder = disk.Folder(disk.Root(), "Docs");
    std::vector<CFileNode*> found{folder};
    // Two names contain the searched word, one of them with a capital R, so the expected hits also
    // show that case is ignored.
    for (const char* name : {"report.pdf", "Report-old.pdf", "photo.jpg"}) found.push_back(disk.File(folder, name));

    std::atomic<bool> done{false};
    bool answered = false;
    std::thread scan([&] {
        facade->AddFileTree(disk.Root(), 0);
        facade->AddFileNodes(found, 1);
        answered = facade->SearchByName("report");
        done = true;
    });
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return done.load(); }, 30000));
    scan.join();
    QCoreApplication::processEvents();

    EXPECT_TRUE(answered);
    EXPECT_TRUE(CFileListData::SearchListActive());
    EXPECT_EQ(facade->Container()->LeftView().Tabs().SelectedId(), CWndLeftView::kSearchTab);
    std::vector<std::string> hits;
    for (int i = 0; i < CFileListData::SearchList().GetRowCount(); ++i)
        hits.push_back(CFileListData::SearchList().GetRow(i)->name);
    // The order of the hits is not under test. Sorting by character code puts the capital R first,
    // hence the order of the expected list.
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (std::vector<std::string>{"Report-old.pdf", "report.pdf"}));

    EXPECT_TRUE(facade->CloseSearchTab());
    EXPECT_FALSE(CFileListData::SearchListActive());
    // The list is process-wide, so its rows are dropped here and none naming this test's records
    // is left for later tests.
    CFileListData::SearchList().ClearRows();
}

namespace {

// Plays the results page.
struct RecordingSink : IFileSelCtrlSink {
    // One entry for each call, in order, so back() is the host's latest knowledge.
    std::vector<bool> selections;
    int searchClosed = 0;
    std::vector<CFileNode*> recovered;
    void OnSelectionChanged(bool anyChecked) override { selections.push_back(anyChecked); }
    void OnSearchClosed() override { ++searchClosed; }
    int deviceAsked = 0;
    // Answers null both through the reference and as the result, which plays a host without a
    // device; the count shows that it was asked.
    IStorageDevice* GetScanDevice(IStorageDevice*& device) override {
        ++deviceAsked;
        return device = nullptr;
    }
    int RecoverFile(CFileNode* node) override {
        recovered.push_back(node);
        return 0;
    }
};

}  // namespace

TEST(BrowserFacade, TheHostSinkHearsOfChecksTheSearchTabAndFilesToRecover) {
    RecordTree disk;
    FacadeScope scope;
    CFileSelCtrl* facade = scope.facade;
    RecordingSink sink;
    facade->SetSink(&sink);
    EXPECT_EQ(facade->GetSink(), &sink);

    CFileNode* folder = disk.Folder(disk.Root(), "Photos");
    CFileNode* file = disk.File(folder, "a.jpg");
    std::atomic<bool> done{false};
    std::thread scan([&] {
        facade->SetBusy(1);
        facade->AddFileTree(disk.Root(), 1);
        facade->SetBusy(0);
        done = true;
    });
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return done.load(); }, 30000));
    scan.join();
    QCoreApplication::processEvents();

    // A check click on the folder: the host learns whether anything is checked.
    CFileTreeCtrl& tree = facade->Container()->LeftView().PathTree();
    // Clicks count only on a ready tree, so the state is set by hand here and does not depend on
    // the scan's notices.
    tree.SetReady(true);
    tree.RefreshCheckStates(true);
    CBindingNode* node = nullptr;
    std::function<void(FileTreeModel::Item*)> find = [&](FileTreeModel::Item* item) {
        if (item->text.startsWith("Photos")) node = item->node;
        for (auto& child : item->children) find(child.get());
    };
    find(tree.Model().Top());
    ASSERT_NE(node, nullptr);
    // Two clicks give at least two notices. The test does not assume which state they end in; it
    // compares the last notice with the check state of the folder's only file, where 2 means
    // checked.
    ASSERT_TRUE(tree.ClickCheck(node));
    ASSERT_TRUE(tree.ClickCheck(node));
    ASSERT_GE(sink.selections.size(), 2u);
    EXPECT_EQ(sink.selections.back(), file->GetCheckState() == 2);

    // The preview pane's loader reads through the host's device.
    std::atomic<bool> cancelled{false};
    // The cancel flag stays false, so the null picture comes from the missing device and not from
    // a cancelled load.
    EXPECT_TRUE(PreviewLoader::RecoverPicture(file, cancelled).isNull()) << "the host has no device";
    EXPECT_EQ(sink.deviceAsked, 1);
    // Closing the search tab tells the host even when there is none.
    EXPECT_FALSE(facade->CloseSearchTab());
    EXPECT_EQ(sink.searchClosed, 1);

    // The preview's Recovery button reaches the host with the record.
    facade->Container()->RightView().SendMessage(CWndRightView::kMsgRecoverPreviewedFile, 0, reinterpret_cast<platform::ui::LParam>(file));
    // No events are handled in between: SendMessage has reached the host by the time it returns.
    EXPECT_EQ(sink.recovered, std::vector<CFileNode*>{file});

    const std::size_t heard = sink.selections.size();
    // The sink is a local that goes before the scope clears the results, so it must be taken off
    // before the test ends.
    facade->SetSink(nullptr);
    tree.ClickCheck(node);
    EXPECT_EQ(sink.selections.size(), heard) << "no call after the sink went";
}

// Runs without a page or records: the lists and trees can be used before Create.
TEST(BrowserFacade, ClearingEmptiesTheListsAndFreezingKeepsTheRows) {
    FacadeScope scope;
    CFileSelCtrl* facade = scope.facade;
    EXPECT_TRUE(facade->FreezeList(true));
    EXPECT_TRUE(facade->FreezeList(false));
    EXPECT_FALSE(facade->ClearResults()) << "clearing always answers false";
    EXPECT_EQ(facade->Container()->RightView().ReportList().Model().ItemCount(), 0);
    EXPECT_FALSE(facade->Container()->LeftView().PathTree().IsReady()) << "back to the scanning behaviour";
}

TEST(BrowserTreeUsage, ClickCodesDependOnTheShownTreeAndTheScan) {
    struct Case {
        int tree;
        bool scanning;
        int code;
    } cases[] = {{0, true, 8469}, {1, true, 8470}, {2, true, 8471}, {0, false, 8472}, {1, false, 8473}, {2, false, 8474}};
    // The codes run in sequence: 8469 plus the tree's number, plus 3 when no scan is running. Tree
    // 2 without a scan gives 8469 + 2 + 3 = 8474.
    for (const Case& c : cases) EXPECT_EQ(TreeClickUsageCode(c.tree, c.scanning), c.code) << c.tree << c.scanning;
}

TEST(BrowserFacade, DestroyingItLeavesNoListRowOfItsNodesBehind) {
    // No FacadeScope here, because its destructor would clear the results first, and this test is
    // about destroying the facade without that.
    CFileSelCtrl* facade = CFileSelCtrl::GetInstance();
    RecordTree disk;
    CFileNode* folder = disk.Folder(disk.Root(), "Docs");
    disk.File(folder, "a.txt");
    disk.File(disk.Root(), "b.txt");
    std::atomic<bool> done{false};
    std::thread scan([&] {
        facade->AddFileTree(disk.Root(), 1);
        done = true;
    });
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return done.load(); }, 30000));
    scan.join();
    facade->Manager().SetCurrentNode(facade->Manager().PathRoot());
    // The rows arrive some time after the node is chosen. At least one must be there, or the empty
    // list checked at the end would prove nothing.
    ASSERT_TRUE(platform::ui::WaitWhilePumping([] { return CFileListData::FolderList().GetRowCount() > 0; }, 5000))
        << "the root's content is listed";

    // Quitting without clearing first: the process-wide stores keep no row
    // that names a node of the roots that go.
    CFileSelCtrl::DestroyInstance();
    EXPECT_EQ(CFileListData::FolderList().GetRowCount(), 0);
    EXPECT_EQ(CFileListData::SearchList().GetRowCount(), 0);
}

TEST(BrowserFacade, ASourceRemovedByTheScanThreadGoesFromTheTreeAndTheBrowserIsUsableAgain) {
    RecordTree first, second;
    FacadeScope scope;
    CFileSelCtrl* facade = scope.facade;
    QWidget page;
    facade->Create(&page, QRect(0, 0, 600, 400));
    first.File(first.Folder(first.Root(), "One"), "a.jpg");
    second.File(second.Folder(second.Root(), "Two"), "b.jpg");
    // Runs the work on a fresh thread and returns only after joining it, so the work may capture
    // the test's locals by reference.
    auto onScanThread = [&](const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread scan([&] {
            work();
            done = true;
        });
        // The result is kept until after the join: returning on a timeout with the thread still
        // joinable would end the program.
        const bool finished = platform::ui::WaitWhilePumping([&] { return done.load(); }, 30000);
        scan.join();
        return finished;
    };
    ASSERT_TRUE(onScanThread([&] {
        facade->AddFileTree(first.Root(), 1);
        facade->AddFileTree(second.Root(), 1);
    }));
    FileTreeModel& model = facade->Container()->LeftView().PathTree().Model();
    // New items wait in batches; flushing puts them into the model so that the rows can be counted
    // at once.
    model.Flush();
    const int before = model.rowCount(model.index(0, 0));
    // Both sources are rows under the single top item, so removing one must leave exactly 2 - 1 =
    // 1.
    ASSERT_EQ(before, 2);

    ASSERT_TRUE(onScanThread([&] { facade->RemoveFileTree(first.Root()); }));
    model.Flush();
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 1);
    // The removal must not leave the window disabled, or the user could not go on working with the
    // remaining source.
    EXPECT_TRUE(facade->Container()->isEnabled());
}

TEST(BrowserFacade, APageThatGoesFirstTakesTheWindowAlongAndTheFacadeDoesNotFreeItAgain) {
    FacadeScope scope;
    {
        QWidget page;
        ASSERT_TRUE(scope.facade->Create(&page, QRect(0, 0, 300, 200)));
        ASSERT_NE(scope.facade->Container(), nullptr);
    }
    // The page deleted its child window, and the facade must notice: a stale pointer here would be
    // used by the calls below and freed a second time when the scope ends.
    EXPECT_EQ(scope.facade->Container(), nullptr);
    EXPECT_FALSE(scope.facade->MoveWindow(QRect(0, 0, 10, 10)));
    EXPECT_FALSE(scope.facade->NotifyScanStart());
}
