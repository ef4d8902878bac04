#include "engine/content/BackgroundContentCheck.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/content/RunsContentSource.h"
#include "engine/search/ClusterStartReader.h"
#include "storage/DamageStopScope.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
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
    if (!check || !p) return std::nullopt;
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
    // A stop reaches this thread's reads of a dying disk and its waits on a
    // silent one at once, so whoever stops the check waits for none of them.
    std::function<bool()> stopped;
    if (stop || alsoStop)
        stopped = [&guarded, self = std::this_thread::get_id()] {
            return std::this_thread::get_id() == self && guarded.Stopped();
        };
    const DamageStopScope stopScope(&device, std::move(stopped));
    ContentCheckResult result = check(guarded, stop);
    if (guarded.Failed() || guarded.Stopped()) return std::nullopt;
    return result;
}

BackgroundContentCheck::BackgroundContentCheck(ContentCheckFn check, std::shared_ptr<const StopToken> scanStop,
                                               Deliver deliver)
    : check_(std::move(check)), scanStop_(std::move(scanStop)), deliver_(std::move(deliver)) {}

BackgroundContentCheck::~BackgroundContentCheck() { Stop(); }

void BackgroundContentCheck::Start(std::vector<Item> items) {
    if (thread_.joinable() || finished_.load()) return;
    std::erase_if(items, [](const Item& i) { return !i.node || !i.device || !NeedsContentCheck(*i.node); });
    if (!check_ || items.empty()) {
        finished_ = true;
        return;
    }
    thread_ = std::thread([this, items = std::move(items)]() mutable { Run(std::move(items)); });
}

void BackgroundContentCheck::Stop() {
    own_.Abandon();
    if (thread_.joinable()) thread_.join();
    finished_ = true;
}

void BackgroundContentCheck::Run(std::vector<Item> items) {
    for (const Item& item : items) {
        if (own_.IsStopped() || (scanStop_ && scanStop_->IsStopped())) break;
        const std::optional<ContentCheckResult> result =
            CheckFileContent(*item.device, *item.node, check_, &own_, scanStop_.get());
        if (own_.IsStopped()) break;
        if (result && deliver_) deliver_(item.node, *result);
    }
    finished_ = true;
}
