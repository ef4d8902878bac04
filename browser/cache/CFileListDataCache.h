// The thumbnail cache of one list store: a long-lived worker takes the queued
// picture rows one at a time, recovers each picture that is small enough into
// a temporary file, decodes it to the icon view's thumbnail size and hands
// the result to the user-interface thread, which gives it to the row and tells
// the view. The queue lock is never held while a file is recovered or decoded,
// so rows added from the scan or fill threads never wait for a slow disk.
#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "browser/cache/CFileListData.h"
#include "platform/os/Event.h"

class CFileNode;
class IFileRecoverCallback;
class IStorageDevice;

namespace FileSelCtrl {

class CFileListDataCache {
public:
    // Files of this size or more get no thumbnail.
    static constexpr std::int64_t kThumbnailSizeLimit = 52428800;
    static constexpr int kIdleWaitMs = 5000;

    // Writes the record's content to the path; true when it was written.
    using Recoverer = std::function<bool(IFileRecoverCallback& callback, IStorageDevice& device, CFileNode* record,
                                         const std::string& path)>;

    // Starts the worker. It is created suspended: nothing is made before the
    // first Suspend(false).
    explicit CFileListDataCache(CFileListData* owner = nullptr);
    virtual ~CFileListDataCache();
    CFileListDataCache(const CFileListDataCache&) = delete;
    CFileListDataCache& operator=(const CFileListDataCache&) = delete;

    // The list store told when a thumbnail is ready (its view gets 2059/2060).
    void SetOwner(CFileListData* owner) { owner_.store(owner); }
    // The device files are recovered from; null forgets it.
    void SetDevice(std::shared_ptr<IStorageDevice> device);
    bool HasDevice() const;

    // Queues a row (one reference taken); ignored for null and while no
    // device is known. Does not wake the worker.
    void AddItem(FileList_Item* row);
    // Stops the current row at its next check and keeps the worker asleep.
    void Pause();
    // Lets the worker go on (wakes it unless suspended).
    void Resume();
    // Drops every queued row and gives up the current one; returns once the
    // worker has let go of it. The rows point at found files that the scan
    // driver frees right after a clear, and the recovery in hand reads them.
    void Clear();
    // True while the engine adds found files: no thumbnails are made.
    void Suspend(bool suspend);
    // True while a preview recovers a file: the current row is given up but
    // stays queued, and is tried again once the hold ends.
    void HoldForPreview(bool hold);

    int QueuedCount() const;
    // Rows the worker finished (with or without a thumbnail), for tests and benchmarks.
    int RowsAttempted() const { return attempted_.load(); }

    // Replaces the writer (tests).
    void SetRecoverer(Recoverer recoverer);

    // The writer's single-file recovery on the calling thread.
    static bool RecoverWithWriter(IFileRecoverCallback& callback, IStorageDevice& device, CFileNode* record,
                                  const std::string& path);
    // Whether a file name is a picture's: its extension is one the picture
    // decoder can read.
    static bool DefaultPictureTest(const char* name);
    // A finished thumbnail on the user-interface thread: the row's thumbnail
    // is stored and the store's view is told (2059 with the row's drawn index
    // to the icon view, 2060 with the row to the report list).
    static void DeliverToRow(CFileListData* owner, FileList_Item* row, const QImage& thumbnail);

private:
    void CacheThread();
    void RunBatch();
    // The work for one row, no lock held. True when the row was handled (it
    // leaves the queue unless a hold kept it).
    void ProcessRow(FileList_Item* row);
    void Deliver(FileList_Item* row, QImage image);

    // Held by the worker while it works on a row, by Clear to wait for it.
    std::mutex rowInHand_;
    mutable std::mutex queueLock_;
    std::deque<FileList_Item*> queue_;  // one reference each
    std::string tempName_;
    mutable std::mutex settingsLock_;  // device and the writer
    std::shared_ptr<IStorageDevice> device_;
    Recoverer recoverer_;
    std::atomic<CFileListData*> owner_;
    std::atomic<bool> running_{true};
    std::atomic<bool> suspended_{true};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> hold_{false};
    std::atomic<int> attempted_{0};
    platform::Event wakeUp_{true, false};
    // Cleared by the destructor; thumbnails still on their way to the
    // user-interface thread are dropped then.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::thread worker_;
};

}  // namespace FileSelCtrl
