// What the scan progress strip needs of the rest of the program: the scan
// driver's mode, device and counts, the result tree's busy mark, the stop of
// the running scan, usage events, balloon tips and the clock.
// The program uses DefaultProgressHost(); tests put their own in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace UiCtrl {

class IProgressHost {
public:
    virtual ~IProgressHost() = default;
    virtual int ScanMode() = 0;
    // Bytes of the scan device; empty when there is none.
    virtual std::optional<std::int64_t> ScanDeviceBytes() = 0;
    virtual std::int64_t FoundFiles() = 0;
    virtual std::int64_t FoundBytes() = 0;
    // Tells the result tree that a scan adds to it (1) or not (0).
    virtual void SetResultBusy(int busy) = 0;
    // True while the browser holds the scan paused for a preview.
    virtual bool PausedForPreview() = 0;
    // Sets the running scan's stop flag, which every search polls.
    virtual void RequestStop() = 0;
    // The scan that ended met a disk that stopped answering and was given
    // up (its record says so), whoever decided it.
    virtual bool ScanDiskStoppedAnswering() { return false; }
    virtual void ReportEvent(int code) = 0;
    virtual void ReportNumber(int code, std::int64_t value) = 0;
    // Shows (or hides) a balloon tip at a screen point.
    virtual void ShowToolTip(int x, int y, bool show, const std::string& text) = 0;
    virtual int LanguageIndex() = 0;
    // Milliseconds of a monotonic clock, never 0 once running.
    virtual std::int64_t NowMs() = 0;
};

// The program's host: the scan driver's instance, the scan settings, the
// usage-report library and the language settings.
IProgressHost* DefaultProgressHost();

// Where the program's host sends the strip's balloon tips (the main dialog's
// tooltip); without a handler they are not shown.
using ProgressToolTipHandler = std::function<void(int x, int y, bool show, const std::string& text)>;
void SetProgressToolTipHandler(ProgressToolTipHandler handler);

}  // namespace UiCtrl
