// The row filler of one list store: when a tree node is selected, a short
// thread lists the node's subfolders and files into the store, sizes the view
// and has it select its first row. A newer selection cancels an older fill,
// which stops before its next row; fills run one after the other.
#pragma once

#include <atomic>
#include <mutex>

#include "browser/model/CBindingNode.h"
#include "browser/model/ModelLock.h"
#include "browser/model/XUnknown.h"

class CFileNode;

namespace FileSelCtrl {

class CFileListData;
class CFileListDataCache;

class CFileListDataUICache {
public:
    // One fill: the node it lists and whether it was cancelled.
    class UICache_Item : public XUnknown {
    public:
        UICache_Item(CFileListDataUICache* cache, CBindingNode* node);
        void Cancel() { cancelled_.store(true, std::memory_order_release); }
        bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }
        const std::atomic<bool>& CancelFlag() const { return cancelled_; }
        CBindingNode* Node() const { return node_.get(); }
        CFileListDataUICache* Cache() const { return cache_; }

    private:
        ~UICache_Item() override;
        std::atomic<bool> cancelled_{false};
        CFileListDataUICache* cache_;
        NodeRef node_;
    };

    // `modelLock` is the lock a fill holds while it copies a node's content:
    // the node manager's, so files found meanwhile are listed after the fill,
    // not twice; it must outlive the filler. Null: the filler's own lock
    // (fills still run one at a time).
    explicit CFileListDataUICache(ModelLock* modelLock = nullptr)
        : modelLock_(modelLock != nullptr ? *modelLock : ownLock_) {}
    // Cancels the current fill and waits until every fill thread has ended.
    virtual ~CFileListDataUICache();
    CFileListDataUICache(const CFileListDataUICache&) = delete;
    CFileListDataUICache& operator=(const CFileListDataUICache&) = delete;

    // The store filled and its thumbnail cache (which a fill clears, pauses
    // and resumes); either may be null.
    void SetOwner(CFileListData* owner) { owner_.store(owner); }
    void SetThumbnails(CFileListDataCache* thumbnails) { thumbnails_.store(thumbnails); }

    // Cancels the current fill and starts one for the node; ignored without
    // an owner or a node.
    void StartThread(CBindingNode* node);
    void Cancel();
    // Cancel, then drop the queued thumbnails.
    void CancelAndClear();
    // Handles window messages until no fill thread is left (a fill may be
    // waiting for the user-interface thread).
    void WaitIdle();
    // Fill jobs that exist (the current one included) and fill threads running.
    int LiveJobs() const { return liveJobs_.load(); }
    int RunningFills() const { return runningFills_.load(); }

    // Announces the count to the store's view (posted).
    void PostItemCount(int count);
    // Lists the accepted files directly below the record, until cancelled.
    void AddChildFiles(CFileNode* folder, const std::atomic<bool>& cancelled);

private:
    void CacheThread(UICache_Item* job);
    void EndOfFill(CFileListData& owner);

    std::mutex currentLock_;
    UICache_Item* current_ = nullptr;  // one reference
    std::atomic<CFileListData*> owner_{nullptr};
    std::atomic<CFileListDataCache*> thumbnails_{nullptr};
    ModelLock ownLock_;
    ModelLock& modelLock_;  // fixed for the filler's life
    std::atomic<int> liveJobs_{0};
    std::atomic<int> runningFills_{0};
};

}  // namespace FileSelCtrl
