/*
 * Carries one recovery from the request to its result. OnRecovery counts what is to be written,
 * may show the in-scan tip, obtains a target, runs the export in a modal dialog and then shows the
 * result; leaving before the export gives a negative code. A given node gets its target from
 * ChooseSaveFile, a null node stands for the checked files and uses SelExportPathDlg, and both
 * targets are tested with the environment that Checks builds. The page is reached through the
 * functions in host_, and g_recoveryReported tells TakeRecoveryReported that an export began.
 */
#include "wizard/recovery/RecoveryFlow.h"

#include <atomic>
#include <chrono>
#include <filesystem>

#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "app/skin/QMTMessageBox.h"
#include "app/tips/RecoveryTipInScanDlg.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "platform/os/Log.h"
#include "platform/os/Paths.h"
#include "platform/os/Profile.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Prompts.h"
#include "wizard/recovery/CheckedTotals.h"
#include "wizard/recovery/ExportProgress.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/SaveFileChoice.h"
#include "wizard/recovery/SelExportPathDlg.h"

using namespace platform::ui;

namespace UiCtrl {

namespace {

std::atomic<int> g_recoveryReported{0};

// Usage codes of a recovery.
constexpr int kUsageStartPaused = 8459;
constexpr int kUsageStartStopped = 8460;
constexpr int kUsageStartOther = 8461;
// Same value as SelExportPathDlg::kUsagePathChosen, so the folder dialog and OnRecovery report a
// chosen target under one code.
constexpr int kUsageTarget = 12300;
constexpr int kUsageSeconds = 12302;
constexpr int kUsageKiB = 12296;
constexpr int kUsageFiles = 12297;
constexpr int kUsageFailedRecoveries = 12301;

// The files the export wrote but not whole, by their names, for the result dialog.
std::vector<ExportResult::DamagedFile> DamagedOf(const ExportProgress& progress) {
    // The initialisers below are positional and must keep the field order of
    // ExportResult::DamagedFile. Only the last path component is kept, so files of the same name
    // from different folders appear as equal entries.
    std::vector<ExportResult::DamagedFile> out;
    for (const ExportProgress::DamagedFile& file : progress.DamagedFiles())
        out.push_back({std::filesystem::path(file.path).filename().string(), file.unreadableSectors, file.missingBytes,
                       file.contentBroken, file.content, file.notReadSectors});
    return out;
}

// The files the export wrote whose place is guessed and whose bytes no check
// settled, by their names.
std::vector<std::string> NotCheckedOf(const ExportProgress& progress) {
    std::vector<std::string> out;
    for (const std::string& path : progress.NotCheckedFiles())
        out.push_back(std::filesystem::path(path).filename().string());
    return out;
}
constexpr int kUsageWhilePreviewPaused = 12308;
constexpr int kUsageExtendTable = 3584;

// Counts bytes: a text of 300 bytes keeps its first 259, one of 259 or fewer is returned
// unchanged.
std::string Cut259(std::string text) {
    if (text.size() > 259) text.resize(259);
    return text;
}

// Sent once for each export that ran, whatever its outcome; the early returns of OnRecovery do not
// reach it.
void ReportClosing() {
    const std::string extend = platform::ProfileGetString(platform::ConfigDir() / "kivrot.ini", "UserExperience",
                                                          "ExtendTable", "");
    platform::SendUsageObjectText(kUsageExtendTable, Cut259(extend).c_str());
    platform::SendUsagePair(3, 100);
}

}  // namespace

// The exchange reads and clears in one atomic step, so a recovery that starts between a separate
// read and a clear could not be lost.
bool TakeRecoveryReported() { return g_recoveryReported.exchange(0) != 0; }

// graph_ is read from host_, not from the parameter, which has been moved from by then. This
// relies on host_ being declared before graph_.
RecoveryFlow::RecoveryFlow(RecoveryFlowHost host)
    : host_(std::move(host)), graph_(host_.graph != nullptr ? host_.graph : RecoveryGraph::GetInstance()) {}

void RecoveryFlow::SetOpenDialog(QWidget* dialog) {
    if (host_.setOpenDialog) host_.setOpenDialog(dialog);
}

// Starts from the graph's own checks and replaces space, onScannedDevice, warn and need one by
// one. A host that gives only space thus keeps the graph's scanned-device test and its measure of
// the room needed.
recovery::TargetCheckEnv RecoveryFlow::Checks() const {
    recovery::TargetCheckEnv env = recovery::ScanTargetCheckEnv(*graph_);
    const recovery::TargetCheckEnv& given = host_.checks;
    if (given.space) env.space = given.space;
    if (given.onScannedDevice) env.onScannedDevice = given.onScannedDevice;
    if (given.warn) env.warn = given.warn;
    if (given.need) env.need = given.need;
    return env;
}

// Gives 0 without checking when the node is null, the path is empty or the node has no properties,
// so 0 alone does not prove that a path was tested.
int RecoveryFlow::CheckSavePath(CFileNode* node, const std::string& path) {
    return recovery::CheckSaveFile(node, path, Checks());
}

// Needs a node whose properties are not null; OnRecovery tests that before it calls.
std::string RecoveryFlow::ChooseSaveFile(CFileNode* node) {
    const char* name = node->GetProperties()->GetName();
    const recovery::SaveFileChoice choice = recovery::MakeSaveFileChoice(name != nullptr ? name : "");
    std::string suggested = choice.name;
    // With a remembered folder "/media/usb" and the name "a.jpg" the prompt offers
    // "/media/usb/a.jpg"; without one it offers the bare name.
    if (!graph_->LastRecoveryFolder().empty())
        suggested = (std::filesystem::path(graph_->LastRecoveryFolder()) / choice.name).string();
    const std::optional<std::string> chosen = GetPrompts().SaveFileName(host_.parent, "", suggested, choice.filter);
    if (!chosen || chosen->empty()) return {};
    // The extension is added before the checks, so the path that is checked is the very path that
    // is returned.
    const std::string path = recovery::CompleteSavePath(*chosen, choice.extension);
    const std::size_t slash = path.rfind('/');
    // Remembered before the check, so after a refusal the next prompt still opens with the folder
    // the user picked.
    if (slash != std::string::npos) graph_->SetLastRecoveryFolder(path.substr(0, slash));
    if (CheckSavePath(node, path) != 0) return {};
    return path;
}

// The order matters: the totals come first so that an empty request ends before any target is
// asked for, and the target is settled before the export starts.
int RecoveryFlow::OnRecovery(CFileNode* node) {
    const int state = host_.scanState ? host_.scanState() : kScanStateOther;
    // Sent before any test, so requests that end early are counted as starts too.
    platform::SendUsageEvent(state == kScanStatePaused    ? kUsageStartPaused
                             : state == kScanStateStopped ? kUsageStartStopped
                                                          : kUsageStartOther);
    LogRunTo("UiCtrl::RecoveryGraphWnd::OnRecovery", node != nullptr ? 1 : 0);

    // Totals of what is to be written.
    recovery::CheckedTotals totals;
    if (node != nullptr) {
        if (node->GetProperties() == nullptr) return kRecoveryNoProperties;
        totals = {1, node->GetProperties()->GetFileSize()};
    } else {
        // Must come before the recount, which takes the checked files from the graph's roots.
        if (host_.updateCheckStates) host_.updateCheckStates();
        const std::vector<CFileSystemNode*> roots = graph_->GetRootNodes();
        if (roots.empty()) return kRecoveryNoRoots;
        totals = recovery::RecountCheckedTotals(roots);
        // No checked file (a scan that found none, folders that hold none):
        // there is nothing to write, and no folder is made for it.
        if (totals.files == 0) {
            ShowMessageBox(host_.parent, LoadLangString("NothingToRecover").c_str(), nullptr, MB_ICONINFORMATION);
            return kRecoveryNothingChecked;
        }
    }

    // A scan held for a preview is incomplete: say so once.
    if (graph_->IsPausedForPreview() != 0 && graph_->TipShown() == 0 &&
        platform::ProfileGetInt(platform::ConfigDir() / "Config.dat", "register", "ShowTip", 1) == 1) {
        // Stays false unless the tip is accepted, so closing it any other way ends the recovery.
        bool goOn = false;
        if (host_.showInScanTip) {
            goOn = host_.showInScanTip();
        } else {
            RecoveryTipInScanDlg tip(nullptr);
            goOn = tip.DoModal() == IDOK;
        }
        if (!goOn) return kRecoveryTipDismissed;
    }
    // A tip marked as shown spares this one run; from the next request on it is tested again.
    graph_->SetTipShown(0);

    std::string target;
    if (node != nullptr) {
        target = ChooseSaveFile(node);
        if (target.empty()) return kRecoveryTargetRefused;
    } else {
        FolderTreeSources sources = host_.folderTreeSources ? host_.folderTreeSources() : DefaultFolderTreeSources();
        SelExportPathDlg dialog(host_.parent, graph_, std::move(sources));
        // Replaces the checks the dialog made for itself in its constructor, so the host's answers
        // apply here as they do for a single file.
        dialog.SetCheckEnv(Checks());
        // The page holds a pointer to a local object, so it must be cleared as soon as DoModal
        // returns; the progress and result dialogs below follow the same pattern.
        SetOpenDialog(&dialog);
        const int answer = dialog.DoModal();
        SetOpenDialog(nullptr);
        if (answer != IDOK) return kRecoveryTargetRefused;
        target = dialog.Path();
    }
    platform::SendUsageObjectText(kUsageTarget, Cut259(target).c_str());

    // Set before the dialog runs, so it stays set for an export that is cancelled or fails.
    g_recoveryReported = 1;
    const auto started = std::chrono::steady_clock::now();
    ExportProgress progress(host_.parent, graph_);
    progress.SetNode(node);
    progress.SetTarget(target);
    // Read once before the export, so that the freeze and the later usage event go by the same
    // answer.
    const bool pausedForPreview = graph_->IsPausedForPreview() != 0;
    // Lists are frozen only for a run over the checked files. The result is kept because the
    // unfreeze after the dialog must match the freeze before it.
    const bool freeze = !pausedForPreview && node == nullptr && host_.updateCheckStates && host_.freezeLists;
    if (freeze) host_.freezeLists(true);
    SetOpenDialog(&progress);
    const int answer = progress.DoModal();
    SetOpenDialog(nullptr);
    if (freeze) host_.freezeLists(false);
    if (pausedForPreview) platform::SendUsageEvent(kUsageWhilePreviewPaused);

    // A steady clock keeps changes of the system time out of the figure, and the cast drops
    // fractions: 59.9 seconds are sent as 59.
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    // Success means every file was written: a recovery that lost files is a
    // failure the user has to hear about, however many others were written.
    // A cancel answered after the last file was written stopped nothing.
    const std::int64_t failed = progress.TotalFiles() - progress.FilesDone();
    // With 10 files in total and 9 done, failed is 1 and the run is unsuccessful even if the
    // dialog gave IDOK and a result of 0.
    const bool success = answer == IDOK && progress.Result() == 0 && failed <= 0;
    platform::SendUsageEvent(kUsageSeconds, seconds);
    if (success) {
        // Here the totals counted before the export are sent; the unsuccessful branch sends the
        // progress figures. The division drops the rest, so 1535 bytes count as 1.
        platform::SendUsageEvent(kUsageKiB, totals.bytes / 1024);
        platform::SendUsageEvent(kUsageFiles, totals.files);
        ExportResult result(host_.parent, graph_);
        result.SetTarget(progress.Target());
        result.SetSuccess(1);
        // Damaged files do not make the run unsuccessful: they were written, so the result dialog
        // names them instead.
        result.SetDamagedFiles(DamagedOf(progress));
        result.SetNotCheckedFiles(NotCheckedOf(progress));
        result.SetWrittenFiles(progress.FilesDone());
        SetOpenDialog(&result);
        const int value = result.DoModal();
        SetOpenDialog(nullptr);
        ReportClosing();
        return value;
    }
    platform::SendUsageEvent(kUsageKiB, progress.BytesDone() / 1024);
    platform::SendUsageEvent(kUsageFiles, progress.FilesDone() + 1);
    // Incremented first, so the event carries the count including this run. The caller reads it
    // back through FailedRecoveries.
    platform::SendUsageEvent(kUsageFailedRecoveries, ++failedRecoveries_);
    ReportClosing();
    // Not everything was written: say how much was lost and, when the
    // recovery ended early (a cancel, the disk's silence), which files it
    // did not write, so none is taken for recovered.
    const bool cancelled = (answer != IDOK || progress.Cancelled()) && !progress.DiskStopped();
    ExportResult result(host_.parent, graph_);
    result.SetTarget(progress.Target());
    result.SetSuccess(0);
    // failed can be 0 or less here, when the answer or the result code alone made the run
    // unsuccessful; the dialog then gets 0.
    result.SetFailedFiles(failed > 0 ? failed : 0, progress.TotalFiles());
    result.SetDamagedFiles(DamagedOf(progress));
    result.SetNotCheckedFiles(NotCheckedOf(progress));
    result.SetWrittenFiles(progress.FilesDone());
    result.SetNotWrittenFiles(progress.NotWrittenFiles());
    result.SetCancelled(cancelled);
    // A stopped disk outranks a cancel: if both happened, cancelled is already false and only this
    // flag is set, so the dialog is never given both reasons.
    result.SetDiskStopped(!cancelled && progress.DiskStopped());
    result.SetOtherDiskAtPath(progress.OtherDiskAtPath(), progress.UntoldDiskAtPath());
    result.SetHeldReadGivenUp(progress.HeldReadGivenUp());
    SetOpenDialog(&result);
    result.DoModal();
    SetOpenDialog(nullptr);
    // The dialog's own value is dropped here, unlike after a success.
    return kRecoveryNotSuccessful;
}

}  // namespace UiCtrl
