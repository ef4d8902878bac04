// The progress strip's host over one given scan driver: mode, device, counts
// and the stop of its running scan go to that driver; everything else (usage
// events, balloon tips, language, clock) to the program's own host.
#pragma once

#include "wizard/progress/ProgressHost.h"

class RecoveryGraph;

namespace UiCtrl {

class GraphProgressHost final : public IProgressHost {
public:
    explicit GraphProgressHost(RecoveryGraph* graph) : graph_(graph) {}

    int ScanMode() override;
    std::optional<std::int64_t> ScanDeviceBytes() override;
    std::int64_t FoundFiles() override;
    std::int64_t FoundBytes() override;
    void SetResultBusy(int busy) override;
    bool PausedForPreview() override;
    void RequestStop() override;
    bool ScanDiskStoppedAnswering() override;
    void ReportEvent(int code) override { DefaultProgressHost()->ReportEvent(code); }
    void ReportNumber(int code, std::int64_t value) override { DefaultProgressHost()->ReportNumber(code, value); }
    void ShowToolTip(int x, int y, bool show, const std::string& text) override {
        DefaultProgressHost()->ShowToolTip(x, y, show, text);
    }
    int LanguageIndex() override { return DefaultProgressHost()->LanguageIndex(); }
    std::int64_t NowMs() override { return DefaultProgressHost()->NowMs(); }

private:
    RecoveryGraph* graph_;
};

}  // namespace UiCtrl
