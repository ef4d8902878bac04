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
#include "platform/ui/HandOff.h"

namespace FileSelCtrl {

CFileListDataCache::CFileListDataCache(CFileListData* owner)
    : tempName_(CTempPathNameSingle::GetInstance().MakeTempFileName()), owner_(owner) {
    worker_ = std::thread([this] { CacheThread(); });
}

CFileListDataCache::~CFileListDataCache() {
    alive_->store(false);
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
    row->AddRef();
    std::lock_guard lock(queueLock_);
    queue_.push_back(row);
}

void CFileListDataCache::Pause() {
    cancel_.store(true);
    wakeUp_.Reset();
}

void CFileListDataCache::Resume() {
    cancel_.store(false);
    if (!suspended_.load()) wakeUp_.Set();
}

void CFileListDataCache::Clear() {
    cancel_.store(true);
    std::deque<FileList_Item*> gone;
    {
        std::lock_guard lock(queueLock_);
        gone.swap(queue_);
        if (!gone.empty()) wakeUp_.Reset();
    }
    // The cancel flag stays up until the row in hand is given up.
    { std::lock_guard waitForRow(rowInHand_); }
    cancel_.store(false);
    for (FileList_Item* row : gone) row->Release();
}

void CFileListDataCache::Suspend(bool suspend) {
    suspended_.store(suspend);
    cancel_.store(suspend);
}

void CFileListDataCache::HoldForPreview(bool hold) {
    hold_.store(hold);
    cancel_.store(hold);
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
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(extension);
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
        RowRef row;
        {
            std::lock_guard lock(queueLock_);
            if (queue_.empty()) return;
            row = RowRef::Share(queue_.front());
        }
        // A clear that came before the row was taken has cancelled it already.
        if (cancel_.load()) return;
        ProcessRow(row.get());
        inHand.unlock();
        attempted_.fetch_add(1);
        std::lock_guard lock(queueLock_);
        // A Clear meanwhile emptied the queue (and released the row); a hold
        // keeps the row first for the next try.
        if (hold_.load() || queue_.empty() || queue_.front() != row.get()) continue;
        queue_.pop_front();
        row->Release();
    }
}

void CFileListDataCache::ProcessRow(FileList_Item* row) {
    CFileNode* record = row->record;
    IFileProperties* props = record ? record->GetProperties() : nullptr;
    if (props == nullptr) return;
    std::shared_ptr<IStorageDevice> device;
    Recoverer recoverer;
    {
        std::lock_guard lock(settingsLock_);
        device = device_;
        recoverer = recoverer_ ? recoverer_ : Recoverer(&RecoverWithWriter);
    }
    if (!device || !DefaultPictureTest(props->GetName())) return;
    const std::int64_t size = props->GetFileSize();
    if (size < 0 || size >= kThumbnailSizeLimit || tempName_.empty()) return;

    CFileSelDefRecoveryCB callback(false, &cancel_);
    bool written = false;
    try {
        written = recoverer(callback, *device, record, tempName_);
    } catch (const std::exception&) {
        written = false;  // a broken file costs its thumbnail, not the worker
    }
    QImage thumbnail;
    if (written && !cancel_.load()) {
        ReduceLargeJpeg(tempName_, props->GetName(), size);
        thumbnail = DecodeThumbnail(tempName_, &cancel_);
    }
    // The name is used for every row: free it whatever happened.
    CTempPathNameSingle::GetInstance().DeleteTempFile(tempName_);
    if (!thumbnail.isNull() && !cancel_.load()) Deliver(row, std::move(thumbnail));
}

void CFileListDataCache::Deliver(FileList_Item* row, QImage image) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    // The row travels with a reference, the picture as a QImage; the pixmap
    // is made on the user-interface thread.
    RowRef held = RowRef::Share(row);
    platform::ui::InvokeHandedOff(
        app,
        [alive = alive_, owner = owner_.load(), held, image = std::move(image)] {
            if (!alive->load()) return;
            DeliverToRow(owner, held.get(), image);
        },
        Qt::QueuedConnection);
}

}  // namespace FileSelCtrl
