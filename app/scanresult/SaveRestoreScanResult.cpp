/*
 * Runs an export or import on a worker thread while a timer keeps the progress bar current.
 * OnInitDialog starts both, the worker posts kWorkerFinished when the job returns, and OnCommand
 * then stops the timer and ends the dialog. The threads share the progress counters and two atomic
 * flags, so path, browser and driver must be set before the dialog starts. Cancelling only raises
 * flags: the dialog stays up until the worker reports its end.
 */
#include "app/scanresult/SaveRestoreScanResult.h"

#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "platform/os/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PumpingWait.h"

using namespace platform::ui;

namespace {
constexpr int kTimerId = 1;
constexpr int kTimerMs = 100;
// Past this share of the work a cancel would lose more than it saves.
constexpr int kCancelUntilPercent = 50;
constexpr Rect kTitleRect{15, 60, 432, 80};
constexpr Rect kBarRect{15, 80, 432, 100};
}  // namespace

SaveRestoreScanResult::SaveRestoreScanResult(QWidget* parent, int mode)
    : HomeBaseDialog(kPopupTemplate, parent), mode_(mode) {}

SaveRestoreScanResult::~SaveRestoreScanResult() {
    // A dialog that was never initialised has no worker to wait for.
    if (!worker_.joinable()) return;
    if (!workerDone_) {
        progress_.Cancel();
        if (driver_) driver_->SetStopAdding(true);
        platform::ui::WaitWhilePumping([this] { return workerDone_.load(); });
    }
    // The worker has nothing left to do but return, so this is brief. Destroying a std::thread
    // that is still joinable would terminate the program.
    worker_.join();
}

bool SaveRestoreScanResult::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("SaveRestoreScanResult");
    title_ = mode_ == kExport ? LoadLangString("Export") : LoadLangString("Import");
    if (CaptionItem* close = FindCaptionItem(kClose)) close->Show(false);
    if (!driver_) driver_ = RecoveryGraph::GetInstance();
    // Clears a stop request left by an earlier cancel. It must come before the worker starts, or
    // it could wipe out a new one.
    driver_->SetStopAdding(false);
    SetTimer(kTimerId, kTimerMs);
    worker_ = std::thread([this] { RunJob(); });
    return result;
}

void SaveRestoreScanResult::RunJob() {
    const bool ok = mode_ == kExport ? ExportScanResult(path_, browser_, *driver_, progress_)
                                     : ImportScanResult(path_, *driver_, progress_, partitions_);
    if (ok && !progress_.Cancelled()) succeeded_ = 1;
    // Posted after succeeded_ is set, because the handler reads it to choose the dialog's result.
    PostMessage(WM_COMMAND, kWorkerFinished, 0);
    // The last thing the worker does: nothing of the dialog is touched after it.
    workerDone_ = true;
}

bool SaveRestoreScanResult::OnCommand(WParam wParam, LParam lParam) {
    switch (static_cast<int>(wParam & 0xFFFF)) {
        case kCancelItem:
            WriteLog("SaveRestoreScanResult: cancelled by the user\r\n");
            progress_.Cancel();
            succeeded_ = 0;
            if (driver_) driver_->SetStopAdding(true);
            return true;
        case kWorkerFinished:
            WriteLog("SaveRestoreScanResult: finished, %d\r\n", Succeeded() ? 1 : 0);
            KillTimer(kTimerId);
            if (isVisible()) EndDialog(Succeeded() ? 1 : 2);
            return true;
        default: return HomeBaseDialog::OnCommand(wParam, lParam);
    }
}

void SaveRestoreScanResult::OnTimer(int id) {
    if (id != kTimerId || progress_.Total() <= 0) return;
    const int percent = progress_.Percent();
    // The button is looked up only when the percentage changes, and it is hidden from 51 percent
    // on, not at 50.
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        if (percent > kCancelUntilPercent)
            if (UiCtrl::UiItem* cancel = SkinItem(kCancelItem)) cancel->Show(false);
    }
    update();
}

int SaveRestoreScanResult::DrawTexts(Canvas& dc) {
    ResourceManager* rm = ResourceManager::GetInstance();
    const QFont oldFont = dc.SelectFont(rm->GetFont(16, 100, 0));
    const ColorRef oldColour = dc.SetTextColor(Rgb(97, 97, 97));
    Rect title = kTitleRect;
    dc.DrawText(title_, title, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    dc.FillRect(kBarRect, Rgb(255, 255, 255));
    dc.FrameRect(kBarRect, Rgb(181, 215, 238));
    const int width = kBarRect.right - kBarRect.left;
    // The bar is 417 wide, so 50 percent gives 50 * 417 / 100 = 208 and a right edge at 223.
    const Rect filled{kBarRect.left, kBarRect.top, kBarRect.left + progress_.Percent() * width / 100, kBarRect.bottom};
    if (filled.right > filled.left) dc.FillRect(filled, Rgb(38, 160, 218));
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    return 0;
}
