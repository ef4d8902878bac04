// The thumbnail cache of one list store: a long-lived worker takes the queued
// picture rows one at a time, recovers each picture that is small enough into
// a temporary file, decodes it to the icon view's thumbnail size and hands
// the result to the user-interface thread, which gives it to the row and tells
// the view. The queue lock is never held while a file is recovered or decoded,
// so rows added from the scan or fill threads never wait for a slow disk, and
// a clear never waits for the row in hand: what the worker needs of the
// row's file record (its name and size) is taken when the row is queued, the
// copy, which reads the record's place on the disk, runs under a lease on the
// found nodes (the results' release waits for it), and what it makes of a
// cleared row is dropped.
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
#include "engine/FoundNodeLease.h"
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

    // Queues a row (one reference taken) with its file's name and size, read
    // here while the caller holds the record; ignored for null and while no
    // device is known. Does not wake the worker.
    void AddItem(FileList_Item* row);
    // Stops the current row at its next check and keeps the worker asleep.
    void Pause();
    // Lets the worker go on (wakes it unless suspended).
    void Resume();
    // Drops every queued row and gives up the current one without waiting
    // for it (its read may be held by a silent disk): its thumbnail, should
    // one come, is never shown. Safe on the window's thread.
    void Clear();
    // Returns once the worker has let go of the row in hand, for a thread
    // that deletes found files itself right after a clear (the results'
    // release waits for the lease instead). Never on the window's thread.
    void WaitRowLetGo();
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

    // What the worker knows of a row's file without reading its record,
    // which may go while the row is in hand.
    struct RowFile {
        bool known = false;  // the row has a record with properties
        std::string name;
        std::int64_t size = 0;
    };
    // A queued row, its file and the found nodes its record belongs to.
    struct Queued {
        RowRef row;
        RowFile file;
        FoundNodeLease::Generation results = 0;
    };

    // The work for one row, no lock held; the record itself is only handed
    // to the writer.
    void ProcessRow(FileList_Item* row, const RowFile& file, std::uint64_t clears);
    void Deliver(FileList_Item* row, QImage image, std::uint64_t clears);
    // The flag the row in hand looks at: a pause, a suspend, a preview's
    // hold, or a clear since the row was taken.
    void SetCancel(bool cancel);
    void SetInHandCleared(bool cleared);

    // What a thumbnail on its way to the user-interface thread looks at
    // there: dropped once the cache is gone or cleared since it was made.
    struct DeliveryState {
        std::atomic<bool> alive{true};
        std::atomic<std::uint64_t> clears{0};  // changed under queueLock_
    };

    // Held by the worker while it works on a row, by WaitRowLetGo.
    std::mutex rowInHand_;
    mutable std::mutex queueLock_;
    std::deque<Queued> queue_;
    std::string tempName_;
    mutable std::mutex settingsLock_;  // device and the writer
    std::shared_ptr<IStorageDevice> device_;
    Recoverer recoverer_;
    std::atomic<CFileListData*> owner_;
    std::atomic<bool> running_{true};
    std::atomic<bool> suspended_{true};
    std::atomic<bool> cancel_{false};
    // Taken after queueLock_ when both are; rowCancel_ is cancel_ or a clear
    // of the row in hand.
    std::mutex flagsLock_;
    bool inHandCleared_ = false;
    std::atomic<bool> rowCancel_{false};
    std::atomic<bool> hold_{false};
    std::atomic<int> attempted_{0};
    platform::Event wakeUp_{true, false};
    std::shared_ptr<DeliveryState> delivery_ = std::make_shared<DeliveryState>();
    std::thread worker_;
};

}  // namespace FileSelCtrl
