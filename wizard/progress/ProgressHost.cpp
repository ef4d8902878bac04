/*
 * Connects the scan progress code to the running program through one shared host object. The host
 * keeps no scan state: it asks RecoveryGraph afresh at each call and passes usage events on to the
 * platform. The tool tip handler is the one thing stored here, guarded by a mutex so that it can
 * be replaced while another thread shows a tip.
 */
#include "wizard/progress/ProgressHost.h"

#include <chrono>
#include <mutex>

#include "app/scan/RecoveryGraph.h"
#include "app/settings/LanguageSettings.h"
#include "platform/os/UsageReport.h"
#include "storage/IStorageDevice.h"

namespace UiCtrl {

namespace {

std::mutex toolTipMutex;
ProgressToolTipHandler toolTipHandler;

class ProgramHost final : public IProgressHost {
public:
    int ScanMode() override { return RecoveryGraph::GetInstance()->GetScanMode(); }
    std::optional<std::int64_t> ScanDeviceBytes() override {
        const std::shared_ptr<IStorageDevice> device = RecoveryGraph::GetInstance()->GetScanDevice();
        if (!device) return std::nullopt;
        // The sector count is widened before the multiplication: 8,388,608 sectors of 512 bytes
        // already make 4,294,967,296, too much for 32 bits.
        return static_cast<std::int64_t>(device->GetSectorCount()) * device->GetSectorSize();
    }
    std::int64_t FoundFiles() override { return RecoveryGraph::GetInstance()->GetFoundFiles(); }
    std::int64_t FoundBytes() override { return RecoveryGraph::GetInstance()->GetFoundBytes(); }
    void SetResultBusy(int busy) override {
        // While there is no result tree the busy state is dropped, not kept for a later one.
        if (IResultBrowser* tree = RecoveryGraph::GetInstance()->GetResultTree()) tree->SetBusy(busy);
    }
    bool PausedForPreview() override { return RecoveryGraph::GetInstance()->IsPausedForPreview() != 0; }
    void RequestStop() override { RecoveryGraph::GetInstance()->RequestStop(); }
    bool ScanDiskStoppedAnswering() override {
        return RecoveryGraph::GetInstance()->GetScanReadDamage().stoppedAnswering;
    }
    void ReportEvent(int code) override { platform::SendUsageEvent(code); }
    void ReportNumber(int code, std::int64_t value) override { platform::SendUsageEvent(code, value); }
    void ShowToolTip(int x, int y, bool show, const std::string& text) override {
        ProgressToolTipHandler handler;
        {
            std::lock_guard lock(toolTipMutex);
            // Copied under the lock and called outside it, so a handler may itself set a new one
            // without a deadlock. A replaced handler can therefore still finish a call already
            // begun.
            handler = toolTipHandler;
        }
        if (handler) handler(x, y, show, text);
    }
    int LanguageIndex() override { return LanguageSettings::GetInstance()->GetLanguage(); }
    std::int64_t NowMs() override {
        using namespace std::chrono;
        // A steady clock ignores changes of the system time, so only differences between values
        // mean anything. The added 1 keeps a reading at the clock's epoch from being 0.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
    }
};

}  // namespace

// An empty handler turns tool tips off, as ShowToolTip then calls nothing.
void SetProgressToolTipHandler(ProgressToolTipHandler handler) {
    std::lock_guard lock(toolTipMutex);
    toolTipHandler = std::move(handler);
}

IProgressHost* DefaultProgressHost() {
    // Made on first use and owned here; callers must not delete it.
    static ProgramHost host;
    return &host;
}

}  // namespace UiCtrl
