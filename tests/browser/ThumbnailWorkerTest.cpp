// The thumbnail worker: pictures recovered by a stand-in writer become the
// rows' thumbnails at the icon view's size; the size limit; the queue lock is
// free while a file is recovered; a hold keeps the row for a later try; a
// clear never waits for a read the disk holds, and what that read makes is
// never shown; the found nodes' release waits for it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <vector>

#include "ListTestSupport.h"
#include "browser/cache/CFileListData.h"
#include "browser/cache/CFileListDataCache.h"
#include "browser/cache/CRowThumbnails.h"
#include "browser/cache/ThumbnailImage.h"
#include "engine/FoundNodeLease.h"
#include "engine/writer/IFileRecoverCallback.h"
#include "platform/ui/UiThread.h"

using namespace FileSelCtrl;
using listtest::MakeFile;
using listtest::RecordPtr;
using listtest::WaitFor;

namespace {

TEST(ThumbnailSize, FitsTheBoxAndNeverEnlarges) {
    struct Case {
        QSize picture, expected;
    };
    const Case cases[] = {
        {{1300, 520}, {130, 52}}, {{520, 1040}, {52, 104}}, {{100, 80}, {100, 80}},  {{130, 104}, {130, 104}},
        {{260, 208}, {130, 104}}, {{2600, 10}, {130, 1}},   {{0, 50}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FitThumbnail(c.picture), c.expected) << c.picture.width() << "x" << c.picture.height();
}

// A JPEG of a 200 x 100 picture, red on the left and blue on the right, with
// an Exif block whose only entry is the orientation (1 upright, 3 upside
// down, 6 and 8 lying on a side), as a camera writes it.
QByteArray JpegWithOrientation(std::uint16_t orientation) {
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) picture.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    // Exif header, little-endian TIFF header, one IFD entry (SHORT 0x0112).
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    exif.append(static_cast<char>(orientation & 0xFF)).append(static_cast<char>(orientation >> 8));
    exif.append(QByteArray(6, '\0'));  // value padding and no next IFD
    const int length = exif.size() + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF)).append(exif);
    return jpeg.insert(2, segment);  // right after the start-of-image marker
}

TEST(ThumbnailImage, PhotosStandAsTheirExifOrientationSays) {
    struct Case {
        std::uint16_t orientation;
        QSize thumbnail;
        bool redOnTop;   // for pictures standing upright after the turn
        bool redOnLeft;  // for pictures lying as stored
    };
    const Case cases[] = {
        {1, {130, 65}, false, true},
        {3, {130, 65}, false, false},
        {6, {52, 104}, true, false},
        {8, {52, 104}, false, false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string path = (dir.path() + "/photo.jpg").toStdString();
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(JpegWithOrientation(c.orientation));
        file.close();
        const QImage thumbnail = DecodeThumbnail(path);
        const QImage whole = ReadUprightPicture(path);
        ASSERT_FALSE(thumbnail.isNull());
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(thumbnail.size(), c.thumbnail);
        EXPECT_EQ(whole.size(), c.thumbnail.width() > c.thumbnail.height() ? QSize(200, 100) : QSize(100, 200));
        for (const QImage* image : {&thumbnail, &whole}) {
            const bool upright = image->height() > image->width();
            // The colour of the first quarter along the long side.
            const QColor first = upright ? image->pixelColor(image->width() / 2, image->height() / 4)
                                         : image->pixelColor(image->width() / 4, image->height() / 2);
            const bool red = first.red() > 200 && first.blue() < 60;
            EXPECT_EQ(red, upright ? c.redOnTop : c.redOnLeft) << image->width() << "x" << image->height();
        }
    }
}

class ThumbnailWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CRowThumbnails::Instance().Clear();
        cache.SetDevice(std::make_shared<listtest::ZeroDevice>());
        // The stand-in writer: a PNG of the chosen size, unless cancelled.
        cache.SetRecoverer([this](IFileRecoverCallback& cb, IStorageDevice&, CFileNode*, const std::string& path) {
            ++recoveries;
            if (beforeWrite) beforeWrite(cb);
            if (cb.CheckCancel() != 0) return false;
            QImage picture(pictureSize, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            return picture.save(QString::fromStdString(path), "PNG");
        });
    }
    void TearDown() override {
        store.AttachList(nullptr);
        CRowThumbnails::Instance().Clear();
    }
    FileList_Item* AddRow(CFileNode* record) {
        const int end = store.AddFileRow(record);
        return store.GetRow(end - 1).get();
    }
    void Start() {
        cache.Suspend(false);
        cache.Resume();
    }

    CFileListData store;
    CFileListDataCache cache{&store};
    std::atomic<int> recoveries{0};
    QSize pictureSize{1300, 520};
    std::function<void(IFileRecoverCallback&)> beforeWrite;
};

TEST_F(ThumbnailWorkerTest, RecoveredPictureBecomesTheRowsThumbnailAndTheViewIsTold) {
    listtest::RecordingListWindow window(true);
    store.AttachList(&window);
    RecordPtr photo = MakeFile("holiday.png", 4000);
    FileList_Item* row = AddRow(photo.get());
    row->lastDrawnIndex = 7;
    cache.AddItem(row);
    Start();
    ASSERT_TRUE(WaitFor([&] { return CRowThumbnails::Instance().Find(row) != nullptr; }));
    EXPECT_EQ(CRowThumbnails::Instance().Find(row)->size(), QSize(130, 52));
    ASSERT_TRUE(WaitFor([&] { return !window.WParamsOf(kMsgListIconReady).empty(); }));
    EXPECT_EQ(window.WParamsOf(kMsgListIconReady), std::vector<int>{7});
    // The row leaves the queue after the view is told.
    EXPECT_TRUE(WaitFor([&] { return cache.QueuedCount() == 0; }));
}

TEST_F(ThumbnailWorkerTest, FilesAtTheSizeLimitAndNonPicturesAreNotRecovered) {
    RecordPtr atLimit = MakeFile("big.png", 52428800);
    RecordPtr below = MakeFile("almost.png", 52428799);
    RecordPtr text = MakeFile("notes.txt", 10);
    for (CFileNode* record : {atLimit.get(), below.get(), text.get()}) cache.AddItem(AddRow(record));
    Start();
    ASSERT_TRUE(WaitFor([&] { return cache.RowsAttempted() == 3; }));
    EXPECT_EQ(recoveries.load(), 1);
    FileList_Item* bigRow = store.GetRow(0).get();
    FileList_Item* smallRow = store.GetRow(1).get();
    ASSERT_TRUE(WaitFor([&] { return CRowThumbnails::Instance().Find(smallRow) != nullptr; }));
    EXPECT_EQ(CRowThumbnails::Instance().Find(bigRow), nullptr);
}

TEST_F(ThumbnailWorkerTest, RowsCanBeQueuedWhileAFileIsBeingRecovered) {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    beforeWrite = [&](IFileRecoverCallback&) {
        std::unique_lock lock(m);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    RecordPtr first = MakeFile("a.png"), second = MakeFile("b.png");
    cache.AddItem(AddRow(first.get()));
    FileList_Item* secondRow = AddRow(second.get());
    Start();
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return inside; }));
    }
    // The scan and fill threads queue rows meanwhile: they must not wait for the disk.
    auto queued = std::async(std::launch::async, [&] {
        cache.AddItem(secondRow);
        return cache.QueuedCount();
    });
    const bool finished = queued.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    {
        std::lock_guard lock(m);
        release = true;
        beforeWrite = nullptr;
    }
    cv.notify_all();
    ASSERT_TRUE(finished) << "AddItem waited for the recovery";
    EXPECT_EQ(queued.get(), 2);
    ASSERT_TRUE(WaitFor([&] { return cache.RowsAttempted() == 2; }));
    EXPECT_EQ(recoveries.load(), 2);
}

TEST_F(ThumbnailWorkerTest, AHeldRowStaysQueuedAndIsTriedAgainAfterThePreview) {
    std::atomic<bool> holdNow{true};
    beforeWrite = [&](IFileRecoverCallback&) {
        if (holdNow.exchange(false)) cache.HoldForPreview(true);  // a preview starts mid-recovery
    };
    RecordPtr photo = MakeFile("kept.png");
    FileList_Item* row = AddRow(photo.get());
    cache.AddItem(row);
    Start();
    ASSERT_TRUE(WaitFor([&] { return cache.RowsAttempted() == 1; }));
    EXPECT_EQ(cache.QueuedCount(), 1);
    EXPECT_EQ(CRowThumbnails::Instance().Find(row), nullptr);
    cache.HoldForPreview(false);
    cache.Resume();
    ASSERT_TRUE(WaitFor([&] { return CRowThumbnails::Instance().Find(row) != nullptr; }));
    EXPECT_EQ(recoveries.load(), 2);
    EXPECT_EQ(cache.QueuedCount(), 0);
}

TEST_F(ThumbnailWorkerTest, NothingIsQueuedWithoutDeviceAndClearDropsTheQueue) {
    RecordPtr photo = MakeFile("x.png");
    FileList_Item* row = AddRow(photo.get());
    CFileListDataCache bare(&store);
    bare.AddItem(row);
    EXPECT_EQ(bare.QueuedCount(), 0);
    const int before = row->GetRefCount();
    cache.AddItem(row);
    cache.AddItem(row);
    EXPECT_EQ(cache.QueuedCount(), 2);
    EXPECT_EQ(row->GetRefCount(), before + 2);
    cache.Clear();
    EXPECT_EQ(cache.QueuedCount(), 0);
    EXPECT_EQ(row->GetRefCount(), before);
}

// A disk whose reads the kernel holds: every read waits until the test lets
// it go, and says when one is waiting.
class HeldDevice : public listtest::ZeroDevice {
public:
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        --waiting_;
        return ZeroDevice::ReadSectors(buffer, first, count);
    }
    // Bounded only against a hang.
    bool WaitForRead() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waiting_ > 0; });
    }
    bool Holding() {
        std::lock_guard lock(mutex_);
        return waiting_ > 0 && !released_;
    }
    // Lets every read go (also the test's guard against a hang).
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    // Calls `call` once a read is held: true when it returned with the read
    // still held. Should it not return, the reads are let go after a bound
    // (against a hang).
    bool ReturnsWhileHeld(const std::function<void()>& call) {
        if (!WaitForRead()) return false;
        std::promise<void> returned;
        guard_ = std::thread([this, done = returned.get_future()] {
            if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) Release();
        });
        call();
        returned.set_value();
        return Holding();
    }
    ~HeldDevice() override {
        Release();
        if (guard_.joinable()) guard_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool released_ = false;
    std::thread guard_;
};

// A writer that reads the file's first sector (held by the disk) and then
// writes the picture whatever was asked meanwhile, as a copy whose last read
// came back after a cancel does.
CFileListDataCache::Recoverer ReadingWriter(std::atomic<bool>& readEnded) {
    return [&readEnded](IFileRecoverCallback&, IStorageDevice& device, CFileNode*, const std::string& path) {
        std::vector<char> sector(512);
        device.ReadSectors(sector.data(), 0, 1);
        readEnded = true;
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        return picture.save(QString::fromStdString(path), "PNG");
    };
}

// Handles everything posted to the user-interface thread so far.
void HandlePostedWork() {
    std::atomic<bool> reached{false};
    ASSERT_TRUE(platform::ui::PostToUiThread([&] { reached = true; }));
    ASSERT_TRUE(WaitFor([&] { return reached.load(); }));
}

TEST_F(ThumbnailWorkerTest, ClearOnTheWindowsThreadDoesNotWaitForAHeldReadAndItsResultIsDropped) {
    listtest::RecordingListWindow window(true);
    store.AttachList(&window);
    auto device = std::make_shared<HeldDevice>();
    cache.SetDevice(device);
    std::atomic<bool> readEnded{false};
    cache.SetRecoverer(ReadingWriter(readEnded));
    RecordPtr photo = MakeFile("held.png");
    FileList_Item* row = AddRow(photo.get());
    row->lastDrawnIndex = 3;
    const RowRef kept = RowRef::Share(row);  // the address stays the row's
    cache.AddItem(row);
    Start();
    EXPECT_TRUE(device->ReturnsWhileHeld([&] { cache.Clear(); })) << "Clear waited for the disk to let the read go";
    EXPECT_EQ(cache.QueuedCount(), 0);
    // The list lets go of its rows too; the worker holds its own reference.
    store.ClearRows();
    // A thread that deletes the records itself waits for the read first.
    auto letGo = std::async(std::launch::async, [&] {
        cache.WaitRowLetGo();
        return readEnded.load();
    });
    device->Release();
    EXPECT_TRUE(letGo.get()) << "WaitRowLetGo returned while the row was still read";
    ASSERT_TRUE(WaitFor([&] { return cache.RowsAttempted() == 1; }));
    HandlePostedWork();
    EXPECT_EQ(CRowThumbnails::Instance().Find(kept.get()), nullptr) << "a cleared row's thumbnail was shown";
    EXPECT_TRUE(window.WParamsOf(kMsgListIconReady).empty());
    // The worker goes on with rows queued after the clear.
    RecordPtr next = MakeFile("next.png");
    FileList_Item* nextRow = AddRow(next.get());
    cache.AddItem(nextRow);
    cache.Resume();
    EXPECT_TRUE(WaitFor([&] { return CRowThumbnails::Instance().Find(nextRow) != nullptr; }));
}

TEST_F(ThumbnailWorkerTest, AThumbnailOnItsWayWhenTheListIsClearedIsNotShown) {
    listtest::RecordingListWindow window(true);
    store.AttachList(&window);
    RecordPtr photo = MakeFile("late.png");
    FileList_Item* row = AddRow(photo.get());
    row->lastDrawnIndex = 5;
    const RowRef kept = RowRef::Share(row);
    cache.AddItem(row);
    Start();
    // Made and handed to this thread, not handled yet: no event is handled
    // while waiting (bounded only against a hang).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cache.RowsAttempted() < 1 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    ASSERT_EQ(cache.RowsAttempted(), 1);
    cache.Clear();
    HandlePostedWork();
    EXPECT_EQ(CRowThumbnails::Instance().Find(kept.get()), nullptr);
    EXPECT_TRUE(window.WParamsOf(kMsgListIconReady).empty());
}

TEST_F(ThumbnailWorkerTest, TheResultsReleaseWaitsForTheReadOfAQueuedRecord) {
    auto device = std::make_shared<HeldDevice>();
    cache.SetDevice(device);
    std::atomic<bool> readEnded{false};
    cache.SetRecoverer(ReadingWriter(readEnded));
    RecordPtr photo = MakeFile("leased.png");
    cache.AddItem(AddRow(photo.get()));
    Start();
    EXPECT_TRUE(device->ReturnsWhileHeld([&] { cache.Clear(); }));
    // The results' release, after the list was cleared: the found nodes go
    // once it returns, so the read of one must have ended by then.
    std::atomic<bool> retiring{false};
    auto retired = std::async(std::launch::async, [&] {
        retiring = true;
        FoundNodeLease::Retire();
        return readEnded.load();
    });
    while (!retiring.load()) std::this_thread::yield();
    device->Release();
    EXPECT_TRUE(retired.get()) << "the found nodes could go while a thumbnail read one";
}

TEST_F(ThumbnailWorkerTest, ARowOfReleasedResultsIsNotRead) {
    RecordPtr photo = MakeFile("gone.png");
    FileList_Item* row = AddRow(photo.get());
    cache.AddItem(row);
    FoundNodeLease::Retire();  // its record went with the results
    Start();
    ASSERT_TRUE(WaitFor([&] { return cache.RowsAttempted() == 1; }));
    EXPECT_EQ(recoveries.load(), 0);
    EXPECT_EQ(cache.QueuedCount(), 0);
}

// What a row's properties saw: reads by a thread other than the one that
// made them wait here until the test lets them go. It outlives the
// properties, so a read after they went is counted, not only reported by
// the address checker.
struct ReadWatch {
    const std::thread::id maker = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool reading = false;  // another thread waits inside a read
    bool letGo = false;
    bool gone = false;  // the record was deleted
    int readsOfDeleted = 0;

    void Seen() {
        if (std::this_thread::get_id() == maker) return;
        std::unique_lock lock(mutex);
        reading = true;
        changed.notify_all();
        changed.wait(lock, [&] { return letGo; });
        if (gone) ++readsOfDeleted;  // the read goes on in a deleted record
    }
    void Go() {
        {
            std::lock_guard lock(mutex);
            letGo = true;
        }
        changed.notify_all();
    }
};

class WatchedProperties : public listtest::FileProperties {
public:
    WatchedProperties(std::string name, ReadWatch& watch) : FileProperties(std::move(name), 1000), watch_(&watch) {}
    const char* GetName() const override {
        watch_->Seen();
        return FileProperties::GetName();
    }
    std::int64_t GetFileSize() const override {
        watch_->Seen();
        return FileProperties::GetFileSize();
    }

private:
    ReadWatch* watch_;
};

// The results released while a thumbnail is made: the worker has the row in
// hand (reading its record or copying its file) when the thumbnails are
// suspended, the list lets go of its rows and the holder of the records
// deletes them. The worker reads nothing of the record after that, and what
// the row makes is dropped.
TEST_F(ThumbnailWorkerTest, ARecordDeletedWhileItsThumbnailIsMadeIsNeverReadAgain) {
    listtest::RecordingListWindow window(true);
    store.AttachList(&window);
    ReadWatch watch;
    bool copying = false;
    beforeWrite = [&](IFileRecoverCallback&) {
        std::unique_lock lock(watch.mutex);
        copying = true;
        watch.changed.notify_all();
        watch.changed.wait(lock, [&] { return watch.letGo; });
    };
    RecordPtr photo(CFileNode::Create().release());
    photo->SetProperties(platform::MakeRef<WatchedProperties>("released.png", watch));
    FileList_Item* row = AddRow(photo.get());
    row->lastDrawnIndex = 2;
    const RowRef kept = RowRef::Share(row);
    cache.AddItem(row);
    Start();
    {
        // Bounded only against a hang.
        std::unique_lock lock(watch.mutex);
        ASSERT_TRUE(watch.changed.wait_for(lock, std::chrono::seconds(30), [&] { return watch.reading || copying; }));
    }
    cache.Suspend(true);
    store.ClearRows();
    photo.reset();
    {
        std::lock_guard lock(watch.mutex);
        watch.gone = true;
    }
    watch.Go();
    ASSERT_TRUE(WaitFor([&] { return cache.RowsAttempted() == 1; }, 30000));
    HandlePostedWork();
    std::lock_guard lock(watch.mutex);
    EXPECT_EQ(watch.readsOfDeleted, 0) << "the worker read a deleted record";
    EXPECT_EQ(CRowThumbnails::Instance().Find(kept.get()), nullptr);
    EXPECT_TRUE(window.WParamsOf(kMsgListIconReady).empty());
}

TEST_F(ThumbnailWorkerTest, ASuspendedWorkerMakesNothing) {
    RecordPtr photo = MakeFile("s.png");
    cache.AddItem(AddRow(photo.get()));
    cache.Resume();  // still suspended since construction
    QThread::msleep(100);
    EXPECT_EQ(recoveries.load(), 0);
    EXPECT_EQ(cache.QueuedCount(), 1);
}

}  // namespace
