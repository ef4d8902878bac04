#include "engine/content/BackgroundContentCheck.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/content/CheckPool.h"
#include "engine/content/RunsContentSource.h"
#include "engine/search/ClusterStartReader.h"
#include "storage/DamageStopScope.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The file's bytes, with a failed read remembered: a check that met one said
// nothing of the file. A stop fails every read, so a check ends at once.
class GuardedSource final : public IContentSource {
public:
    GuardedSource(IContentSource& inner, const StopToken* stop, const StopToken* alsoStop)
        : inner_(inner), stop_(stop), alsoStop_(alsoStop) {}
    std::int64_t Size() const override { return inner_.Size(); }
    bool Read(std::int64_t offset, std::span<std::uint8_t> out) override {
        if (Stopped() || !inner_.Read(offset, out)) {
            failed_ = true;
            return false;
        }
        return true;
    }
    bool Failed() const { return failed_; }
    bool Stopped() const { return (stop_ && stop_->IsStopped()) || (alsoStop_ && alsoStop_->IsStopped()); }

private:
    IContentSource& inner_;
    const StopToken* stop_;
    const StopToken* alsoStop_;
    bool failed_ = false;
};

}  // namespace

bool NeedsContentCheck(const CFileNode& node) {
    const IFileProperties* p = node.GetProperties();
    if (!p || p->IsFolder() || p->GetFileSize() <= 0) return false;
    const ClusterDoubt& doubt = p->GetClusterDoubt();
    return doubt.guessed && !doubt.contentRan;
}

std::optional<ContentCheckResult> CheckFileContent(IStorageDevice& device, CFileNode& node, const ContentCheckFn& check,
                                                   const StopToken* stop, const StopToken* alsoStop) {
    IFileProperties* p = node.GetProperties();
    // A compressed or encrypted file's clusters hold its stored form: the
    // recovery checks the bytes it writes of it instead.
    if (!check || !p || (p->GetAttributes() & (kAttrCompressed | kAttrEncrypted))) return std::nullopt;
    std::int64_t base = 0;
    std::int32_t spc = 0;
    if (!node.GetPartitionInfo(&base, &spc) || spc <= 0 || base < 0) return std::nullopt;
    const std::unique_ptr<IDataRunList> runs = p->CreateDataRunList();
    if (!runs || runs->IsResident()) return std::nullopt;
    const std::int64_t sectorSize = device.GetSectorSize();
    const std::int64_t sectors = device.GetSectorCount();
    if (sectorSize <= 0 || sectors <= base) return std::nullopt;
    const std::int64_t clusters = (sectors - base) / spc;
    const HeldClusterCheck::StartBytes volume = ClusterStartReader(device, base, spc, clusters, {});
    const std::int64_t size = p->GetFileSize();
    RunsContentSource bytes(runs->Runs(), sectorSize * spc, size, std::min(size, p->GetValidDataLength()),
                            volume.readAt);
    GuardedSource guarded(bytes, stop, alsoStop);
    // A stop reaches this check's reads of a dying disk and its waits on a
    // silent one at once, so whoever stops the check waits for none of them
    // (the stop is this thread's reader's: other readers read on).
    std::function<bool()> stopped;
    if (stop || alsoStop) stopped = [&guarded] { return guarded.Stopped(); };
    const DamageStopScope stopScope(&device, std::move(stopped));
    ContentCheckResult result = check(guarded, stop);
    if (guarded.Failed() || guarded.Stopped()) return std::nullopt;
    return result;
}

// What the pool's jobs share with the checker: kept alive by each job, so
// that none outlives what it reads.
struct BackgroundContentCheck::Run {
    ContentCheckFn check;
    std::shared_ptr<const StopToken> scanStop;
    Deliver deliver;
    StopToken own;
    std::vector<Item> items;
    std::size_t next = 0;   // the next item, guarded by lock
    std::mutex lock;
    std::condition_variable ended;
    std::size_t chains = 0;  // jobs handed to the pool, guarded by lock
    std::size_t active = 0;  // of those, checking a file now, guarded by lock
    bool started = false;    // guarded by lock
    bool Stopped() const { return own.IsStopped() || (scanStop && scanStop->IsStopped()); }
};

BackgroundContentCheck::BackgroundContentCheck(ContentCheckFn check, std::shared_ptr<const StopToken> scanStop,
                                               Deliver deliver, CheckPool* pool)
    : pool_(pool ? *pool : CheckPool::Shared()), run_(std::make_shared<Run>()) {
    run_->check = std::move(check);
    run_->scanStop = std::move(scanStop);
    run_->deliver = std::move(deliver);
}

BackgroundContentCheck::~BackgroundContentCheck() { Stop(); }

void BackgroundContentCheck::Start(std::vector<Item> items) {
    {
        const std::lock_guard hold(run_->lock);
        if (run_->started) return;
        run_->started = true;
    }
    std::erase_if(items, [](const Item& i) { return !i.node || !i.device || !NeedsContentCheck(*i.node); });
    if (!run_->check || items.empty()) return;
    run_->items = std::move(items);
    // A pool of no threads runs the one chain at once.
    const std::size_t chains = std::min<std::size_t>(std::max(pool_.Threads(), 1u), run_->items.size());
    {
        const std::lock_guard hold(run_->lock);
        run_->chains = chains;
    }
    for (std::size_t i = 0; i < chains; ++i) pool_.Post([&pool = pool_, run = run_] { CheckNext(pool, run); });
}

void BackgroundContentCheck::Stop() {
    run_->own.Abandon();
    // A job still waiting in the pool sees the stop when it runs and reads
    // nothing: only the checks under way are waited for.
    std::unique_lock hold(run_->lock);
    run_->started = true;
    run_->ended.wait(hold, [this] { return run_->active == 0; });
}

bool BackgroundContentCheck::Finished() const {
    const std::lock_guard hold(run_->lock);
    return run_->started && (run_->chains == 0 || (run_->own.IsStopped() && run_->active == 0));
}

void BackgroundContentCheck::CheckNext(CheckPool& pool, const std::shared_ptr<Run>& run) {
    while (CheckOne(*run)) {
        if (pool.Threads() > 0) {
            pool.Post([&pool, run] { CheckNext(pool, run); });
            return;
        }
    }
}

bool BackgroundContentCheck::CheckOne(Run& run) {
    std::size_t i = 0;
    {
        const std::lock_guard hold(run.lock);
        i = run.next++;
        if (i >= run.items.size() || run.Stopped()) {
            --run.chains;
            run.ended.notify_all();
            return false;
        }
        ++run.active;
    }
    const Item& item = run.items[i];
    std::optional<ContentCheckResult> result;
    try {
        result = CheckFileContent(*item.device, *item.node, run.check, &run.own, run.scanStop.get());
    } catch (const std::exception&) {
        // A check that could not finish says nothing; the recovery checks
        // what it writes.
    }
    if (result && !run.own.IsStopped() && run.deliver) run.deliver(item.node, *result);
    {
        const std::lock_guard hold(run.lock);
        --run.active;
        run.ended.notify_all();
    }
    return true;
}
