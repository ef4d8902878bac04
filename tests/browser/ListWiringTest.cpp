// A store, its companions and a report list together: showing a node fills
// the view in the background and selects the first row; a queued row asks
// the scan device source once and gets its thumbnail.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "ListTestSupport.h"
#include "browser/cache/CRowThumbnails.h"
#include "browser/cache/ListCompanions.h"
#include "browser/lists/CFileListCtrl.h"
#include "browser/model/CFileListData.h"
#include "engine/writer/IFileRecoverCallback.h"

using namespace FileSelCtrl;
using listtest::Folder;
using listtest::MakeFile;
using listtest::RecordPtr;
using listtest::WaitFor;

namespace {

// Companions live as long as the process: so does the store they serve here.
CFileListData& TestStore() {
    static CFileListData store;
    return store;
}

TEST(ListWiring, ShowingANodeFillsTheViewAndSelectsTheFirstRow) {
    CFileListData& store = TestStore();
    listtest::RecordingOwner owner;
    CFileListCtrl view;
    view.Model().SetStore(&store);
    view.SetOwner(&owner);
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.Attach();
    RecordPtr a = MakeFile("one.txt"), b = MakeFile("two.txt");
    NodeRef node = NodeRef::Adopt(new Folder("node", {a.get(), b.get()}));
    ShowNodeInBackground(store, node.get());
    ASSERT_TRUE(WaitFor([&] { return view.SelectedIndex() == 0; }));
    EXPECT_EQ(view.Model().rowCount(), 2);
    EXPECT_TRUE(owner.hasRows);
    EXPECT_EQ(owner.header, 1);
    ASSERT_FALSE(owner.shown.empty());
    EXPECT_EQ(owner.shown.back()->name, "one.txt");
    CompanionsOf(store).filler.Cancel();
    CompanionsOf(store).filler.WaitIdle();
    view.Detach();
    store.ClearRows();
}

TEST(ListWiring, AQueuedRowTakesTheScanDeviceOnceAndGetsItsThumbnail) {
    CFileListData& store = TestStore();
    int asked = 0;
    SetScanDeviceSource([&] {
        ++asked;
        return std::make_shared<listtest::ZeroDevice>();
    });
    CFileListDataCache& thumbnails = CompanionsOf(store).thumbnails;
    thumbnails.SetDevice(nullptr);
    thumbnails.SetRecoverer([](IFileRecoverCallback&, IStorageDevice&, CFileNode*, const std::string& path) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        return picture.save(QString::fromStdString(path), "PNG");
    });
    RecordPtr p1 = MakeFile("p1.png"), p2 = MakeFile("p2.png");
    store.AddFileRow(p1.get());
    store.AddFileRow(p2.get());
    FileList_Item* r1 = store.GetRow(0).get();
    FileList_Item* r2 = store.GetRow(1).get();
    QueueThumbnail(store, r1);
    QueueThumbnail(store, r2);
    EXPECT_EQ(asked, 1);
    thumbnails.Suspend(false);
    thumbnails.Resume();
    ASSERT_TRUE(WaitFor([&] { return CRowThumbnails::Instance().Find(r2) != nullptr; }));
    EXPECT_EQ(CRowThumbnails::Instance().Find(r1)->size(), QSize(40, 30));  // small pictures keep their size
    thumbnails.Suspend(true);
    thumbnails.SetRecoverer({});
    thumbnails.SetDevice(nullptr);
    SetScanDeviceSource({});
    CRowThumbnails::Instance().Clear();
    store.ClearRows();
}

}  // namespace
