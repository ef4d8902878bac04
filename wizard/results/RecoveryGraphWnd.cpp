#include "wizard/results/RecoveryGraphWnd.h"

#include <algorithm>
#include <vector>

#include "app/CountText.h"
#include "app/ResourceManager.h"
#include "app/common/ResultsBusyFlag.h"
#include "app/scan/RecoveryGraph.h"
#include "app/settings/LanguageSettings.h"
#include "app/skin/QMTMessageBox.h"
#include "browser/control/CFileSelCtrl.h"
#include "browser/control/CFileSelCtrlContainer.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/search/SearchDlg.h"
#include "browser/views/TabOrder.h"
#include "engine/FoundNodeLease.h"
#include "platform/os/Log.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/PumpingWait.h"
#include "platform/ui/UiThread.h"
#include "storage/DamageMap.h"
#include "storage/IStorageDevice.h"
#include "wizard/pages/LocationSource.h"
#include "wizard/recovery/ExportProgress.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/results/CarvedLimitText.h"
#include "wizard/results/DamageNoteBar.h"
#include "wizard/results/UnreadableAreaText.h"
#include "wizard/results/QuickRefusalText.h"
#include "wizard/results/UnscannedTargetText.h"
#include "wizard/results/GraphProgressHost.h"
#include "wizard/results/ResultsPageHooks.h"
#include "wizard/results/SelectionTip.h"

namespace UiCtrl {

using namespace platform::ui;

namespace {

constexpr int kItemHome = 203;
constexpr int kItemRecover = 205;
constexpr int kStripHeight = 80;
constexpr int kTipWidth = 436;
constexpr int kTipHeight = 128;
constexpr int kCancelCommand = 500;

// Usage events of the page.
constexpr int kUsageDeepStarted = 8466;
constexpr int kUsageQuitPaused = 8464;
constexpr int kUsageQuitRunning = 8462;
constexpr int kUsageQuitStopped = 8465;

}  // namespace

std::atomic<QWidget*> RecoveryGraphWnd::handle_{nullptr};

RecoveryGraphWnd::RecoveryGraphWnd(RecoveryGraph* graph)
    : UiSdkWndBase("RecoveryGraphWnd", 0, 0, 0),
      graph_(graph != nullptr ? graph : RecoveryGraph::GetInstance()),
      host_(std::make_unique<GraphProgressHost>(graph_)),
      strip_(host_.get()) {}

RecoveryGraphWnd::~RecoveryGraphWnd() {
    // The browser's window is a child of this page: it must go (through its
    // owner) before the page deletes its children.
    if (pageCreated_) Tip2Quit();
    stopTipThread_ = true;
    selectionEvent_.Set();
    if (tipThread_.joinable()) tipThread_.join();
    if (pageCreated_) graph_->SetProgressSink(nullptr, nullptr);
    QWidget* self = this;
    if (handle_.compare_exchange_strong(self, nullptr)) FileSelCtrl::SearchDlg::SetResultsPage(nullptr);
    LogRunTo("UiCtrl::RecoveryGraphWnd::~RecoveryGraphWnd", 0);
}

int RecoveryGraphWnd::Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) {
    UiSdkWndBase::Create(parent, left, top, right, bottom, style);
    pageCreated_ = true;
    strip_.Create(this, 1, 0, 900, kStripHeight, WS_VISIBLE);
    strip_.SetResultsPage(this);
    damageNote_ = new DamageNoteBar(this);
    graph_->SetProgressSink(&strip_, this);
    const int w = width(), h = height();
    tip_.Create(this, (w - kTipWidth) / 2, (h - kTipHeight) / 2, (w - kTipWidth) / 2 + kTipWidth,
                (h - kTipHeight) / 2 + kTipHeight, 0);
    LoadSkinItems("RecoveryGraph", this, items_);
    homeItem_ = Item(kItemHome);
    recoverItem_ = Item(kItemRecover);
    if (recoverItem_ != nullptr) recoverItem_->Enable(false);
    browser_ = FileSelCtrl::CFileSelCtrl::GetInstance();
    if (browser_ != nullptr) {
        browser_->Create(this, QRect(), FileSelCtrl::CFileSelCtrl::kControlId);
        graph_->SetResultTree(browser_);
        browser_->SetLanguage(LanguageSettings::GetInstance()->GetLanguage());
        browser_->SetSink(this);
        // Tab reads the page from the top: the strip's buttons, then the browser.
        if (FileSelCtrl::CFileSelCtrlContainer* container = browser_->Container()) {
            std::vector<QWidget*> order{&strip_};
            for (QWidget* stop : container->TabStops()) order.push_back(stop);
            FileSelCtrl::ChainTabOrder(order);
        }
    }
    ShowPageItems(false);
    handle_ = this;
    // The search dialog posts what the user typed here.
    FileSelCtrl::SearchDlg::SetResultsPage(this);
    tipThread_ = std::thread([this] { TipThread(); });
    return OnSize(0, 0);
}

void RecoveryGraphWnd::ShowPageItems(bool show) {
    if (homeItem_ != nullptr) homeItem_->Show(show);
    if (recoverItem_ != nullptr) recoverItem_->Show(show);
}

int RecoveryGraphWnd::OnLanguageChanged() {
    for (auto& [id, item] : items_) item->ReloadCaption();
    strip_.OnLanguageChanged();
    tip_.OnLanguageChanged();
    if (damageNote_ != nullptr) damageNote_->Retranslate();
    if (!selectionText_.empty()) ShowSelectionState(true);
    if (browser_ != nullptr) browser_->SetLanguage(LanguageSettings::GetInstance()->GetLanguage());
    return OnSize(0, 0);
}

int RecoveryGraphWnd::OnSize(WParam wParam, LParam lParam) {
    UiSdkWndBase::OnSize(wParam, lParam);
    const int w = width(), h = height();
    if (homeItem_ != nullptr) {
        homeItem_->SetRect(Rect{w - 270, h - 39, w - 150, h - 7});
        if (recoverItem_ != nullptr) recoverItem_->SetRect(Rect{w - 140, h - 39, w - 20, h - 7});
        const Rect home = homeItem_->GetRect();
        tipRect_ = Rect{-10, home.top + 2, 190, home.bottom};
    }
    if (strip_.GetHwnd() != nullptr) strip_.resize(std::max(w - 2, 0), strip_.height());
    if (tip_.GetHwnd() != nullptr) {
        tip_.move((w - kTipWidth) / 2, (h - kTipHeight) / 2);
        if (tip_.isVisible()) tip_.update();
    }
    // The note on unreadable areas, when there is one, sits between the
    // strip and the browser.
    int top = kStripHeight;
    if (damageNote_ != nullptr) {
        const int noteHeight = damageNote_->HeightFor(std::max(w - 2, 0));
        damageNote_->setGeometry(1, top, std::max(w - 2, 0), noteHeight);
        top += noteHeight;
    }
    if (browser_ != nullptr) {
        const QRect area(1, top, std::max(w - 2, 0), std::max(h - top, 0));
        // The browser moves only while it is visible; a page laid out while
        // hidden places it directly so it is in place when the page shows.
        if (!browser_->MoveWindow(area) && browser_->Container() != nullptr)
            browser_->Container()->setGeometry(area);
    }
    ShowPageItems(false);
    return 0;
}

LResult RecoveryGraphWnd::WindowProc(unsigned msg, WParam wParam, LParam lParam) {
    switch (msg) {
        case WM_COMMAND: return OnCommand(static_cast<int>(LowWord(wParam)), lParam);
        case kMsgScanFinished: return OnScanFinished();
        case kMsgDoSearch: return OnDoSearch(reinterpret_cast<const std::string*>(wParam));
        case kMsgCloseSearchTab:
            if (browser_ == nullptr) return -1;
            return browser_->CloseSearchTab() ? 1 : 0;
        case kMsgFreezeResults: return OnFreeze(wParam, lParam);
        case kMsgSelectionChanged: ShowSelectionState(wParam != 0); return 0;
        case kMsgSelectionText: TakeSelectionText(); return 0;
        default: return UiSdkWndBase::WindowProc(msg, wParam, lParam);
    }
}

int RecoveryGraphWnd::OnCommand(int id, LParam lParam) {
    switch (id) {
        case kPageDeepScan: return DoDeepScan();
        case kPageRecover: return OnRecovery(nullptr);
        case kPageSaveScan: return DoSaveScanResult();
        case kPageShowPauseTip: return tip_.ShowTip("Sure2Pause");
        case kPageHideTip: tip_.Hide(); return 0;
        case kPageGoHome: return GoHome();
        default:
            return platform::ui::PostMessage(parentWidget(), WM_COMMAND, static_cast<WParam>(id),
                                             reinterpret_cast<LParam>(static_cast<QWidget*>(this)))
                       ? 1
                       : 0;
    }
    (void)lParam;
}

int RecoveryGraphWnd::StartScan(int mode) {
    bool deep = mode == 1 || mode == 2 || mode == 3;
    if (deep && !graph_->CanDeepScanTarget()) {
        // No deep search serves the target's file system yet: it still gets
        // the quick pass rather than an empty result.
        WriteLog("%s: no deep search for the target, quick scan instead\r\n", "UiCtrl::RecoveryGraphWnd::StartScan");
        deep = false;
    } else if (deep && mode == 1) {
        tip_.ShowTip("TipLostPartitonScan");
    }
    // The end of a quick pass offers the deep one; a deep pass offers nothing.
    strip_.SetQuickDisplay(deep ? 0 : 1);
    // The strip runs before the scan thread starts: the thread's first
    // progress report asks it whether to go on.
    strip_.DoStart();
    graph_->DoScan(deep ? kModeDeepScan : kModeQuickScan);
    graph_->SetDeviceLossHandled(0);
    if (browser_ != nullptr) browser_->NotifyScanStart();
    if (recoverItem_ != nullptr) recoverItem_->Enable(false);
    if (homeItem_ != nullptr) homeItem_->Enable(false);
    recoveryStarted_ = 0;
    resultsSaved_ = false;
    openDialog_ = nullptr;
    selectionText_.clear();
    ShowDamageNote({});
    ShowPageItems(false);
    LogRunTo("UiCtrl::RecoveryGraphWnd::StartScan", deep ? 1 : 0);
    return 0;
}

int RecoveryGraphWnd::OnScanFinished() {
    // The page is going: the end of a pass starts nothing, says nothing.
    if (quitDone_) return 0;
    // The tip told of the scan that has ended.
    tip_.Hide();
    // A disk with nothing on it to find: said, and no deep scan of it follows.
    const std::string unscanned = FormatUnscannedTargets(graph_->GetUnscannedTargets());
    if (!unscanned.empty()) ShowMessageBox(this, unscanned.c_str(), nullptr, MB_ICONINFORMATION);
    // A file system the quick scan could not read: what is wrong with it,
    // before the deep scan that can still find its files.
    if (graph_->GetScanMode() == kModeQuickScan) {
        const std::string refused = FormatQuickRefusals(graph_->GetQuickRefusals());
        if (!refused.empty()) ShowMessageBox(this, refused.c_str(), nullptr, MB_ICONINFORMATION);
    }
    // A pass cut short by the user or by the loss of its device, or on a
    // disk that stopped answering, is no reason to read the whole device
    // again.
    if (graph_->GetScanMode() == kModeQuickScan && !strip_.IsUserStopped() && !strip_.IsDiskStopped() &&
        !graph_->GetScanReadDamage().stoppedAnswering && graph_->DeviceLossHandled() == 0 && unscanned.empty()) {
        const bool deepExists = graph_->CanDeepScanTarget();
        if (graph_->GetFoundFiles() == 0) {
            LogRunTo("UiCtrl::RecoveryGraphWnd::OnScanFinished", 0);
            if (deepExists) {
                const int result = DoDeepScan();
                if (result != 0) TellUnreadableAreas();
                TellScanEnded();
                return result;
            }
        } else if (deepExists) {
            TellScanEnded();
            ShowMessageBox(this, LoadLangString("canDeepScan").c_str(), nullptr, MB_ICONINFORMATION);
        }
        // Nothing to offer: the strip's deep-scan button would lead nowhere.
        if (!deepExists) {
            if (UiItem* deepButton = strip_.Item(kStripDeepScan)) deepButton->Show(false);
            strip_.SetQuickDisplay(0);
            strip_.update();
        }
    }
    TellScanEnded();
    // Carved files past the limit were left out: the list is not all there is.
    if (const std::string limits = FormatCarvedFileLimits(graph_->GetCarvedFileLimits()); !limits.empty())
        ShowMessageBox(this, limits.c_str(), nullptr, MB_ICONINFORMATION);
    TellUnreadableAreas();
    if (homeItem_ != nullptr) homeItem_->Enable(true);
    ShowPageItems(false);
    // Checks made while the scan ran are counted now that the trees stand still.
    selectionEvent_.Set();
    update();
    LogRunTo("UiCtrl::RecoveryGraphWnd::OnScanFinished", 1);
    return 0;
}

void RecoveryGraphWnd::TellScanEnded() {
    // Questions the main window asked while the scan ran may no longer fit.
    if (QWidget* parent = parentWidget()) platform::ui::SendMessage(parent, kMsgResultsScanEnded, 0, 0);
}

void RecoveryGraphWnd::TellUnreadableAreas() {
    // Parts of the disk did not read: what the list shows may lack them.
    // The disks' records: what the quick pass before a deep one met is in them.
    ReadDamage damage = graph_->GetScanReadDamage();
    // Stop in the question about the silent disk stopped the scan, which
    // leaves the disk's record undecided: the disk had stopped answering.
    if (strip_.IsDiskStopped()) damage.stoppedAnswering = true;
    // Folders a quick scan could not read: files they held are not listed.
    const UnreadFolders folders = graph_->GetUnreadFolders();
    // The note stays on the page while these results are shown.
    ShowDamageNote(damage, folders);
    if (const std::string text = FormatUnreadableAreas(damage, folders); !text.empty())
        ShowMessageBox(this, text.c_str(), nullptr, MB_ICONINFORMATION);
}

void RecoveryGraphWnd::ShowDamageNote(const ReadDamage& damage, const UnreadFolders& folders) {
    if (damageNote_ == nullptr) return;
    damageNote_->SetDamage(damage, folders);
    OnSize(0, 0);
}

std::string RecoveryGraphWnd::DamageNote() const {
    return damageNote_ != nullptr && damageNote_->isVisibleTo(this) ? damageNote_->text().toStdString() : std::string();
}

QWidget* RecoveryGraphWnd::DamageNoteWidget() const { return damageNote_; }

int RecoveryGraphWnd::DoDeepScan() {
    LogRunTo("UiCtrl::RecoveryGraphWnd::DoDeepScan", 0);
    if (quitDone_) return -1;
    if (!graph_->CanDeepScanTarget()) {
        // Clearing the quick results for a pass that cannot run would lose them.
        WriteLog("%s: no deep-scan controller\r\n", "UiCtrl::RecoveryGraphWnd::DoDeepScan");
        return -1;
    }
    // The deep pass starts from nothing: results not saved are lost unless
    // the user agrees.
    if (!MayDiscardResults("Sure2DeepScan")) return -2;
    ++deepScansStarted_;
    strip_.SetQuickDisplay(0);
    for (int id : {kStripHome, kStripRecover, kStripSave})
        if (UiItem* item = strip_.Item(id)) item->Show(false);
    for (int id : {kStripPause, kStripStop})
        if (UiItem* item = strip_.Item(id)) {
            item->Show(true);
            item->Enable(true);
        }
    strip_.update();
    ClearBrowser();
    graph_->StartReleaseThread(true);
    strip_.DoStart();
    graph_->DoScan(kModeDeepScan);
    recoveryStarted_ = 0;
    resultsSaved_ = false;
    selectionText_.clear();
    if (recoverItem_ != nullptr) recoverItem_->Enable(false);
    if (homeItem_ != nullptr) homeItem_->Enable(false);
    ShowPageItems(false);
    update();
    tip_.ShowTip("TipDeep");
    platform::SendUsageEvent(kUsageDeepStarted);
    return 0;
}

void RecoveryGraphWnd::ClearBrowser() {
    ShowDamageNote({});
    if (browser_ == nullptr) return;
    ResultsBusyScope busy;
    browser_->ClearResults();
}

int RecoveryGraphWnd::OnFreeze(WParam wParam, LParam lParam) {
    if (graph_->IsClosing()) return 0;
    ResultsBusyScope busy;
    return wParam != 0 ? DoFreeze(lParam) : DoUnFreeze();
}

int RecoveryGraphWnd::DoFreeze(LParam lParam) {
    tip_.Hide();
    if (busy_.load() == 1) return 0;
    busy_ = 1;
    LogRunTo("UiCtrl::RecoveryGraphWnd::DoFreeze", 1);
    const ResultsPageHooks hooks = GetResultsPageHooks();
    if (!hooks.waitDialog) return 0;
    // The wait dialog closes itself once the busy flag is 0 again.
    return hooks.waitDialog(nullptr, &busy_, static_cast<int>(lParam),
                            strip_.IsUserStopped() ? "Wait4Stoped" : "Wait4Freeze");
}

int RecoveryGraphWnd::DoUnFreeze() {
    if (busy_.load() == 1) {
        LogRunTo("UiCtrl::RecoveryGraphWnd::DoUnFreeze", 0);
        busy_ = 0;
    }
    return 0;
}

int RecoveryGraphWnd::OnDoSearch(const std::string* text) {
    if (text == nullptr || browser_ == nullptr) return -1;
    // Search and freeze share the busy flag: one waits for the other.
    if (busy_.load() == 1) return -3;
    searchText_ = *text;
    busy_ = 1;
    std::thread search;
    try {
        search = std::thread([this] {
            LogRunTo("UiCtrl::RecoveryGraphWnd::SearchThread", 0);
            if (browser_ != nullptr) browser_->SearchByName(searchText_);
            busy_ = 0;
            LogRunTo("UiCtrl::RecoveryGraphWnd::SearchThread", 1);
        });
    } catch (const std::system_error&) {
        busy_ = 0;
        return -2;
    }
    LogRunTo("UiCtrl::RecoveryGraphWnd::OnDoSearch", 0);
    const ResultsPageHooks hooks = GetResultsPageHooks();
    if (hooks.waitDialog)
        hooks.waitDialog(this, &busy_, -1, nullptr);
    // The search thread sends to the browser's windows: wait while handling events.
    WaitWhilePumping([this] { return busy_.load() == 0; });
    search.join();
    LogRunTo("UiCtrl::RecoveryGraphWnd::OnDoSearch", 1);
    return 0;
}

int RecoveryGraphWnd::DoSaveScanResult() {
    // Only what a finished scan shows can be saved.
    if (strip_.IsRunning() || strip_.HasClock() || graph_->IsScanRunning()) return -1;
    const ResultsPageHooks hooks = GetResultsPageHooks();
    if (!hooks.saveScan) {
        WriteLog("%s: saving is not available\r\n", "UiCtrl::RecoveryGraphWnd::DoSaveScanResult");
        return -1;
    }
    const int result = hooks.saveScan(*this);
    openDialog_ = nullptr;
    if (result == 0) resultsSaved_ = true;
    return result;
}

int RecoveryGraphWnd::OnRecovery(CFileNode* node) {
    const ResultsPageHooks hooks = GetResultsPageHooks();
    if (!hooks.recover) {
        WriteLog("%s: no recovery flow\r\n", "UiCtrl::RecoveryGraphWnd::OnRecovery");
        return -1;
    }
    const int result = hooks.recover(*this, node);
    openDialog_ = nullptr;
    return result;
}

int RecoveryGraphWnd::RecoverFile(CFileNode* node) { return OnRecovery(node); }

IStorageDevice* RecoveryGraphWnd::GetScanDevice(IStorageDevice*& device) {
    // The driver keeps its targets' devices alive until the next choice.
    device = graph_->GetScanDevice().get();
    return device;
}

void RecoveryGraphWnd::PauseScanForPreview(bool pause) { graph_->PauseScan(pause); }

bool RecoveryGraphWnd::IsScanPausedForPreview() const { return graph_->IsPausedForPreview() != 0; }

int RecoveryGraphWnd::UnsavedFoundFiles() const {
    if (strip_.IsRunning() || resultsSaved_ || graph_->GetScanMode() == kModeLoadedResults) return 0;
    // Results loaded from a scan-result file are saved already.
    return std::max(graph_->GetFoundFiles(), 0);
}

bool RecoveryGraphWnd::MayDiscardResults(const char* key) {
    const int found = UnsavedFoundFiles();
    if (found <= 0) return true;
    std::string question = LoadCountString(key, found);
    if (const std::size_t at = question.find("%d"); at != std::string::npos)
        question.replace(at, 2, std::to_string(found));
    return ShowMessageBox(this, question.c_str(), nullptr, MB_YESNO | MB_ICONQUESTION) == IDOK;
}

int RecoveryGraphWnd::GoHome() {
    // Home takes the place of Pause when a scan ends: a click meant for Pause
    // must not throw away what was found.
    if (!MayDiscardResults("Sure2Home")) return -1;
    strip_.SetQuickDisplay(1);
    busy_ = 0;
    Static_ClearUiOnGoHome(this);
    graph_->StartReleaseThread(false);
    graph_->AddScanPartition(nullptr, 0);
    selectionText_.clear();
    anyChecked_ = 0;
    platform::ui::PostMessage(parentWidget(), WM_COMMAND, static_cast<WParam>(kPageGoHome),
                              reinterpret_cast<LParam>(static_cast<QWidget*>(this)));
    return 0;
}

int RecoveryGraphWnd::Static_ClearUiOnGoHome(RecoveryGraphWnd* page) {
    if (page == nullptr) return -1;
    LogRunTo("UiCtrl::RecoveryGraphWnd::Static_ClearUiOnGoHome", 0);
    page->strip_.ResetForHome();
    page->ClearBrowser();
    LogRunTo("UiCtrl::RecoveryGraphWnd::Static_ClearUiOnGoHome", 1);
    page->busy_ = 0;
    return 0;
}

int RecoveryGraphWnd::ClearResultsForImport() {
    if (browser_ == nullptr) return -1;
    ClearBrowser();
    openDialog_ = nullptr;
    return 0;
}

void RecoveryGraphWnd::StopProgress() { strip_.DoStop(false); }

void RecoveryGraphWnd::WaitForScanThread() {
    // Found nodes reach the browser by messages sent to this thread: handle
    // them while the scan thread winds down. Its last step tells the strip
    // that the scan ended: the strip must still be there then.
    WaitWhilePumping([this] { return !graph_->IsScanThreadBusy(); });
}

int RecoveryGraphWnd::LostDevice(int driveLetter) {
    (void)driveLetter;  // the scan's own device is what matters
    const std::optional<PartitionEntry> target = graph_->GetScanTarget();
    if (!target) return -2;
    // The silent disk is being asked again, or the user whether to try it
    // again: that decides what becomes of it, and the notice is folded into
    // it (its reader holds no lock meanwhile, but a second wait is no use).
    const auto* recovery = dynamic_cast<const ExportProgress*>(openDialog_);
    if (strip_.AskingAboutDisk() || (recovery != nullptr && recovery->AskingAboutDisk())) return 0;
    if (target->device && target->device->GetDamageMap()->AskingAgain()) return 0;
    // One notice at a time: another that comes while the device is asked
    // is answered by that question.
    if (askingDevice_) return 0;
    // The device is asked on a thread of its own (a read under way may hold
    // it for as long as the disk takes); this one handles its events, the
    // question about a silent disk among them, until the answer.
    int ready = 0;
    askingDevice_ = true;
    platform::ui::RunOffUiThread([&ready, &target] { ready = GetLocationSource().IsDeviceReady(*target); });
    askingDevice_ = false;
    if (ready == 1) return 0;
    if (!isVisible()) return -4;
    if (graph_->DeviceLossHandled() != 0) return 0;
    graph_->SetDeviceLossHandled(1);
    // The notice names what the loss stopped: a scan, when one ran. A
    // recovery says it in its own result.
    const bool scanRan = graph_->IsScanRunning();
    graph_->StopController();
    StopProgress();
    if (openDialog_ != nullptr) {
        if (dynamic_cast<ExportProgress*>(openDialog_) != nullptr)
            platform::ui::PostMessage(openDialog_, WM_COMMAND, static_cast<WParam>(ExportProgress::kDeviceLostCommand), 0);
        else if (dynamic_cast<ExportResult*>(openDialog_) == nullptr)
            platform::ui::PostMessage(openDialog_, WM_COMMAND, static_cast<WParam>(kCancelCommand), 0);
        openDialog_ = nullptr;
    }
    if (scanRan) ShowMessageBox(this, LoadLangString("LostDevice").c_str(), nullptr, MB_OK);
    WaitForScanThread();
    return 0;
}

int RecoveryGraphWnd::Tip2Quit() {
    if (quitDone_) return 0;
    quitDone_ = true;
    const int state = strip_.GetState();
    if (state == kProgressPaused) platform::SendUsageEvent(kUsageQuitPaused);
    if (!strip_.IsUserStopped() && state != kProgressPaused && recoveryStarted_ == 0 && isVisible())
        platform::SendUsageEvent(kUsageQuitRunning);
    if (strip_.IsUserStopped() && recoveryStarted_ == 0) platform::SendUsageEvent(kUsageQuitStopped);
    graph_->SetResultTree(nullptr);
    graph_->StopController();
    strip_.DoStop(false);
    LogRunTo("UiCtrl::RecoveryGraphWnd::Tip2Quit", 0);
    // The scan's thread reports into the strip until its end, whether or not
    // a browser shows what it found; the page starts no pass meanwhile.
    WaitForScanThread();
    if (browser_ != nullptr) {
        ClearBrowser();
        browser_->SetSink(nullptr);
        FileSelCtrl::CFileSelCtrl::DestroyInstance();
        browser_ = nullptr;
        LogRunTo("UiCtrl::RecoveryGraphWnd::Tip2Quit", 1);
    }
    return 0;
}

void RecoveryGraphWnd::OnSelectionChanged(bool anyChecked) {
    PostMessage(kMsgSelectionChanged, anyChecked ? 1 : 0, 0);
}

void RecoveryGraphWnd::ShowSelectionState(bool anyChecked) {
    anyChecked_ = anyChecked ? 1 : 0;
    selectionEvent_.Set();
    if (recoverItem_ != nullptr) recoverItem_->Enable(anyChecked);
    strip_.EnableRecover(anyChecked);
    if (recoverItem_ != nullptr) {
        const Rect r = recoverItem_->GetRect();
        update(QRect(r.left, r.top, r.right - r.left + 8, r.bottom - r.top));
    }
}

void RecoveryGraphWnd::TipThread() {
    while (!stopTipThread_.load() && !graph_->IsClosing()) {
        if (!selectionEvent_.Wait(1000) || stopTipThread_.load()) continue;
        std::string text;
        if (anyChecked_.load() != 0) {
            // The engine's trees grow while a scan runs; the count waits for
            // its end (the end wakes this thread again).
            if (graph_->IsScanRunning()) continue;
            // Results released from here on wait until the count is done.
            const FoundNodeLease::Hold hold = FoundNodeLease::Take(FoundNodeLease::Current());
            if (!hold) continue;
            const std::vector<CFileSystemNode*> roots = graph_->GetRootNodes();
            if (roots.empty()) continue;
            CheckedSummary summary;
            if (FileSelCtrl::CFileSelCtrl* browser = browser_; browser != nullptr) {
                std::lock_guard modelLock(browser->Manager().Lock());
                summary = SumCheckedFiles(roots);
            } else {
                summary = SumCheckedFiles(roots);
            }
            text = FormatSelectionTip(LoadCountString("SelectedFileTip", summary.files), summary);
        }
        {
            std::lock_guard lock(selectionMutex_);
            pendingSelection_ = std::move(text);
        }
        PostMessage(kMsgSelectionText, 0, 0);
    }
}

void RecoveryGraphWnd::TakeSelectionText() {
    {
        std::lock_guard lock(selectionMutex_);
        selectionText_ = pendingSelection_;
    }
    strip_.SetSelectionText(selectionText_);
    strip_.update();
    if (recoverItem_ != nullptr) recoverItem_->Enable(anyChecked_.load() != 0);
    update(QRect(tipRect_.left, tipRect_.top, tipRect_.right - tipRect_.left, tipRect_.bottom - tipRect_.top));
}

std::string RecoveryGraphWnd::SelectionText() const { return selectionText_; }

}  // namespace UiCtrl
