#include "browser/cache/CFileListDataCache.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <exception>

#include "browser/cache/CFileSelDefRecoveryCB.h"
#include "browser/cache/CRowThumbnails.h"
#include "browser/cache/CTempPathNameSingle.h"
#include "browser/cache/EmbeddedJpeg.h"
#include "browser/cache/ListCompanions.h"
#include "browser/cache/ThumbnailImage.h"
#include "browser/model/IFileListWindow.h"
#include "browser/model/RecordHelpers.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/writer/CRecoverFileTask.h"
#include "engine/writer/FileClusterLocator.h"
#include "platform/ui/UiThread.h"

namespace FileSelCtrl {

CFileListDataCache::CFileListDataCache(CFileListData* owner)
    : tempName_(CTempPathNameSingle::GetInstance().MakeTempFileName()), owner_(owner) {
    worker_ = std::thread([this] { CacheThread(); });
}

CFileListDataCache::~CFileListDataCache() {
    delivery_->alive.store(false);
    Clear();
    running_.store(false);
    wakeUp_.Set();
    if (worker_.joinable()) worker_.join();
    CTempPathNameSingle::GetInstance().DeleteTempFile(tempName_);
}

void CFileListDataCache::SetDevice(std::shared_ptr<IStorageDevice> device) {
    std::lock_guard lock(settingsLock_);
    device_ = std::move(device);
}

bool CFileListDataCache::HasDevice() const {
    std::lock_guard lock(settingsLock_);
    return device_ != nullptr;
}

void CFileListDataCache::AddItem(FileList_Item* row) {
    if (row == nullptr || !HasDevice()) return;
    Queued queued{RowRef::Share(row), {}, FoundNodeLease::Current()};
    // Read now, while the caller holds the record: by the time the worker
    // takes the row its record may be gone (results released, rows cleared).
    const IFileProperties* props = row->record ? row->record->GetProperties() : nullptr;
    if (props != nullptr) {
        const char* name = props->GetName();
        queued.file = {true, name ? name : "", props->GetFileSize()};
    }
    std::lock_guard lock(queueLock_);
    queue_.push_back(std::move(queued));
}

void CFileListDataCache::SetCancel(bool cancel) {
    std::lock_guard lock(flagsLock_);
    cancel_.store(cancel);
    rowCancel_.store(cancel || inHandCleared_);
}

void CFileListDataCache::SetInHandCleared(bool cleared) {
    std::lock_guard lock(flagsLock_);
    inHandCleared_ = cleared;
    rowCancel_.store(cleared || cancel_.load());
}

void CFileListDataCache::Pause() {
    SetCancel(true);
    wakeUp_.Reset();
}

void CFileListDataCache::Resume() {
    SetCancel(false);
    if (!suspended_.load()) wakeUp_.Set();
}

void CFileListDataCache::Clear() {
    std::deque<Queued> gone;
    {
        std::lock_guard lock(queueLock_);
        gone.swap(queue_);
        delivery_->clears.fetch_add(1);
        // The row in hand stays given up whatever is resumed: a row taken
        // from now on is a new one.
        SetInHandCleared(true);
        if (!gone.empty()) wakeUp_.Reset();
    }
    // The rows' references go here, without the lock.
}

void CFileListDataCache::WaitRowLetGo() { std::lock_guard waitForRow(rowInHand_); }

void CFileListDataCache::Suspend(bool suspend) {
    suspended_.store(suspend);
    SetCancel(suspend);
}

void CFileListDataCache::HoldForPreview(bool hold) {
    hold_.store(hold);
    SetCancel(hold);
}

int CFileListDataCache::QueuedCount() const {
    std::lock_guard lock(queueLock_);
    return static_cast<int>(queue_.size());
}

void CFileListDataCache::SetRecoverer(Recoverer recoverer) {
    std::lock_guard lock(settingsLock_);
    recoverer_ = std::move(recoverer);
}

bool CFileListDataCache::RecoverWithWriter(IFileRecoverCallback& callback, IStorageDevice& device, CFileNode* record,
                                           const std::string& path) {
    writer::ScanClusterLocator locator = LocatorOfTheScan();
    CRecoverFileTask task;
    task.SetClusterLocator(&locator);
    return task.Execute(&callback, &device, record, path, false) != 0;
}

bool CFileListDataCache::DefaultPictureTest(const char* name) {
    if (name == nullptr) return false;
    const std::string text(name);
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot + 1 == text.size()) return false;
    const QByteArray extension = QByteArray::fromStdString(LowerAscii(text.substr(dot + 1)));
    // Never destroyed: the worker may still ask while the process ends.
    static const QList<QByteArray>* const formats = new QList<QByteArray>(QImageReader::supportedImageFormats());
    return formats->contains(extension);
}

void CFileListDataCache::DeliverToRow(CFileListData* owner, FileList_Item* row, const QImage& thumbnail) {
    CRowThumbnails::Instance().Set(row, thumbnail);
    IFileListWindow* window = owner ? owner->GetListCtrl() : nullptr;
    if (window == nullptr) return;
    if (window->IsIconView()) {
        // A row the icon view never drew has no cell to repaint.
        if (row->lastDrawnIndex >= 0)
            platform::ui::PostMessage(window, kMsgListIconReady, static_cast<platform::ui::WParam>(row->lastDrawnIndex));
    } else {
        // The report list only compares the address with the preview pane's row.
        platform::ui::PostMessage(window, kMsgListRowReady, 0, reinterpret_cast<platform::ui::LParam>(row));
    }
}

void CFileListDataCache::CacheThread() {
    while (running_.load()) {
        wakeUp_.Wait(kIdleWaitMs);
        if (!running_.load()) break;
        // Reset before looking at the flags and the queue: a Resume from now
        // on sets it again and is never lost.
        wakeUp_.Reset();
        if (suspended_.load() || cancel_.load()) continue;
        RunBatch();
    }
}

void CFileListDataCache::RunBatch() {
    while (running_.load() && !cancel_.load()) {
        std::unique_lock inHand(rowInHand_);
        Queued taken;
        std::uint64_t clears = 0;
        {
            std::lock_guard lock(queueLock_);
            if (queue_.empty()) return;
            taken = queue_.front();
            clears = delivery_->clears.load();
            SetInHandCleared(false);
        }
        const RowRef& row = taken.row;
        if (cancel_.load()) return;
        {
            // Results released meanwhile took the record with them; else
            // their release waits for this read, which may be long.
            const FoundNodeLease::Hold lease = FoundNodeLease::Take(taken.results);
            if (lease) ProcessRow(row.get(), taken.file, clears);
        }
        inHand.unlock();
        attempted_.fetch_add(1);
        std::lock_guard lock(queueLock_);
        // A Clear meanwhile emptied the queue (and released the row); a hold
        // keeps the row first for the next try.
        if (hold_.load() || delivery_->clears.load() != clears || queue_.empty() || queue_.front().row.get() != row.get())
            continue;
        queue_.pop_front();
    }
}

void CFileListDataCache::ProcessRow(FileList_Item* row, const RowFile& file, std::uint64_t clears) {
    if (!file.known) return;
    std::shared_ptr<IStorageDevice> device;
    Recoverer recoverer;
    {
        std::lock_guard lock(settingsLock_);
        device = device_;
        recoverer = recoverer_ ? recoverer_ : Recoverer(&RecoverWithWriter);
    }
    if (!device || !DefaultPictureTest(file.name.c_str())) return;
    if (file.size < 0 || file.size >= kThumbnailSizeLimit || tempName_.empty()) return;
    // A row given up before its copy began (a suspend, a clear, a preview's
    // hold) is not copied: its record may be going.
    if (rowCancel_.load()) return;

    CFileSelDefRecoveryCB callback(false, &rowCancel_);
    bool written = false;
    try {
        written = recoverer(callback, *device, row->record, tempName_);
    } catch (const std::exception&) {
        written = false;  // a broken file costs its thumbnail, not the worker
    }
    QImage thumbnail;
    if (written && !rowCancel_.load()) {
        ReduceLargeJpeg(tempName_, file.name.c_str(), file.size);
        thumbnail = DecodeThumbnail(tempName_, &rowCancel_);
    }
    // The name is used for every row: free it whatever happened.
    CTempPathNameSingle::GetInstance().DeleteTempFile(tempName_);
    if (!thumbnail.isNull() && !rowCancel_.load()) Deliver(row, std::move(thumbnail), clears);
}

void CFileListDataCache::Deliver(FileList_Item* row, QImage image, std::uint64_t clears) {
    // The row travels with a reference, the picture as a QImage; the pixmap
    // is made on the user-interface thread. Nothing goes once the
    // application's end has begun.
    RowRef held = RowRef::Share(row);
    platform::ui::PostToUiThread(
        [delivery = delivery_, clears, owner = owner_.load(), held, image = std::move(image)] {
            // A clear since the row was taken: the row is no longer listed.
            if (!delivery->alive.load() || delivery->clears.load() != clears) return;
            DeliverToRow(owner, held.get(), image);
        });
}

}  // namespace FileSelCtrl
