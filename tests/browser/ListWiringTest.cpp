// A store, its companions and a report list together: showing a node fills
// the view in the background and selects the first row; a queued row asks
// the scan device source once and gets its thumbnail.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "ListTestSupport.h"
#include "app/scan/RecoveryGraph.h"
#include "browser/cache/CFileListData.h"
#include "browser/cache/CListDataSink.h"
#include "browser/cache/CRowThumbnails.h"
#include "browser/cache/ListCompanions.h"
#include "browser/lists/CFileListCtrl.h"
#include "engine/writer/IFileRecoverCallback.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "storage/collection/PartitionEntry.h"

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

// A quick scan stopped early leaves its rows in the browser. Going home
// clears the driver's targets and the disk list lets go of its rows; a folder
// clicked afterwards queues pictures whose copy begins by asking the
// partition device for its sector size, which asks the disk it borrows.
TEST(ListWiring, ThumbnailsAfterTheTargetsWentNeverReachAFreedDisk) {
    CFileListData& store = TestStore();
    ScanDriverOptions options;
    options.filterFile = QV_SOURCE_DIR "/FileFilter.xml";
    RecoveryGraph graph(std::move(options));
    std::weak_ptr<CDiskDevice> diskOfTheScan;
    {
        // The row as the enumeration makes it: the partition borrows the disk
        // that the row's extent keeps.
        PartitionEntry entry;
        auto disk = std::make_shared<CDiskDevice>(30);
        entry.extents.push_back(PartitionExtent{2048, 4096, disk});
        entry.device = std::make_shared<CBasicPartitionDevice>(disk.get(), 2048, 4096);
        graph.AddScanPartition(&entry, 0);
        diskOfTheScan = disk;
    }
    SetScanDeviceSource([&graph] { return graph.GetScanDevice(); });
    CFileListDataCache& thumbnails = CompanionsOf(store).thumbnails;
    // Whatever the outcome, later tests meet no source pointing at this
    // driver and no queued row of this test's records.
    struct Restore {
        CFileListDataCache& thumbnails;
        CFileListData& store;
        ~Restore() {
            thumbnails.Suspend(true);
            thumbnails.Clear();
            SetScanDeviceSource({});
            store.ClearRows();
        }
    };
    thumbnails.SetDevice(nullptr);
    thumbnails.SetRecoverer({});  // the writer itself

    RecordPtr first = MakeFile("first.png"), second = MakeFile("second.png");
    const Restore restore{thumbnails, store};
    store.AddFileRow(first.get());
    QueueThumbnail(store, store.GetRow(0).get());
    ASSERT_TRUE(thumbnails.HasDevice());
    graph.AddScanPartition(nullptr, -1);  // home: the choices are cleared
    EXPECT_FALSE(diskOfTheScan.expired()) << "the worker's partition device reads through a freed disk";

    store.AddFileRow(second.get());
    QueueThumbnail(store, store.GetRow(1).get());
    const int before = thumbnails.RowsAttempted();
    thumbnails.Suspend(false);
    thumbnails.Resume();
    // Adding a picture row queues it too: every queued row is worked off.
    ASSERT_TRUE(WaitFor([&] { return thumbnails.QueuedCount() == 0; }));
    EXPECT_GE(thumbnails.RowsAttempted() - before, 2);

    // Clearing the results forgets the device: the next scan's first picture
    // asks for that scan's own device, and the old disk goes.
    CListDataSink().Reset();
    EXPECT_FALSE(thumbnails.HasDevice());
    EXPECT_TRUE(diskOfTheScan.expired());
}

}  // namespace
