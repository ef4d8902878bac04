// The path and file-type tree windows fed by a worker that plays the scan
// thread: items appear top-down with the nodes' captions, check clicks change
// whole subtrees, and removing a source prunes categories left empty.
#include <gtest/gtest.h>

#include <set>

#include <QIcon>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/common/ResultsBusyFlag.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/views/BrowserPictures.h"
#include "browser/views/CFileTreeCtrl.h"
#include "browser/views/TreeCheckDelegate.h"
#include "app/ResourceManager.h"
#include "platform/ui/PumpingWait.h"
#include "tests/browser/ModelTestSupport.h"
#include "tests/browser/RecordTree.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;
using browsertest::RecordTree;
using Item = FileTreeModel::Item;

namespace {

// Visits every item of a tree window, parents before children.
void Walk(Item* item, const std::function<void(Item*)>& visit) {
    visit(item);
    for (auto& child : item->children) Walk(child.get(), visit);
}

// Fixture of one manager with a path window and a type window. The members are declared in the
// order they depend on each other: the temporary folder holds the XML the roots are built from,
// and both windows are constructed on the manager.
struct Trees {
    qvtest::TempDir dir;
    CFileVirtualNodeManager manager;
    browsertest::RecordingList list;
    std::unique_ptr<CFilePathTreeCtrl> path;
    std::unique_ptr<CFileTypeTreeCtrl> type;

    // The roots are created first, so the manager already has them when the windows are
    // constructed on it. Both windows start as not ready, the state of a running scan, in which
    // items may arrive but check clicks are refused. A test leaves that state through Ready().
    Trees() {
        manager.CreateRoots(browsertest::WriteFileTypeXml(dir.path()), platform::CivilTime{2026, 3, 0, 15, 10});
        path = std::make_unique<CFilePathTreeCtrl>(manager);
        type = std::make_unique<CFileTypeTreeCtrl>(manager);
        manager.SetCurrentTree(path.get());
        manager.SetListData(&list);
        path->SetReady(false);
        type->SetReady(false);
    }
    // The order matters. The list is detached while it still exists, then the windows go while the
    // nodes their items point to are still there, and only then are the roots released. Leaving
    // this to the members' own destructors would not put ReleaseRoots() after the windows.
    ~Trees() {
        manager.SetListData(nullptr);
        path.reset();
        type.reset();
        manager.ReleaseRoots();
    }
    // Runs the work on a worker thread while this thread answers the windows.
    void OnWorker(const std::function<void()>& work) {
        // The flag and the work are captured by reference, so the worker must be joined before
        // this method is left by any path.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        // A plain join would block this thread, and notices the worker sends to the windows would
        // find nobody to answer them. So the wait pumps events until the flag is set or the limit
        // is reached, and joins afterwards.
        const bool finished = platform::ui::WaitWhilePumping([&] { return done.load(); }, 60000);
        worker.join();
        // Checked after the join, since returning early with a joinable thread would end the
        // process. A failure here leaves this method only; the calling test goes on.
        ASSERT_TRUE(finished);
        // Notices the worker posted last.
        QCoreApplication::sendPostedEvents();
    }
    // Ends the scan state and then refreshes the check states of both windows, so tests compare
    // item states with node states only after this call.
    void Ready() {
        path->SetReady(true);
        type->SetReady(true);
        path->RefreshCheckStates(true);
        type->RefreshCheckStates(true);
    }
};

// Counts the node itself as well as what lies below it: a file gives 1, a folder 0 plus the sum of
// its children. A folder holding two files and an empty folder gives 2.
int CountFiles(CFileNode* node) {
    int files = node->IsFolderNode() ? 0 : 1;
    for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) files += CountFiles(c);
    return files;
}

}  // namespace

// Builds 4 top folders with 3 subfolders each, which makes 16 folders, and 5 files per subfolder,
// which makes 60 files. The view, the items and the model nodes are then counted separately and
// compared.
TEST(TreeWindows, WorkerFedScanShowsEveryFolderTopDownWithItsCaption) {
    Trees t;
    RecordTree disk;
    std::vector<CFileNode*> folders;
    for (int a = 0; a < 4; ++a) {
        CFileNode* top = disk.Folder(disk.Root(), "Top" + std::to_string(a));
        folders.push_back(top);
        for (int b = 0; b < 3; ++b) {
            CFileNode* sub = disk.Folder(top, "Sub" + std::to_string(b));
            folders.push_back(sub);
            // Even numbers become mp3 and odd ones jpg, so each subfolder holds 3 mp3 and 2 jpg
            // files and the type tree has more than one category to fill.
            for (int f = 0; f < 5; ++f) disk.File(sub, "f" + std::to_string(f) + (f % 2 ? ".jpg" : ".mp3"));
        }
    }
    t.OnWorker([&] { t.manager.AddFileSystemNode(disk.Root(), nullptr, nullptr, true); });
    // The view learns of new items in batches; wait for the last one.
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !t.path->Model().HasPending(); }, 5000));
    // Counts through rowCount() and index(), the way a view sees the model, rather than through
    // the item pointers. An index counts as 1 plus its rows, so the root is included.
    std::function<int(const QModelIndex&)> viewRows = [&](const QModelIndex& at) {
        int count = 1;
        for (int r = 0; r < t.path->Model().rowCount(at); ++r) count += viewRows(t.path->Model().index(r, 0, at));
        return count;
    };
    // Taken before Ready() so that the later comparison proves the rows came from the scan's own
    // notices and not from the refresh at its end.
    const int shownBeforeReady = viewRows(t.path->Model().index(0, 0));
    t.Ready();

    // Path tree: every model node has exactly one item, under its parent's item.
    int items = 0;
    Walk(t.path->Model().Top(), [&](Item* item) {
        ++items;
        ASSERT_NE(item->node, nullptr);
        // The link is checked from both ends. Two items sharing a node would fail here, because a
        // node leads back to a single item. Together with the equal totals below, this leaves no
        // node without an item.
        EXPECT_EQ(CFileTreeCtrl::ItemOfNode(item->node), item);
        if (item->parent) {
            EXPECT_EQ(item->parent->node, item->node->GetParent());
        }
        EXPECT_EQ(item->text.toStdString(), item->node->GetCaption());
        EXPECT_EQ(item->state, item->node->GetCheckState());
    });
    std::function<int(CBindingNode*)> modelNodes = [&](CBindingNode* n) {
        int count = 1;
        for (const NodeRef& c : n->GetChildNodes()) count += modelNodes(c.get());
        return count;
    };
    // The items counted by the walk must equal the nodes counted from the root through the child
    // lists, with the root included on both sides.
    EXPECT_EQ(items, modelNodes(t.manager.PathRoot()));
    EXPECT_EQ(shownBeforeReady, items) << "the view has every item before the scan ends";
    // Here 1 + 1 + 16 gives 18 as the least number of items. It is a lower bound, since the exact
    // number is already compared with the model.
    EXPECT_GE(items, 1 + 1 + static_cast<int>(folders.size())) << "root, partition and every folder";

    // Type tree: its categories carry the counts of the files they hold.
    int typeItems = 0;
    Walk(t.type->Model().Top(), [&](Item* item) {
        ++typeItems;
        EXPECT_EQ(item->text.toStdString(), item->node->GetCaption());
    });
    EXPECT_GT(typeItems, 1);
    // The 24 jpg files are listed under two categories of this XML, but the root counts each file
    // once, so the expected value is 60 and not 84.
    EXPECT_EQ(t.manager.TypeRoot()->Count(), CountFiles(disk.Root()));
}

// After a language switch every item, however deep, reads as its node does:
// the folders the scan made up take the new language's names.
TEST(TreeWindows, ALanguageSwitchRecaptionsEveryItem) {
    // The items keep their own text beside the node's caption, so a language switch reaches them
    // only through a refresh. The test switches, refreshes, collects the texts and switches back
    // before it looks at the words.
    Trees t;
    RecordTree disk;
    CFileNode* lost = disk.Folder(disk.Root(), "Lost Folders", 9);
    disk.File(disk.Folder(lost, "DIR1"), "a.txt");
    CFileNode* carved = disk.FileSystemFolder(disk.Root(), "More Lost Files", FsType::kRaw);
    disk.File(disk.Folder(carved, "JPEG Graphics file"), "Plenmoreth_000.JPG");
    t.OnWorker([&] { t.manager.AddFileSystemNode(disk.Root(), nullptr, nullptr, true); });
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !t.path->Model().HasPending(); }, 5000));
    t.Ready();
    ResourceManager::GetInstance()->SetLanguage(2, "Deutsch.dat");
    // Read while the other language is active, because the lookup answers in the current one.
    const std::string lostWord = LoadLangString("LostFolders");
    ASSERT_FALSE(lostWord.empty());
    t.path->RefreshAll();
    // The texts are collected so that the word checks can run after the language is restored. The
    // language belongs to a shared instance, and later tests expect English.
    std::set<std::string> texts;
    Walk(t.path->Model().Top(), [&](Item* item) {
        texts.insert(item->text.toStdString());
        EXPECT_EQ(item->text.toStdString(), item->node->GetCaption());
    });
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    // Comparing item and node would also pass if neither had changed, so these checks look for the
    // new word and for the absence of the old ones.
    EXPECT_TRUE(texts.count(lostWord));
    EXPECT_FALSE(texts.count("Lost Folders"));
    EXPECT_FALSE(texts.count("More Lost Files"));
    EXPECT_FALSE(texts.count("JPEG Graphics file"));
}

TEST(TreeWindows, SelectionsWhileTheResultsAreBusyLeaveTheCurrentNode) {
    Trees t;
    RecordTree disk;
    CFileNode* first = disk.Folder(disk.Root(), "First");
    CFileNode* second = disk.Folder(disk.Root(), "Second");
    disk.File(first, "a.jpg");
    disk.File(second, "b.jpg");
    t.OnWorker([&] { t.manager.AddFileSystemNode(disk.Root(), nullptr, nullptr, true); });
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !t.path->Model().HasPending(); }, 5000));
    t.Ready();
    std::vector<Item*> folders;
    Walk(t.path->Model().Top(), [&](Item* item) {
        // rfind with position 0 is a prefix test, so a caption may carry more text after the
        // folder's name.
        if (item->text.toStdString().rfind("First", 0) == 0 || item->text.toStdString().rfind("Second", 0) == 0)
            folders.push_back(item);
    });
    ASSERT_EQ(folders.size(), 2u);
    t.path->setCurrentIndex(t.path->Model().IndexOf(folders[0]));
    ASSERT_EQ(t.manager.GetCurrentNode(), folders[0]->node);
    {
        // While this scope lives, moving the selection in the window must not move the manager's
        // current node. The block ends the scope before the next selections.
        UiCtrl::ResultsBusyScope busy;
        t.path->setCurrentIndex(t.path->Model().IndexOf(folders[1]));
        EXPECT_EQ(t.manager.GetCurrentNode(), folders[0]->node);
    }
    // Goes back to the first folder before choosing the second. The view may already stand on the
    // second, and Qt reports no change when the current index is set again, so the manager would
    // hear nothing.
    t.path->setCurrentIndex(t.path->Model().IndexOf(folders[0]));
    t.path->setCurrentIndex(t.path->Model().IndexOf(folders[1]));
    EXPECT_EQ(t.manager.GetCurrentNode(), folders[1]->node);
}

// States are 1 for unchecked, 2 for partly checked and 3 for checked. The file kept.jpg lies
// beside Top and shows that a click stays within its subtree while the root still takes its state
// from both.
TEST(TreeWindows, CheckClickOnPartlyCheckedFolderUnchecksItsSubtreeAndItsAncestorsFollow) {
    Trees t;
    RecordTree disk;
    CFileNode* top = disk.Folder(disk.Root(), "Top");
    CFileNode* sub = disk.Folder(top, "Sub");
    CFileNode* kept = disk.File(disk.Root(), "kept.jpg");
    std::vector<CFileNode*> files{disk.File(sub, "a.jpg"), disk.File(sub, "b.jpg"), disk.File(top, "c.mp3")};
    // Set before the tree is handed to the manager, so the folder states have to be worked out
    // from the files. With a.jpg unchecked and b.jpg and c.mp3 checked, both Sub and Top come out
    // as 2.
    files[0]->SetCheckState(kUnchecked);  // the folders are partly checked
    t.OnWorker([&] { t.manager.AddFileSystemNode(disk.Root(), nullptr, nullptr, true); });
    t.Ready();

    CBindingNode* topNode = nullptr;
    Walk(t.path->Model().Top(), [&](Item* item) {
        if (item->text.startsWith("Top")) topNode = item->node;
    });
    ASSERT_NE(topNode, nullptr);
    ASSERT_EQ(topNode->GetCheckState(), 2);

    t.path->SetReady(false);
    EXPECT_FALSE(t.path->ClickCheck(topNode)) << "no check changes while a scan adds files";
    t.path->SetReady(true);

    // A click on a partly checked folder clears it rather than filling it, so all three files
    // below become unchecked.
    ASSERT_TRUE(t.path->ClickCheck(topNode));
    for (CFileNode* f : files) EXPECT_EQ(f->GetCheckState(), kUnchecked);
    EXPECT_EQ(kept->GetCheckState(), kChecked);
    Walk(t.path->Model().Top(), [&](Item* item) { EXPECT_EQ(item->state, item->node->GetCheckState()) << item->text.toStdString(); });
    EXPECT_EQ(CFileTreeCtrl::ItemOfNode(topNode)->state, 1);
    // Top is now 1 and kept.jpg is still checked, so the root is mixed.
    EXPECT_EQ(t.path->Model().Top()->state, 2) << "the root holds a checked file still";

    ASSERT_TRUE(t.path->ClickCheck(topNode));  // again: everything below is checked
    for (CFileNode* f : files) EXPECT_EQ(f->GetCheckState(), kChecked);
    // The second click starts from an unchecked folder and checks it. As kept.jpg was never
    // unchecked, the root becomes 3.
    EXPECT_EQ(t.path->Model().Top()->state, 3);

    // The type tree learns of the change when it refreshes.
    t.type->RefreshCheckStates(true);
    Walk(t.type->Model().Top(), [&](Item* item) { EXPECT_EQ(item->state, item->node->GetCheckState()); });
}

// Each record tree is a source of its own. Music holds only mp3 files and pictures only png files,
// so removing music must empty one category and leave the other as it was.
TEST(TreeWindows, RemovingASourcePrunesCategoriesLeftEmpty) {
    Trees t;
    RecordTree music, pictures;
    CFileNode* m = music.Folder(music.Root(), "Music");
    for (int i = 0; i < 3; ++i) music.File(m, "song" + std::to_string(i) + ".mp3");
    CFileNode* p = pictures.Folder(pictures.Root(), "Pictures");
    for (int i = 0; i < 3; ++i) pictures.File(p, "pic" + std::to_string(i) + ".png");
    t.OnWorker([&] {
        t.manager.AddFileSystemNode(music.Root(), nullptr, nullptr, true);
        t.manager.AddFileSystemNode(pictures.Root(), nullptr, nullptr, true);
    });
    t.Ready();
    auto typeCaptions = [&] {
        std::vector<std::string> captions;
        for (auto& child : t.type->Model().Top()->children) captions.push_back(child->text.toStdString());
        return captions;
    };
    // Category captions end in a file count, as in "Other (4)", so only the beginning is compared.
    auto hasPrefix = [](const std::vector<std::string>& v, const std::string& prefix) {
        return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    };
    const auto before = typeCaptions();
    ASSERT_TRUE(hasPrefix(before, "Audio")) << before.size();
    ASSERT_TRUE(hasPrefix(before, "Graphics"));
    // The index (0, 0) is the root item, and its rows are the sources. Removing one takes away a
    // single row, whatever number of folders was below it.
    const int pathItemsBefore = t.path->Model().rowCount(t.path->Model().index(0, 0));

    t.OnWorker([&] { t.manager.RemoveSource(music.Root()); });
    const auto after = typeCaptions();
    EXPECT_FALSE(hasPrefix(after, "Audio"));
    EXPECT_TRUE(hasPrefix(after, "Graphics"));
    EXPECT_EQ(t.path->Model().rowCount(t.path->Model().index(0, 0)), pathItemsBefore - 1);
    // Checks that the remaining items still read as their nodes do after the removal, counts
    // included.
    Walk(t.type->Model().Top(), [&](Item* item) { EXPECT_EQ(item->text.toStdString(), item->node->GetCaption()); });
}

TEST(TreeWindows, TypeItemsShowTheSkinsCategoryPicturesAndPathItemsAnIcon) {
    // The pictures are shared by the whole process, so the test starts from an empty set and
    // clears it again at the end, to keep other tests independent of it.
    ResetBrowserPicturesForTests();
    ASSERT_TRUE(LoadBrowserPictures(std::filesystem::path(QV_SOURCE_DIR) / "Res" / "Eng"));
    Trees t;
    RecordTree disk;
    CFileNode* folder = disk.Folder(disk.Root(), "Music");
    disk.File(folder, "song.mp3");
    t.OnWorker([&] { t.manager.AddFileSystemNode(disk.Root(), nullptr, nullptr, true); });
    t.Ready();
    int typeIcons = 0;
    Walk(t.type->Model().Top(), [&](Item* item) {
        const QIcon icon = t.type->Model().IndexOf(item).data(Qt::DecorationRole).value<QIcon>();
        const QPixmap expected = Pictures().treeType.Image(item->icon);
        // This leaves the visitor only, so the walk goes on with the next item. The counter below
        // makes sure that enough items had a picture and the comparison was not skipped
        // throughout.
        if (expected.isNull()) return;
        ++typeIcons;
        EXPECT_EQ(icon.pixmap(16, 16).toImage(), expected.toImage()) << item->text.toStdString();
    });
    EXPECT_GT(typeIcons, 1);
    Walk(t.path->Model().Top(), [&](Item* item) {
        EXPECT_FALSE(t.path->Model().IndexOf(item).data(Qt::DecorationRole).value<QIcon>().isNull()) << item->text.toStdString();
    });
    ResetBrowserPicturesForTests();
}

TEST(TreeWindows, CheckMarksAreTheSkinsCheckBoxPicturesWhereClicksAreTested) {
    // The picture numbers equal the check states of the nodes, which is why the loop below can use
    // one value for both the item's state and its picture.
    EXPECT_EQ(TreeCheckDelegate::ImageOf(Qt::Unchecked), 1);
    EXPECT_EQ(TreeCheckDelegate::ImageOf(Qt::PartiallyChecked), 2);
    EXPECT_EQ(TreeCheckDelegate::ImageOf(Qt::Checked), 3);

    ResetBrowserPicturesForTests();
    ASSERT_TRUE(LoadBrowserPictures(std::filesystem::path(QV_SOURCE_DIR) / "Res" / "Eng"));
    Trees t;
    t.path->resize(300, 200);
    t.path->show();
    // The window has to be on screen before its layout and its grabbed pixels can be relied on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.path.get()));
    Item* top = t.path->Model().Top();
    for (int state : {3, 1}) {
        t.path->Model().SetState(top, state);
        const QModelIndex index = t.path->Model().IndexOf(top);
        QStyleOptionViewItem option;
        option.initFrom(t.path.get());
        option.rect = t.path->visualRect(index);
        // Without this feature the style reserves no room for a check box and the rectangle asked
        // for next would be empty.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        // Qt's item delegates test clicks against this same rectangle, so a picture drawn at its
        // centre is where the user can hit it.
        const QRect mark = t.path->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, t.path.get());
        // The grab is of the viewport and not the whole window, because visualRect() answers in
        // viewport coordinates.
        const QImage shown = t.path->viewport()->grab().toImage();
        const QImage picture = Pictures().checkState.Image(state).toImage();
        const QPoint middle(picture.width() / 2, picture.height() / 2);
        // The first two terms give the edge of a picture centred on the mark, and the last one
        // moves to the picture's middle. For a width of 13 that is centre - 6 + 6, so the pixel
        // compared is the centre of the mark.
        const QPoint at(mark.center().x() - picture.width() / 2 + middle.x(), mark.center().y() - picture.height() / 2 + middle.y());
        EXPECT_EQ(shown.pixelColor(at), picture.pixelColor(middle)) << "state " << state;
    }
    ResetBrowserPicturesForTests();
}
