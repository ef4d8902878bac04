#include "browser/cache/CFileListDataUICache.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "browser/cache/CFileListData.h"
#include "browser/cache/CFileListDataCache.h"
#include "browser/cache/CFileSelDefRecoveryCB.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/model/IFileListWindow.h"
#include "engine/CFileNode.h"

namespace FileSelCtrl {

namespace {

// Fills run below the user-interface thread's priority (a nicer value for
// this thread only; raising it back would need privileges nobody needs).
void LowerThisThreadsPriority() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    const int now = ::getpriority(PRIO_PROCESS, tid);
    ::setpriority(PRIO_PROCESS, tid, now + 2);
}

int HeaderStateOf(int tally, int rows) {
    if (tally == 0) return 1;
    return tally == 2 * rows ? 3 : 2;
}

}  // namespace

CFileListDataUICache::UICache_Item::UICache_Item(CFileListDataUICache* cache, CBindingNode* node)
    : cache_(cache), node_(NodeRef::Share(node)) {
    cache_->liveJobs_.fetch_add(1);
}

CFileListDataUICache::UICache_Item::~UICache_Item() {
    node_ = NodeRef();
    // Last: once the count drops the cache may go.
    cache_->liveJobs_.fetch_sub(1);
}

CFileListDataUICache::~CFileListDataUICache() {
    Cancel();
    WaitIdle();
}

void CFileListDataUICache::StartThread(CBindingNode* node) {
    if (owner_.load() == nullptr || node == nullptr) return;
    Cancel();
    auto* job = new UICache_Item(this, node);  // this reference goes to the thread
    {
        std::lock_guard lock(currentLock_);
        job->AddRef();
        current_ = job;
    }
    runningFills_.fetch_add(1);
    std::thread([this, job] {
        LowerThisThreadsPriority();
        CacheThread(job);
        // Last: once the count drops the cache may go.
        runningFills_.fetch_sub(1);
    }).detach();
}

void CFileListDataUICache::Cancel() {
    UICache_Item* job = nullptr;
    {
        std::lock_guard lock(currentLock_);
        job = std::exchange(current_, nullptr);
    }
    if (job == nullptr) return;
    job->Cancel();
    if (CFileListDataCache* thumbnails = thumbnails_.load()) thumbnails->Pause();
    job->Release();
}

void CFileListDataUICache::CancelAndClear() {
    Cancel();
    if (CFileListDataCache* thumbnails = thumbnails_.load()) thumbnails->Clear();
}

void CFileListDataUICache::WaitIdle() {
    while (runningFills_.load() != 0) {
        PumpMessages();
        std::this_thread::yield();
    }
}

void CFileListDataUICache::PostItemCount(int count) {
    CFileListData* owner = owner_.load();
    IFileListWindow* window = owner ? owner->GetListCtrl() : nullptr;
    // First changed row = count: the view takes the count without repainting rows.
    if (window != nullptr)
        platform::ui::PostMessage(window, kMsgListCountChanged, static_cast<platform::ui::WParam>(count),
                                  static_cast<platform::ui::LParam>(count));
}

void CFileListDataUICache::AddChildFiles(CFileNode* folder, const std::atomic<bool>& cancelled) {
    CFileListData* owner = owner_.load();
    if (folder == nullptr || owner == nullptr) return;
    CFileVirtualNodeManager& manager = CFileVirtualNodeManager::GetInstance();
    for (CFileNode* child = folder->GetFirstChild(); child != nullptr && !cancelled.load(std::memory_order_acquire);
         child = child->GetNextSibling()) {
        if (manager.AcceptsRecord(child)) owner->AddFileRow(child);
    }
}

void CFileListDataUICache::CacheThread(UICache_Item* job) {
    CFileListData* owner = owner_.load();
    CFileListDataCache* thumbnails = thumbnails_.load();
    CBindingNode* node = job->Node();
    if (node != nullptr && owner != nullptr) {
        // Taken before the rows are cleared: an older fill that is still
        // ending cannot add a row of its node after this one began.
        std::unique_lock guard(modelLock_);
        if (!job->IsCancelled()) {
            if (thumbnails) thumbnails->Clear();
            owner->ClearRows();
            owner->RecountTally();
            if (thumbnails) thumbnails->Pause();

            const std::vector<NodeRef> children = node->GetChildNodes();
            const std::vector<CFileNode*> sources = node->GetSourceRecords();
            CFileNode* bound = node->GetRecord();
            std::vector<CFileNode*> files;
            node->CollectFiles(files);

            const std::atomic<bool>& cancelled = job->CancelFlag();
            int estimate = 0;
            for (const NodeRef& child : children)
                if (child->GetTreeItem() != nullptr) ++estimate;
            if (node->HasOwnFiles()) estimate += node->Count();
            if (!cancelled.load()) PostItemCount(estimate);
            for (const NodeRef& child : children) {
                if (cancelled.load()) break;
                if (child->GetTreeItem() != nullptr) owner->AddFolderRow(child.get());
            }
            for (CFileNode* record : files) {
                if (cancelled.load()) break;
                owner->AddFileRow(record);
            }
            files.clear();
            if (bound != nullptr && !cancelled.load()) AddChildFiles(bound, cancelled);
            for (CFileNode* source : sources) {
                if (cancelled.load()) break;
                AddChildFiles(source, cancelled);
            }
            if (!cancelled.load()) EndOfFill(*owner);
            if (thumbnails) {
                if (cancelled.load()) {
                    thumbnails->Clear();
                } else {
                    thumbnails->Resume();
                }
            }
        }
    }
    job->Release();
}

void CFileListDataUICache::EndOfFill(CFileListData& owner) {
    IFileListWindow* window = owner.GetListCtrl();
    if (window == nullptr) return;
    const int rows = owner.GetRowCount();
    // The view repaints everything: rows drawn as loading get their texts.
    platform::ui::PostMessage(window, kMsgListCountChanged, 0, static_cast<platform::ui::LParam>(rows));
    window->InvalidateAll(rows == 0);
    window->SetHeaderCheckState(HeaderStateOf(owner.GetCheckTally(), rows));
    // Posted, not sent: this thread holds the model lock, and a user-interface
    // thread waiting for that lock must never be waited for here.
    platform::ui::PostMessage(window, kMsgListResetSelection);
}

}  // namespace FileSelCtrl
