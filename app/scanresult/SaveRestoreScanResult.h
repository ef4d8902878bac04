// The modal progress dialog of a scan-result save or load: a title, a bar
// and a cancel button offered during the first half of the work. It runs the
// job on a worker thread and ends itself when the worker reports that it has
// finished; the result is 1 when the job succeeded and 2 otherwise.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "app/scanresult/ScanResultJobs.h"
#include "app/scanresult/ScanResultProgress.h"
#include "app/skin/HomeBaseDialog.h"

class IResultBrowser;
class RecoveryGraph;

class SaveRestoreScanResult : public HomeBaseDialog {
public:
    enum Mode : int { kImport = 0, kExport = 1 };
    static constexpr int kCancelItem = 500;
    // Posted by the worker when the job has finished.
    static constexpr int kWorkerFinished = 501;

    SaveRestoreScanResult(QWidget* parent, int mode);
    // Waits for the worker, which has normally posted its end by then; one
    // still running is cancelled first, and events are handled meanwhile so
    // that a worker sending to a window is answered.
    ~SaveRestoreScanResult() override;
    // Only the worker's end closes the dialog (no close box, Esc or window close).
    void reject() override {}

    // Set before the dialog runs.
    void SetPath(const std::string& path) { path_ = path; }
    // Export: the browser whose trees are saved (null: the driver's result tree).
    void SetBrowser(IResultBrowser* browser) { browser_ = browser; }
    // The scan driver (default: the program's).
    void SetDriver(RecoveryGraph* driver) { driver_ = driver; }

    // Read after the dialog ended: the caller tells a cancel from a failure.
    bool Cancelled() const { return progress_.Cancelled(); }
    bool Succeeded() const { return succeeded_.load() != 0; }
    const std::string& Title() const { return title_; }
    ScanResultProgress& Progress() { return progress_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    void OnTimer(int id) override;
    int DrawTexts(Canvas& dc) override;

private:
    void RunJob();

    const int mode_;
    std::string path_;
    std::string title_;
    IResultBrowser* browser_ = nullptr;
    RecoveryGraph* driver_ = nullptr;
    ImportPartitionSource partitions_ = WaitForEnumeratedPartitions;
    ScanResultProgress progress_;
    std::atomic<int> succeeded_{0};
    std::atomic<bool> workerDone_{false};
    int lastPercent_ = 0;
    std::thread worker_;
};
