#include "wizard/progress/RecoveryProgressWnd.h"

#include <QFontMetrics>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <initializer_list>
#include <utility>

#include "app/CountText.h"
#include "app/LabelText.h"
#include "app/ResourceManager.h"
#include "app/scan/HeldReadWords.h"
#include "app/skin/QMTMessageBox.h"
#include "app/skin/UILinkItem.h"
#include "app/skin/UiBtnWithoutWnd.h"
#include "platform/os/CheckedFormat.h"
#include "platform/os/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CloseDialogs.h"
#include "storage/DiskHeldRead.h"
#include "wizard/results/SelectionTip.h"

namespace UiCtrl {

using namespace platform::ui;

namespace {
constexpr unsigned WM_KILLFOCUS = 0x0008;
constexpr unsigned WM_CHAR = 0x0102;
constexpr unsigned WM_CTLCOLOREDIT = 0x0133;

constexpr ColorRef kStripBlue = Rgb(48, 160, 238);
constexpr ColorRef kWhite = Rgb(255, 255, 255);
constexpr ColorRef kBarColour = Rgb(255, 204, 95);
constexpr ColorRef kPictureKey = Rgb(47, 57, 68);
constexpr ColorRef kDeepTipColour = Rgb(170, 227, 255);
constexpr int kPictureFinished = 225;
constexpr int kPictureStopped = 266;
constexpr int kPicturePaused = 267;
constexpr int kPictureRunning = 218;
constexpr int kFirstFramePicture = 401;
constexpr int kFrames = 36;
constexpr std::int64_t kEstimateBytesPerSecond = 62914560;  // 60 MiB
constexpr std::int64_t kEstimateExtraSeconds = 60;

// Usage events.
constexpr int kUsageStopClicked = 8457;
constexpr int kUsageScanEnded = 8458;
constexpr int kUsageContinued = 8463;
constexpr int kUsagePaused = 8960;
constexpr int kUsagePauseSeconds = 12293;
constexpr int kUsageStopSeconds = 12294;
constexpr int kUsageEndSeconds = 12295;

constexpr int kStopQuestionFlags = 0x34;  // yes/no, exclamation

// The ended state's buttons are as wide as their captions need in the
// button font, with room on both sides, and never narrower than this.
constexpr int kLeastButtonWidth = 88;
constexpr int kButtonPadding = 40;

int ButtonWidth(const UiItem* item) {
    const QFont font = ResourceManager::GetInstance()->GetFont(16, 600, 0);
    const auto* button = dynamic_cast<const UiBtnWithoutWnd*>(item);
    const std::string caption = button != nullptr ? button->Text() : std::string();
    const int textWidth = Canvas::MeasureText(font, caption, Rect{0, 0, 0, 0}, DT_CALCRECT | DT_SINGLELINE).Width();
    return std::max(kLeastButtonWidth, textWidth + kButtonPadding);
}

void DrawLine(Canvas& dc, const std::string& text, Rect r, unsigned flags) { dc.DrawText(text, r, flags); }

}  // namespace

std::atomic<QWidget*> RecoveryProgressWnd::handle_{nullptr};

RecoveryProgressWnd::RecoveryProgressWnd(IProgressHost* host)
    : UiSdkWndBase("RecoveryProgressWnd", 0, 0, 0), host_(host != nullptr ? host : DefaultProgressHost()) {}

RecoveryProgressWnd::~RecoveryProgressWnd() {
    KillTimer(kClockTimer);
    // A scan thread still waiting must not stay blocked on a strip that is gone.
    running_ = 0;
    runEvent_.Set();
    diskQuestion_.Answer(false);
    diskHold_.ReleaseAll();
    QWidget* self = this;
    handle_.compare_exchange_strong(self, nullptr);
}

int RecoveryProgressWnd::Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) {
    if (resultsPage_.load() == nullptr) resultsPage_ = parent;
    UiSdkWndBase::Create(parent, left, top, right, bottom, style);
    LoadSkinItems("RecoveryProgress", this, items_);
    handle_ = this;
    ShowItem(kStripRecover, false);
    ShowItem(kStripHome, false);
    ShowItem(kStripSave, false);
    OnSize(0, MakeLParam(width(), height()));
    return 0;
}

int RecoveryProgressWnd::OnLanguageChanged() {
    for (auto& [id, item] : items_) item->ReloadCaption();
    // Captions of another length: the buttons are placed again.
    LayoutButtons(0, 0, width(), height());
    firstText_.clear();
    secondText_.clear();
    update();
    return 0;
}

LResult RecoveryProgressWnd::WindowProc(unsigned msg, WParam wParam, LParam lParam) {
    switch (msg) {
        case WM_SETCURSOR:
            if (HoveredItem() != nullptr && HoveredItem() == Item(kStripDeepScan)) return 1;
            break;
        case WM_KILLFOCUS: return OnMouseLeave(0, 0);
        case WM_CHAR: return OnChar(wParam, lParam);
        case WM_CTLCOLOREDIT: return 0;
        case kMsgScanFinished: return OnScanFinishedMsg();
        case kMsgAskDiskAgain: return OnAskDiskAgainMsg();
        case kMsgStripIdle: return 0;
        case WM_COMMAND: {
            const int id = static_cast<int>(LowWord(wParam));
            switch (id) {
                case kStripStop:
                    if (lParam == 0) {
                        if (DoStop(true) == 0) userStopped_ = 1;
                        host_->ReportEvent(kUsageStopClicked);
                        host_->ReportNumber(kUsageStopSeconds, SecondsSinceStart());
                    } else {
                        userStopped_ = 0;
                        DoStop(false);
                    }
                    return 0;
                case kStripPause:
                    DoPause();
                    PostToPage(WM_COMMAND, kStripPause, 0);
                    return 0;
                case kStripDeepScan:
                    // The offer stays when the user keeps the results instead.
                    if (SendCommandToPage(kPageDeepScan) == 0) quickDisplay_ = 0;
                    update();
                    return 0;
                case kStripContinue:
                    DoContinue();
                    PostToPage(WM_COMMAND, kStripContinue, 0);
                    return 0;
                case kStripRecover:
                    SendCommandToPage(kPageRecover);
                    update();
                    return 0;
                case kStripHome:
                    SendCommandToPage(kPageGoHome);
                    update();
                    return 0;
                case kStripSave:
                    SendCommandToPage(kPageSaveScan);
                    update();
                    return 0;
                default: return 0;
            }
        }
        default: break;
    }
    return DefWndProc(msg, wParam, lParam);
}

int RecoveryProgressWnd::OnMouseMove(WParam wParam, LParam lParam) {
    UiSdkWndBase::OnMouseMove(wParam, lParam);
    const char* key = nullptr;
    if (UiItem* hovered = HoveredItem()) {
        if (hovered == Item(kStripPause)) key = "PauseTip";
        else if (hovered == Item(kStripContinue)) key = "ContinueTip";
        else if (hovered == Item(kStripStop)) key = "StopTip";
    }
    if (key != nullptr) {
        const QPoint screen = mapToGlobal(QPoint(PointX(lParam), PointY(lParam)));
        host_->ShowToolTip(screen.x(), screen.y(), true, LoadLangString(key));
        tipShown_ = true;
    } else if (tipShown_) {
        host_->ShowToolTip(0, 0, false, std::string());
        tipShown_ = false;
    }
    return 1;
}

int RecoveryProgressWnd::OnMouseLeave(WParam wParam, LParam lParam) {
    UiSdkWndBase::OnMouseLeave(wParam, lParam);
    host_->ShowToolTip(0, 0, false, std::string());
    tipShown_ = false;
    return 1;
}

int RecoveryProgressWnd::OnSize(WParam wParam, LParam lParam) {
    UiSdkWndBase::OnSize(wParam, lParam);
    const int r = width();
    UiItem* stop = Item(kStripStop);
    UiItem* pause = Item(kStripPause);
    UiItem* cont = Item(kStripContinue);
    if (stop != nullptr && pause != nullptr && cont != nullptr) {
        const auto place = [](UiItem* item, int left, int right) {
            Rect rc = item->GetRect();
            rc.left = left;
            rc.right = right;
            item->SetRect(rc);
        };
        place(stop, r - 110, r - 30);
        place(cont, r - 200, r - 120);
        place(pause, r - 200, r - 120);
        bar_ = Rect{66, 38, r - 210, 46};
        for (int id : {402, 405})
            if (UiItem* item = Item(id)) place(item, r - 52, r - 50);
    }
    LayoutButtons(0, 0, r, height());
    update();
    return 0;
}

void RecoveryProgressWnd::ShowItem(int id, bool show) {
    if (UiItem* item = Item(id)) item->Show(show);
}

void RecoveryProgressWnd::EnableItem(int id, bool enable) {
    if (UiItem* item = Item(id)) item->Enable(enable);
}

void RecoveryProgressWnd::PostToPage(unsigned msg, WParam wParam, LParam lParam) {
    platform::ui::PostMessage(resultsPage_.load(), msg, wParam, lParam);
}

LResult RecoveryProgressWnd::SendCommandToPage(int id) {
    return platform::ui::SendMessage(resultsPage_.load(), WM_COMMAND, static_cast<WParam>(id), 0);
}

std::int64_t RecoveryProgressWnd::SecondsSinceStart() {
    return std::max<std::int64_t>(0, (host_->NowMs() - meter_.Get().startTick) / 1000);
}

void RecoveryProgressWnd::LayoutButtons(int left, int, int right, int) {
    if (running_.load() != 0 || HasClock()) {
        for (int id : {kStripRecover, kStripHome, kStripDeepScan, kStripSave}) ShowItem(id, false);
    } else {
        for (int id : {kStripPause, kStripStop, kStripContinue}) ShowItem(id, false);
        ShowItem(kStripDeepScan, quickDisplay_ != 0 && deepOfferAllowed_);
        ShowItem(kStripHome, true);
        ShowItem(kStripRecover, true);
        // Results shown and no scan running: they can be saved.
        ShowItem(kStripSave, true);
        EnableItem(kStripSave, host_->FoundFiles() > 0);
    }
    if (left == 0 && right == 0) return;
    UiItem* recover = Item(kStripRecover);
    UiItem* home = Item(kStripHome);
    const Rect recoverRect{right - 20 - ButtonWidth(recover), 15, right - 20, 65};
    if (recover != nullptr) recover->SetRect(recoverRect);
    const Rect homeRect{recoverRect.left - 5 - ButtonWidth(home), 15, recoverRect.left - 5, 65};
    if (home != nullptr) home->SetRect(homeRect);
    if (UiItem* save = Item(kStripSave)) {
        // At least as wide as Home.
        const int width = std::max(homeRect.Width(), ButtonWidth(save));
        save->SetRect(Rect{homeRect.left - 5 - width, 15, homeRect.left - 5, 65});
    }
}

int RecoveryProgressWnd::DoStart() {
    running_ = 1;
    paused_ = 0;
    LayoutButtons(0, 0, 0, 0);
    // Without a scan device the estimate is only the fixed minute.
    const std::int64_t bytes = host_->ScanDeviceBytes().value_or(0);
    estimate_ = std::max<std::int64_t>(0, bytes) / kEstimateBytesPerSecond + kEstimateExtraSeconds;
    SetTimer(kClockTimer, kClockMs);
    remainingText_ = LoadLangString("CalcTime");
    slowText_.clear();
    heldSerial_ = 0;
    for (int id : {kStripPause, kStripStop}) {
        ShowItem(id, true);
        EnableItem(id, true);
    }
    ShowItem(kStripContinue, false);
    ShowItem(kStripDeepScan, false);
    ShowItem(kStripSave, false);
    meter_.Start(host_->NowMs(), estimate_);
    frame_ = 0;
    userStopped_ = 0;
    diskStopped_ = false;
    frozeForBuilding_ = false;
    tipShown_ = false;
    lateButtonsOff_ = false;
    deepOfferAllowed_ = false;
    fullBarDue_ = 0;
    firstText_.clear();
    secondText_.clear();
    LogRunTo("UiCtrl::RecoveryProgressWnd::DoStart", static_cast<int>(estimate_));
    host_->SetResultBusy(1);
    runEvent_.Set();
    update();
    return 0;
}

int RecoveryProgressWnd::OnProgress(const ProgressRecord* record) {
    if (record == nullptr || record->total == 0) return -1;
    if (record->kind == kProgressBuilding) {
        frozeForBuilding_ = true;
        PostToPage(kMsgFreezeResults, 1, static_cast<LParam>(static_cast<std::uint32_t>(record->total)));
        meter_.SetProgress(100, 100, host_->NowMs());
    } else if (record->kind != kProgressFinished) {
        meter_.SetProgress(record->done, record->total, host_->NowMs());
    }
    return GoOnAfterPause() ? 1 : 0;
}

void RecoveryProgressWnd::WaitWhilePaused() {
    if (paused_.load() == 1) {
        LogRunTo("UiCtrl::RecoveryProgressWnd::Continued", 1);
        if (!host_->PausedForPreview()) host_->SetResultBusy(0);
    }
    runEvent_.Wait(-1);
}

bool RecoveryProgressWnd::IsStopped() { return running_.load() == 0; }

int RecoveryProgressWnd::GetState() {
    if (running_.load() == 0) return kProgressIdle;
    return meter_.Get().pauseTick != 0 ? kProgressPaused : kProgressActive;
}

int RecoveryProgressWnd::OnScanFinished() {
    LogRunTo("UiCtrl::RecoveryProgressWnd::OnScanFinished", 0);
    PostMessage(kMsgScanFinished, 0, 0);
    return 0;
}

bool RecoveryProgressWnd::AskDiskAgain() {
    if (running_.load() == 0) return false;
    // A stop while another disk's question is open ends the wait in line.
    return diskQuestion_.Ask([this] { PostMessage(kMsgAskDiskAgain, 0, 0); },
                             [this] { return running_.load() == 0; });
}

int RecoveryProgressWnd::OnAskDiskAgainMsg() {
    // Asked once the stop question, when open, is answered.
    if (!diskQuestion_.Pending() || stopAsked_) return 0;
    LogRunTo("UiCtrl::RecoveryProgressWnd::AskDiskAgain", 0);
    const bool again = running_.load() != 0 && diskQuestion_.ShowForAsked(this, "DiskSilentScan", "DiskHeldScan");
    LogRunTo("UiCtrl::RecoveryProgressWnd::AskDiskAgain", again ? 1 : 2);
    // Stop ends the scan as the stop button does, with every file it found
    // listed (each search keeps what it read). The strip says why it ended
    // and where, never that the scan is complete, and shows no full bar.
    if (!again && running_.load() != 0 && !diskStopped_) {
        diskStopped_ = true;
        diskStopPercent_ = std::clamp(meter_.Percent(), 0, 100);
        userStopped_ = 0;
        DoStop(false);  // sets the stop before the reader has its answer
        return 0;
    }
    // A stop that came meanwhile holds.
    diskQuestion_.Answer(again && running_.load() != 0);
    return 0;
}

void RecoveryProgressWnd::DoPause() {
    running_ = 1;
    paused_ = 1;
    meter_.Pause(host_->NowMs());
    runEvent_.Reset();
    if (!host_->PausedForPreview()) {
        ShowItem(kStripContinue, true);
        EnableItem(kStripContinue, true);
        ShowItem(kStripPause, false);
        update();
        host_->ReportEvent(kUsagePaused);
        host_->ReportNumber(kUsagePauseSeconds, SecondsSinceStart());
    }
}

void RecoveryProgressWnd::DoContinue() {
    if (GetState() != kProgressPaused) return;
    running_ = 1;
    paused_ = 0;
    meter_.Continue(host_->NowMs());
    runEvent_.Set();
    ShowItem(kStripContinue, false);
    ShowItem(kStripPause, true);
    if (!host_->PausedForPreview()) host_->SetResultBusy(1);
    PostToPage(kMsgSelectionChanged, 0, 0);
    update();
    host_->ReportEvent(kUsageContinued);
}

int RecoveryProgressWnd::DoStop(bool ask) {
    if (running_.load() != 0 && ask) {
        const std::string question = LoadLangString("Sure2Stop");
        // The scan reads nothing while the user decides: it waits at its
        // next report as in a pause (one the user made already stays).
        const bool hold = paused_.load() == 0;
        if (hold) {
            meter_.Pause(host_->NowMs());
            runEvent_.Reset();
        }
        stopAsked_ = true;
        const int answer = ShowMessageBox(this, question.c_str(), nullptr, kStopQuestionFlags);
        stopAsked_ = false;
        if (hold && (answer != IDOK || running_.load() == 0 || fullBarDue_ != 0)) {
            meter_.Continue(host_->NowMs());
            runEvent_.Set();
        }
        // The disk question that came meanwhile is asked now, unless the
        // stop answers it.
        if (diskQuestion_.Pending()) PostMessage(kMsgAskDiskAgain, 0, 0);
        if (answer != IDOK) return -1;
        // The scan may have ended while the question was open: a stop
        // answered after the end changes nothing.
        if (running_.load() == 0 || fullBarDue_ != 0) return -1;
    }
    for (int id : {kStripStop, kStripPause, kStripContinue}) {
        EnableItem(id, false);
        ShowItem(id, false);
    }
    running_ = 0;
    paused_ = 0;
    // The stop flag is set before a reader held by the question about the
    // silent disk goes on.
    host_->RequestStop();
    runEvent_.Set();
    // A question about the silent disk still to come has its answer.
    diskQuestion_.Answer(false);
    update();
    LogRunTo("UiCtrl::RecoveryProgressWnd::DoStop", ask ? 1 : 0);
    return 0;
}

int RecoveryProgressWnd::OnScanFinishedMsg() {
    show();
    const int mode = host_->ScanMode();
    if (running_.load() == 0 && !HasClock() && mode != 4) return 0;
    if (fullBarDue_ != 0) return 0;  // the full bar is shown already; the clock ends it
    // A scan that ran to its end (no stop ended it) shows a full bar, also
    // when its last report fell short: a deep pass that found nothing
    // reports no building step. The bar stays full for kFullBarMs before the
    // ended state takes its place, so the end is seen.
    // A bar made full by the building step was seen only under the wait
    // note over the frozen results: the results are let go first, so the
    // full bar is seen too.
    // A disk given up without the question (silent before the scan asked
    // it anything): the scan ended as for a Stop in that question, never
    // complete.
    if (running_.load() != 0 && mode != 4 && userStopped_ == 0 && !diskStopped_ && host_->ScanDiskStoppedAnswering()) {
        diskStopped_ = true;
        diskStopPercent_ = std::clamp(meter_.Percent(), 0, 100);
    }
    const int percent = meter_.Percent();
    const bool frozen = frozeForBuilding_.exchange(false);
    if (running_.load() != 0 && mode != 4 && !diskStopped_ && percent > 0 && (percent < 100 || frozen)) {
        if (frozen) PostToPage(kMsgFreezeResults, 0, 0);
        const std::int64_t now = host_->NowMs();
        meter_.SetProgress(100, 100, now);
        fullBarDue_ = std::max<std::int64_t>(1, now + kFullBarMs);
        for (int id : {kStripStop, kStripPause, kStripContinue}) EnableItem(id, false);
        if (!HasClock()) SetTimer(kClockTimer, kClockMs);
        update();
        return 0;
    }
    return ShowScanEnded();
}

int RecoveryProgressWnd::ShowScanEnded() {
    const int mode = host_->ScanMode();
    fullBarDue_ = 0;
    if (running_.load() != 0 && !diskStopped_) meter_.SetProgress(100, 100, host_->NowMs());
    running_ = 0;
    // The scan has ended: "stop the scan?" has no meaning any more.
    if (stopAsked_) platform::ui::CloseDialogsOver(this);
    KillTimer(kClockTimer);
    LayoutButtons(0, 0, 0, 0);
    if (userStopped_ == 0 && !diskStopped_ && mode != 4) {
        host_->ReportEvent(kUsageScanEnded);
        host_->ReportNumber(kUsageEndSeconds, SecondsSinceStart());
    }
    host_->SetResultBusy(0);
    for (int id : {kStripPause, kStripStop, kStripContinue}) ShowItem(id, false);
    // A disk that stopped answering is not offered a deep scan: the line
    // says why the scan ended instead.
    deepOfferAllowed_ = mode != 4 && host_->FoundFiles() != 0 && !diskStopped_;
    ShowItem(kStripDeepScan, quickDisplay_ != 0 && deepOfferAllowed_);
    EnableItem(kStripSave, host_->FoundFiles() > 0);
    // Nothing found: nothing to recover, whatever the browser has checked.
    EnableItem(kStripRecover, MayRecover());
    firstText_ = FoundTotalsText();
    update();
    PostToPage(kMsgFreezeResults, 0, 0);
    PostToPage(kMsgScanFinished, 0, 0);
    return 0;
}

void RecoveryProgressWnd::OnTimer(int id) {
    if (id == kClockTimer) OnClock();
}

void RecoveryProgressWnd::OnClock() {
    if (fullBarDue_ != 0 && host_->NowMs() >= fullBarDue_) {
        ShowScanEnded();
        return;
    }
    frame_ = (frame_ + 1) % kFrames;
    if (running_.load() != 0 && paused_.load() == 0) {
        // While the rate is not steady the time left is being worked out.
        std::string text = meter_.ClockText(host_->NowMs());
        remainingText_ = text.empty() ? LoadLangString("CalcTime") : std::move(text);
    }
    if (running_.load() != 0) LookAtHeldRead();
    // The scan thread only stores the percentage; the buttons change here.
    if (!lateButtonsOff_ && running_.load() != 0 && meter_.Percent() >= ProgressMeter::kLatePercent) {
        EnableItem(kStripStop, false);
        EnableItem(kStripPause, false);
        lateButtonsOff_ = true;
    }
    // The bar and the percentage end near the right edge, wherever that is:
    // the moving part is repainted across the whole width.
    update(QRect(0, 10, width(), std::max(0, height() - 10)));
}

void RecoveryProgressWnd::EnableRecover(bool enable) {
    recoverChecked_ = enable;
    EnableItem(kStripRecover, MayRecover());
    update();
}

bool RecoveryProgressWnd::MayRecover() { return recoverChecked_ && host_->FoundFiles() > 0; }

void RecoveryProgressWnd::SetSelectionText(const std::string& text) {
    secondText_ = text;
    update();
}

void RecoveryProgressWnd::ResetForHome() {
    quickDisplay_ = 1;
    ShowItem(kStripRecover, false);
    ShowItem(kStripHome, false);
    ShowItem(kStripSave, false);
    firstText_.clear();
    secondText_.clear();
    update();
}

std::string RecoveryProgressWnd::StateKey() const {
    if (host_->ScanMode() == 4) return "ImportOk";
    if (running_.load() != 0)
        return meter_.Get().pauseTick != 0 && !host_->PausedForPreview() ? "Pause" : "Searching";
    if (diskStopped_ && userStopped_ == 0) return "ScanStoppedDiskSilent";
    return userStopped_ != 0 ? "ScanStopped" : "ScanCompleted";
}

int RecoveryProgressWnd::EndPicture() const {
    // A scan stopped by the user or by a disk that stopped answering did not
    // read the whole target: never the tick of a complete one.
    const std::string key = StateKey();
    return key == "ScanStopped" || key == "ScanStoppedDiskSilent" ? kPictureStopped : kPictureFinished;
}

std::string RecoveryProgressWnd::StateText() const {
    const std::string key = StateKey();
    std::string text = LoadLangString(key.c_str());
    // Where the scan was when the disk stopped answering.
    if (key == "ScanStoppedDiskSilent") return platform::FormatChecked(text, diskStopPercent_);
    if (running_.load() == 0) return text;
    const std::int64_t found = host_->FoundFiles();
    if (found > 0) {
        // "Searching - 36 files found": the part before the note in brackets.
        const std::string tip = LoadCountString("FoundFileTip1", found);
        std::string count = platform::FormatChecked(tip.substr(0, tip.find('(')), static_cast<long long>(found));
        while (!count.empty() && count.back() == ' ') count.pop_back();
        // The language texts put a dash before the count: one space on each side of it.
        std::size_t from = count.find_first_not_of(' ');
        if (from != std::string::npos && count[from] == '-') {
            from = count.find_first_not_of(' ', from + 1);
            count = "- " + (from == std::string::npos ? std::string() : count.substr(from));
        }
        text = JoinLabel(text, count);
    }
    return text;
}

void RecoveryProgressWnd::LookAtHeldRead() {
    const std::optional<disk_held_read::Held> held = disk_held_read::Current();
    if (!held) {
        heldSerial_ = 0;
        slowText_.clear();
        return;
    }
    const std::int64_t now = host_->NowMs();
    if (held->serial != heldSerial_) {
        // Placed on the strip's clock by how long it has been held so far.
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(disk_held_read::Clock::now() - held->since);
        heldSerial_ = held->serial;
        heldSinceMs_ = now - std::max<std::int64_t>(age.count(), 0);
    }
    // Said, never decided on: the read is waited for until it comes back or
    // the scan is stopped.
    slowText_ = SlowReadLine(*held, now - heldSinceMs_);
}

std::string RecoveryProgressWnd::LowerLine() const {
    if (!slowText_.empty()) return slowText_;
    if (meter_.Percent() >= ProgressMeter::kLatePercent) return LoadLangString("ReConsultTree");
    return JoinLabel(LoadLangString("LeftTime"), remainingText_);
}

std::string RecoveryProgressWnd::FoundTotalsText() const {
    // The selected-file tip stands beside this text: both use one unit rule.
    return FormatSelectionTip(LoadCountString("FoundFileTip", host_->FoundFiles()), {host_->FoundFiles(), host_->FoundBytes()});
}

int RecoveryProgressWnd::DrawBackground(Canvas& dc) {
    ResourceManager* resources = ResourceManager::GetInstance();
    dc.FillRect(Rect{0, 0, width(), height()}, kStripBlue);
    dc.SetTextColor(kWhite);
    dc.SelectFont(resources->GetFont(16, 100, 0));
    const bool running = running_.load() != 0;
    const unsigned line = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    // Between a stop and the scan thread's end the clock still runs: the
    // line already says the scan was stopped.
    if (running || HasClock()) DrawLine(dc, StateText(), Rect{66, 18, 784, 34}, line);

    dc.SelectFont(resources->GetFont(15, 100, 0));
    if (running || HasClock()) {
        const bool userPause = meter_.Get().pauseTick != 0 && !host_->PausedForPreview();
        PicturePtr picture = resources->LoadResourceImage(userPause ? kPicturePaused : kFirstFramePicture + frame_,
                                                          kResourceBitmap);
        if (!picture) picture = resources->LoadResourceImage(kPictureRunning, kResourceBitmap);
        ResourceManager::DrawImage(&dc, picture, 16, 20, 66, 70, kPictureKey);
        const int percent = std::clamp(meter_.Percent(), 0, 100);
        const int filled = bar_.left + bar_.Width() * percent / 100;
        dc.FillRect(Rect{bar_.left, bar_.top, filled, bar_.bottom}, kBarColour);
        dc.FillRect(Rect{filled, bar_.top, bar_.right, bar_.bottom}, kWhite);
        DrawLine(dc, LowerLine(), Rect{66, 50, 746, 64}, line);
        char number[16];
        std::snprintf(number, sizeof number, "%d%%", percent);
        DrawLine(dc, number, Rect{66, 50, bar_.right - 2, 64}, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        return 0;
    }

    ResourceManager::DrawImage(&dc, resources->LoadResourceImage(EndPicture(), kResourceBitmap), 16, 16, 66, 66,
                               kPictureKey);
    firstText_ = FoundTotalsText();
    const EndLayout layout = LayOutEndTexts();
    if (!layout.state.IsEmpty()) DrawLine(dc, StateText(), layout.state, line);
    dc.SelectFont(resources->GetFont(layout.linePx, 100, 0));
    DrawLine(dc, layout.firstShown, layout.first, line);
    DrawLine(dc, layout.secondShown, layout.second, line);
    const bool offer = !layout.tip.IsEmpty();
    if (offer) {
        dc.SelectFont(resources->GetFont(layout.tipPx, 100, 0));
        dc.SetTextColor(kDeepTipColour);
        DrawLine(dc, layout.tipShown, layout.tip, line);
        DrawLine(dc, LoadLangString("DeepScanTip2"), layout.arrow, line);
        dc.SetTextColor(kWhite);
    }
    if (UiItem* link = Item(kStripDeepScan)) link->SetRect(layout.link);
    ShowItem(kStripDeepScan, offer);
    return 0;
}

RecoveryProgressWnd::EndLayout RecoveryProgressWnd::LayOutEndTexts() {
    constexpr int kLeft = 66, kGap = 24, kLinkGap = 6;
    ResourceManager* resources = ResourceManager::GetInstance();
    const QFont linkFont = resources->GetFont(16, 500, 1);
    const auto textFont = [&](int px) { return resources->GetFont(px, 100, 0); };
    const auto widthOf = [](const QFont& font, const std::string& text) {
        return Canvas::MeasureText(font, text, Rect{0, 0, 0, 0}, DT_CALCRECT | DT_SINGLELINE).Width();
    };
    const auto cut = [&](int px, const std::string& text, int width) {
        if (width <= 0) return std::string();
        return QFontMetrics(textFont(px))
            .elidedText(QString::fromStdString(text), Qt::ElideRight, width)
            .toStdString();
    };
    // The largest size, from the usual one down, at which a line's texts
    // (each with the room `extra` adds to it) fit in `room`.
    const auto fittingPx = [&](std::initializer_list<std::pair<const std::string*, int>> texts, int room) {
        for (int px = kTextPx; px > kLeastTextPx; --px) {
            int width = 0;
            for (const auto& [text, extra] : texts) width += (text->empty() ? 0 : widthOf(textFont(px), *text)) + extra;
            if (width <= room) return px;
        }
        return kLeastTextPx;
    };
    // The texts end before the first button of the ended state.
    int right = width() - 20;
    for (int id : {kStripSave, kStripHome, kStripRecover})
        if (const UiItem* button = Item(id); button != nullptr && button->IsVisible())
            right = std::min(right, button->GetRect().left - 10);

    EndLayout out;
    const bool offer = quickDisplay_ != 0 && deepOfferAllowed_;
    // The totals and the selection share a line: the first line of the
    // offer, or the second under the state's own line.
    const int top = offer ? 18 : 40, bottom = offer ? 34 : 54;
    if (!offer) out.state = Rect{kLeft, 18, right, 34};
    out.linePx = fittingPx({{&firstText_, secondText_.empty() ? 0 : kGap}, {&secondText_, 0}}, right - kLeft);
    out.firstShown = cut(out.linePx, firstText_, right - kLeft);
    const int firstRight = kLeft + widthOf(textFont(out.linePx), out.firstShown);
    out.first = Rect{kLeft, top, firstRight, bottom};
    const int secondLeft = firstRight + kGap;
    out.secondShown = cut(out.linePx, secondText_, right - secondLeft);
    out.second = Rect{secondLeft, top, std::max(secondLeft, right), bottom};
    if (!offer) return out;

    const auto* linkItem = dynamic_cast<const UILinkItem*>(Item(kStripDeepScan));
    const std::string caption = linkItem != nullptr ? linkItem->Text() : std::string();
    const int linkWidth = widthOf(linkFont, caption);
    const std::string tip = LoadLangString("DeepScanTip");
    const std::string arrow = LoadLangString("DeepScanTip2");
    out.tipPx = fittingPx({{&tip, kLinkGap + linkWidth}, {&arrow, 0}}, right - kLeft);
    const int arrowWidth = widthOf(textFont(out.tipPx), arrow);
    out.tipShown = cut(out.tipPx, tip, right - kLeft - kLinkGap - linkWidth - arrowWidth);
    const int tipRight = kLeft + widthOf(textFont(out.tipPx), out.tipShown);
    out.tip = Rect{kLeft, 40, tipRight, 54};
    out.link = Rect{tipRight + kLinkGap, 38, tipRight + kLinkGap + linkWidth, 56};
    out.arrow = Rect{out.link.right, 40, out.link.right + arrowWidth, 54};
    return out;
}

}  // namespace UiCtrl
