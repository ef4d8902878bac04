/*
 * Answers the progress strip from one scan driver, held by a plain pointer and not owned, so the
 * driver must outlive this host.
 */
#include "wizard/results/GraphProgressHost.h"

#include "app/scan/RecoveryGraph.h"
#include "storage/IStorageDevice.h"

namespace UiCtrl {

int GraphProgressHost::ScanMode() { return graph_->GetScanMode(); }

void GraphProgressHost::RequestStop() { graph_->RequestStop(); }

std::optional<std::int64_t> GraphProgressHost::ScanDeviceBytes() {
    // A shared copy: the device stays alive while it is measured even when
    // the enumeration drops it meanwhile.
    const std::shared_ptr<IStorageDevice> device = graph_->GetScanDevice();
    if (!device) return std::nullopt;
    // The cast comes before the product, which is thus worked out in 64 bits: 8,000,000 sectors of
    // 512 bytes give 4,096,000,000, more than a 32-bit int holds.
    return static_cast<std::int64_t>(device->GetSectorCount()) * device->GetSectorSize();
}

std::int64_t GraphProgressHost::FoundFiles() { return graph_->GetFoundFiles(); }
std::int64_t GraphProgressHost::FoundBytes() { return graph_->GetFoundBytes(); }

bool GraphProgressHost::ScanDiskStoppedAnswering() { return graph_->GetScanReadDamage().stoppedAnswering; }

void GraphProgressHost::SetResultBusy(int busy) {
    // Without a result tree the busy state is dropped.
    if (IResultBrowser* tree = graph_->GetResultTree()) tree->SetBusy(busy);
}

bool GraphProgressHost::PausedForPreview() { return graph_->IsPausedForPreview() != 0; }

}  // namespace UiCtrl
