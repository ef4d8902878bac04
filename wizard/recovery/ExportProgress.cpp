#include "wizard/recovery/ExportProgress.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

#include "app/LabelText.h"
#include "app/ResourceManager.h"
#include "app/scan/HeldReadWords.h"
#include "app/scan/RecoveryGraph.h"
#include "app/skin/QMTMessageBox.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/writer/CRecoverFileTask.h"
#include "engine/writer/FileClusterLocator.h"
#include "engine/writer/CRecoverTreeTask.h"
#include "engine/writer/SourceBound.h"
#include "engine/writer/RecoverResult.h"
#include "platform/os/CheckedFormat.h"
#include "platform/os/Log.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Messages.h"
#include "storage/DamageMap.h"
#include "storage/DiskHeldRead.h"
#include "storage/DiskSilenceQuestion.h"
#include "storage/IStorageDevice.h"
#include "wizard/recovery/CheckedTotals.h"

using namespace platform::ui;

ExportProgress::ExportProgress(QWidget* parent, RecoveryGraph* graph)
    : HomeBaseDialog(kPopupTemplate, parent), graph_(graph != nullptr ? graph : RecoveryGraph::GetInstance()) {}

ExportProgress::~ExportProgress() {
    diskQuestion_.Answer(false);
    hold_.ReleaseAll();
    JoinWorker();
}

int ExportProgress::CancelCode() const {
    hold_.Wait();
    return cancelled_.load() != 0 ? kCallbackCancelled : 0;
}

void ExportProgress::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

std::string ExportProgress::CurrentFile() const {
    std::lock_guard lock(nameMutex_);
    return currentFile_;
}

std::string ExportProgress::FileLine() const { return JoinLabel(LoadLangString("RecoveryFile"), CurrentFile()); }

std::string ExportProgress::DatedFolderName(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    const auto format = [&](const std::string& pattern) {
        return platform::FormatChecked(pattern, local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour,
                                       local.tm_min, local.tm_sec);
    };
    const std::string pattern = LoadLangString("RecoveredFolder");
    std::string name = pattern.empty() ? std::string() : format(pattern);
    // A language text that does not take the six numbers, or that would make
    // more than one folder level or none, gives way to the English name.
    if (name.empty() || name == pattern || name.find('/') != std::string::npos || name == "." || name == ".." ||
        name.size() > 255)
        name = format(kDefaultFolderPattern);
    return name;
}

bool ExportProgress::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("ExportProgress");
    // The export ends only through the worker's finish or a confirmed cancel.
    if (CaptionItem* close = FindCaptionItem(kClose)) close->Show(false);
    SetTimer(kTimerId, 100);
    worker_ = std::thread([this] { ExportThread(); });
    return result;
}

int ExportProgress::ExportThread() {
    // The recovery checks the guessed files' bytes it writes; the background
    // checks end first, so no mark changes under the writer.
    graph_->StopContentChecks();
    // A disk that stops answering is not given up before the user says so.
    std::optional<disk_silence::QuestionScope> silence;
    silence.emplace([this] { return AskDiskAgain(); });
    const std::shared_ptr<IStorageDevice> device = graph_->GetScanDevice();
    // The scan's controller knows the partitions it rebuilt; it owns the
    // found nodes, so it stays until this export has ended.
    writer::ScanClusterLocator locator(graph_->GetController());
    int result = kRecoverDone;
    if (node_ != nullptr) {
        IFileProperties* properties = node_->GetProperties();
        if (properties != nullptr) {
            SetCurrentFile(properties->GetName());
            OnBegin(1, properties->GetFileSize());
            CRecoverFileTask task;
            task.SetClusterLocator(&locator);
            const int written = task.Execute(this, device.get(), node_, target_, false);
            result = written != 0 ? kRecoverDone
                                  : (task.GetResult() == kRecoverCancelled ? kRecoverCancelled : kRecoverFailed);
            // Cut short by a cancel, or nothing of it read: not written.
            if (task.GetResult() == kRecoverDiskSilent) diskStopped_ = true;
            if (task.GetResult() == kRecoverCancelled || task.GetResult() == kRecoverDiskSilent)
                OnFileNotWritten(properties->GetName());
            const std::size_t slash = target_.rfind('/');
            if (slash != std::string::npos) target_.resize(slash + 1);
        }
    } else {
        if (target_.empty() || target_.back() != '/') target_ += '/';
        target_ += DatedFolderName(std::time(nullptr));
        const std::vector<CFileSystemNode*> roots = graph_->GetRootNodes();
        if (!roots.empty()) {
            const recovery::CheckedTotals totals = recovery::RecountCheckedTotals(roots);
            OnBegin(static_cast<std::int32_t>(std::min<std::int64_t>(totals.files, INT32_MAX)), totals.bytes);
            // What all roots write together stays within the disk's bytes.
            const writer::ByteLimits limits =
                writer::CutFiles(writer::CheckedFilesToWrite(roots, device.get(), locator));
            bool ended = false;
            bool first = true;
            for (CFileSystemNode* root : roots) {
                if (root == nullptr || root->GetCheckState() == kUnchecked) continue;
                // A cancel between roots leaves the roots still to come; one
                // after the last root's files leaves nothing unwritten.
                if (!ended && !first && CancelCode() != 0) {
                    result = kRecoverCancelled;
                    ended = true;
                }
                first = false;
                // The roots after an early end are named, not written.
                if (ended) {
                    CRecoverTreeTask::NameNotWritten(this, root);
                    continue;
                }
                CRecoverTreeTask task;
                task.SetClusterLocator(&locator);
                task.SetByteLimits(&limits);
                const int rootResult = task.Execute(this, device.get(), root, target_);
                // A root that failed does not keep the others from being written.
                if (rootResult == kRecoverCancelled) {
                    result = kRecoverCancelled;
                    ended = true;
                    continue;
                }
                if (rootResult != kRecoverDone) result = kRecoverFailed;
                // Nothing more reads from a disk that stopped answering.
                if (rootResult == kRecoverDiskSilent) {
                    diskStopped_ = true;
                    ended = true;
                }
            }
        }
    }
    // A cancel that reached no report of the writer came after its last
    // file: everything was written.
    result_ = result;
    if (device) {
        const ReadDamage met = device->GetDamageMap()->GetReadDamage();
        otherDiskAtPath_ = met.otherDiskAtPath;
        untoldDiskAtPath_ = met.untoldDiskAtPath;
        heldReadGivenUp_ = met.heldReadGivenUp;
    }
    silence.reset();
    LogRunTo("ExportProgress::ExportThread", result);
    PostMessage(WM_COMMAND, kFinishedCommand, 0);
    return result;
}

int ExportProgress::OnBegin(std::int32_t fileCount, std::int64_t totalBytes) {
    totalFiles_ = fileCount;
    totalBytes_ = totalBytes;
    return 0;
}

int ExportProgress::OnFilesDone(int n) {
    filesDone_ += n;
    return CancelCode();
}

int ExportProgress::OnBytesDone(std::int64_t n) {
    const std::int64_t total = totalBytes_.load();
    if (total != 0) {
        const std::int64_t done = bytesDone_ += n;
        // Files can turn out larger than counted: the bar never passes 100.
        const __int128 percent = static_cast<__int128>(done) * 100 / total;
        percent_ = static_cast<int>(std::clamp<__int128>(percent, 0, 100));
    }
    return CancelCode();
}

int ExportProgress::OnFileClosed(int) { return CancelCode(); }

int ExportProgress::SetCurrentFile(const char* name) {
    if (name != nullptr) {
        std::lock_guard lock(nameMutex_);
        currentFile_ = name;
    }
    nameChanged_ = true;
    return CancelCode();
}

int ExportProgress::CheckCancel() { return CancelCode(); }

int ExportProgress::OnFileDamaged(const char* path, std::int64_t unreadableSectors, std::int64_t missingBytes, bool) {
    {
        std::lock_guard lock(damagedMutex_);
        DamagedFile file{path != nullptr ? path : "", unreadableSectors, missingBytes};
        if (!brokenPath_.empty() && brokenPath_ == file.path) {
            file.contentBroken = true;
            file.content = brokenContent_;
        }
        brokenPath_.clear();
        if (notReadPath_ == file.path) file.notReadSectors = notReadSectors_;
        notReadPath_.clear();
        notReadSectors_ = 0;
        damaged_.push_back(std::move(file));
    }
    return CancelCode();
}

void ExportProgress::OnFileSectorsNotRead(const char* path, std::int64_t sectors) {
    std::lock_guard lock(damagedMutex_);
    notReadPath_ = path != nullptr ? path : "";
    notReadSectors_ = sectors;
}

void ExportProgress::OnFileContentBroken(const char* path, const ContentCheckResult& content) {
    std::lock_guard lock(damagedMutex_);
    brokenPath_ = path != nullptr ? path : "";
    brokenContent_ = content;
}

int ExportProgress::OnFileNotChecked(const char* path) {
    {
        std::lock_guard lock(damagedMutex_);
        notChecked_.emplace_back(path != nullptr ? path : "");
    }
    return CancelCode();
}

std::vector<std::string> ExportProgress::NotCheckedFiles() const {
    std::lock_guard lock(damagedMutex_);
    return notChecked_;
}

void ExportProgress::OnFileNotWritten(const char* path) {
    std::lock_guard lock(damagedMutex_);
    notWritten_.emplace_back(path != nullptr ? path : "");
}

void ExportProgress::OnFileContentChecked(CFileNode* node, const ContentCheckResult& content) {
    if (node == nullptr) return;
    std::lock_guard lock(damagedMutex_);
    checkedHere_.emplace_back(node, content);
}

void ExportProgress::SettleCheckedFiles() {
    std::vector<std::pair<CFileNode*, ContentCheckResult>> checked;
    {
        std::lock_guard lock(damagedMutex_);
        checked.swap(checkedHere_);
    }
    IResultBrowser* tree = graph_->GetResultTree();
    for (const auto& [node, content] : checked) {
        IFileProperties* properties = node->GetProperties();
        if (properties == nullptr || !SettleByContent(*properties, content)) continue;
        if (tree != nullptr) tree->FileMarksChanged(node);
    }
}

std::vector<std::string> ExportProgress::NotWrittenFiles() const {
    std::lock_guard lock(damagedMutex_);
    return notWritten_;
}

std::vector<ExportProgress::DamagedFile> ExportProgress::DamagedFiles() const {
    std::lock_guard lock(damagedMutex_);
    return damaged_;
}

bool ExportProgress::OnCommand(WParam wParam, LParam lParam) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id == kCancelCommand) {
        AskToCancel();
    } else if (id == kDeviceLostCommand) {
        if (!finished_) {
            diskStopped_ = true;
            cancelled_ = 1;
            diskQuestion_.LookAtStops();
        }
    } else if (id == kDiskSilentCommand) {
        // Asked once the cancel question, when open, is answered.
        if (!asking_) AnswerDiskQuestion();
    } else if (id == kFinishedCommand) {
        if (asking_)
            finishPending_ = true;  // the answer comes first
        else
            Finish();
    }
    return HomeBaseDialog::OnCommand(wParam, lParam);
}

void ExportProgress::reject() {
    // Asked from the dialog's own command, not inside the close event.
    if (!finished_) PostMessage(WM_COMMAND, kCancelCommand, 0);
}

void ExportProgress::AskToCancel() {
    if (asking_ || finished_) return;
    asking_ = true;
    hold_.Hold();
    const std::string question = LoadLangString("ConfirmCancel");
    const bool yes = ShowMessageBox(nullptr, question.c_str(), nullptr, MB_YESNO | MB_ICONQUESTION) == IDOK;
    asking_ = false;
    // The worker may have ended while the question was open: its files are
    // all written and the cancel has nothing left to stop.
    if (yes && !finishPending_) {
        cancelled_ = 1;
        diskQuestion_.LookAtStops();
        platform::SendUsageEvent(kUsageCancelConfirmed);
    }
    // The writer met a silent disk while the question was open: a cancel
    // is its answer, else it is asked now.
    AnswerDiskQuestion();
    hold_.Release();
    if (finishPending_) Finish();
}

bool ExportProgress::AskDiskAgain() {
    if (Cancelled()) return false;
    // A cancel while another disk's question is open ends the wait in line.
    return diskQuestion_.Ask([this] { PostMessage(WM_COMMAND, kDiskSilentCommand, 0); },
                             [this] { return Cancelled(); });
}

void ExportProgress::AnswerDiskQuestion() {
    if (!diskQuestion_.Pending()) return;
    bool again = false;
    if (!Cancelled() && !finished_) {
        asking_ = true;
        LogRunTo("ExportProgress::AskDiskAgain", 0);
        again = diskQuestion_.ShowForAsked(this, "DiskSilentRecovery", "DiskHeldRecovery");
        asking_ = false;
    }
    diskQuestion_.Answer(again && !Cancelled());
}

void ExportProgress::Finish() {
    // The worker posts its finish as its last step: it is about to return.
    finishPending_ = false;
    finished_ = true;
    // Nothing is waited for any more.
    slowText_.clear();
    JoinWorker();
    // The nodes live while the results are shown, which this dialog's owner
    // keeps until it returns.
    SettleCheckedFiles();
    KillTimer(kTimerId);
    EndDialog(result_.load() == kRecoverCancelled ? IDCANCEL : IDOK);
}

void ExportProgress::OnTimer(int id) {
    if (id != kTimerId) return;
    // Said, never decided on: the read is waited for until it comes back,
    // the user cancels or, asked, stops.
    const std::optional<disk_held_read::Held> held = disk_held_read::Current();
    std::string slow = held ? SlowReadLine(*held, HeldForMs(*held)) : std::string();
    const bool slowChanged = slow != slowText_;
    slowText_ = std::move(slow);
    const int percent = percent_.load();
    if (slowChanged || percent != paintedPercent_ || nameChanged_.exchange(false)) {
        paintedPercent_ = percent;
        update();
    }
}

int ExportProgress::DrawBackground(Canvas& dc) { return FillDialogFooter(dc, this); }

int ExportProgress::DrawTexts(Canvas& dc) {
    ResourceManager* rm = ResourceManager::GetInstance();
    const QFont oldFont = dc.SelectFont(rm->GetFont(16, 100, 0));
    const ColorRef oldColour = dc.SetTextColor(Rgb(33, 33, 33));
    Rect line{15, 60, 432, 80};
    dc.DrawText(FileLine(), line, DT_END_ELLIPSIS | DT_VCENTER | DT_SINGLELINE);
    const Rect track{15, 80, 432, 100};
    dc.FillRect(track, Rgb(255, 255, 255));
    dc.FrameRect(track, Rgb(181, 216, 238));
    const int percent = std::clamp(percent_.load(), 0, 100);
    if (percent > 0) dc.FillRect(Rect{15, 80, 15 + percent * 417 / 100, 100}, Rgb(38, 160, 218));
    if (!slowText_.empty()) {
        // Beside the Cancel button, on two lines when it needs them.
        dc.SelectFont(rm->GetFont(13, 100, 0));
        Rect slow{15, 104, 342, 146};
        dc.DrawText(slowText_, slow, DT_WORDBREAK | DT_END_ELLIPSIS);
    }
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    return 0;
}
