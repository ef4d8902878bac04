#include "browser/preview/PreviewDispatch.h"

#include <QApplication>
#include <QCoreApplication>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>

#include "app/ResourceManager.h"
#include "app/skin/QMTMessageBox.h"
#include "browser/cache/CFileListData.h"
#include "browser/cache/CFileSelDefRecoveryCB.h"
#include "browser/cache/CTempPathNameSingle.h"
#include "browser/cache/ListCompanions.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/model/FileList_Item.h"
#include "browser/model/IFileSelCtrlSink.h"
#include "browser/preview/CFilePreViewDlg.h"
#include "browser/preview/CRtfPreviewerDlg.h"
#include "browser/preview/CompoundFile.h"
#include "browser/preview/DocumentViewer.h"
#include "browser/preview/GraphicsExtensions.h"
#include "browser/preview/PreviewTexts.h"
#include "browser/preview/RtfReader.h"
#include "browser/views/CFileTreeCtrl.h"
#include "browser/views/WaitGuards.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/writer/CRecoverFileTask.h"
#include "engine/writer/FileClusterLocator.h"
#include "platform/os/UsageReport.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/IStorageDevice.h"

namespace FileSelCtrl {
namespace {

constexpr const char* kProgramTitle = "Quarvelton Data Recovery";
constexpr int kInformation = 0x40;
constexpr int kWarning = 0x30;
constexpr int kUsagePausedScan = 12307;
constexpr int kUsagePreviewShown = 8489;
constexpr int kUsagePreviewAsked = 8480;

PreviewDialogRunner& Runner() {
    static PreviewDialogRunner runner;
    return runner;
}

void Tell(QWidget* owner, PreviewText text) {
    ShowMessageBox(owner, GetPreviewText(text).c_str(), kProgramTitle, kInformation);
}

// The thumbnail worker of the shown list stops its job and keeps its queue.
class ThumbnailHold {
public:
    ThumbnailHold() { Set(true); }
    ~ThumbnailHold() { Release(); }
    ThumbnailHold(const ThumbnailHold&) = delete;
    ThumbnailHold& operator=(const ThumbnailHold&) = delete;
    void Release() {
        if (held_) Set(false);
    }

private:
    void Set(bool hold) {
        held_ = hold;
        CompanionsOf(CFileListData::GetCurrent()).thumbnails.HoldForPreview(hold);
    }
    bool held_ = false;
};

// A running scan stays paused while this lives (the sink resumes only what it paused).
class ScanHold {
public:
    explicit ScanHold(IFileSelCtrlSink* sink) : sink_(sink) {
        if (sink_) sink_->PauseScanForPreview(true);
    }
    ~ScanHold() {
        if (sink_) sink_->PauseScanForPreview(false);
    }
    ScanHold(const ScanHold&) = delete;
    ScanHold& operator=(const ScanHold&) = delete;

private:
    IFileSelCtrlSink* sink_;
};

// The temporary copy goes however the preview ends.
class TempCopy {
public:
    TempCopy() : path_(CTempPathNameSingle::GetInstance().MakeTempFileName()) {}
    ~TempCopy() {
        if (!path_.empty()) CTempPathNameSingle::GetInstance().DeleteTempFile(path_);
    }
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The disk a device reads, through partitions and the devices over them;
// null when it reads none, or several (a dynamic volume).
CDiskDevice* DiskUnder(IStorageDevice* device) {
    for (int depth = 0; device != nullptr && depth < 8; ++depth) {
        if (auto* disk = dynamic_cast<CDiskDevice*>(device)) return disk;
        if (auto* partition = dynamic_cast<CBasicPartitionDevice*>(device))
            device = partition->GetParent();
        else
            device = device->GetInnerDevice();
    }
    return nullptr;
}

// The copy's recovery gives up, rather than wait, while the disk is asked
// again after a silence (its pauses, or the question to the user that
// another reader waits on): the thread that waits for the copy is the
// user-interface thread, which must be free to show that question. It gives
// up too behind a read the disk holds: one handed to the system before the
// copy began, and held there past the disk's slow-read time (the copy would
// wait for it as long as the drive takes). The disk is left undecided; the
// user is told it is busy.
class PreviewRecoveryCallback : public CFileSelDefRecoveryCB {
public:
    PreviewRecoveryCallback(DamageMap* map, CDiskDevice* disk)
        : CFileSelDefRecoveryCB(false, nullptr), map_(map), disk_(disk), began_(std::chrono::steady_clock::now()) {}
    // Once given up, it stays so: the disk's own reader asks again whether
    // a stop holds after its pauses, to leave the disk undecided.
    bool CancelRequested() const override {
        if (gaveUp_.load()) return true;
        if (map_ != nullptr && map_->AskingAgain()) {
            gaveUp_ = true;
            return true;
        }
        if (disk_ == nullptr) return false;
        const auto since = disk_->InKernelSince();
        if (!since || *since >= began_ || std::chrono::steady_clock::now() - *since < disk_->SlowReadTime()) return false;
        behindHeldRead_ = true;
        gaveUp_ = true;
        return true;
    }
    int CheckCancel() override { return CancelRequested() ? -1 : 0; }
    // The recovery gave up because the disk was being asked again, or held a read.
    bool GaveUpForTheDisk() const { return gaveUp_.load(); }
    bool GaveUpBehindHeldRead() const { return behindHeldRead_.load(); }

private:
    DamageMap* map_;
    CDiskDevice* disk_;
    const std::chrono::steady_clock::time_point began_;
    mutable std::atomic<bool> gaveUp_{false};
    mutable std::atomic<bool> behindHeldRead_{false};
};

void TellDiskBusy(QWidget* owner) {
    ShowMessageBox(owner, LoadLangString("PreviewDiskBusy").c_str(), kProgramTitle, kInformation);
}

void TellDiskHoldsRead(QWidget* owner) {
    ShowMessageBox(owner, LoadLangString("PreviewDiskHeld").c_str(), kProgramTitle, kInformation);
}

void OpenFolderRow(FileList_Item* row) {
    CBindingNode* folder = row->folder;
    if (folder == nullptr || folder->GetTreeItem() == nullptr) return;
    auto* tree = dynamic_cast<CFileTreeCtrl*>(CFileVirtualNodeManager::GetInstance().TreeWindowOf(folder));
    if (tree != nullptr) tree->SelectNode(folder);
}

void ShowDialog(QWidget* owner, CFileNode* node, const std::string& path, const std::string& name, bool paused) {
    CFilePreViewDlg dialog(node, nullptr);
    dialog.SetNotifyWindow(owner);
    dialog.SetFiles(path, name);
    dialog.SetPreviewKind(IsGraphicsExtension(name.c_str()) ? CFilePreViewDlg::kPicture : CFilePreViewDlg::kOther);
    dialog.SetScanPausedForPreview(paused);
    if (Runner()) {
        Runner()(dialog);
    } else {
        dialog.DoModal();
    }
}

// How a recovery for the preview ended.
enum class CopyOutcome { kShown, kFailed, kDiskBusy, kDiskHoldsRead };

// Recovers and shows the file.
CopyOutcome RecoverAndShow(const PreviewHost& host, CFileNode* node, IStorageDevice* device) {
    TempCopy copy;
    if (copy.Path().empty()) return CopyOutcome::kFailed;
    ThumbnailHold thumbnails;
    ScanHold scan(host.sink);
    writer::ScanClusterLocator locator = LocatorOfTheScan();
    CRecoverFileTask task;
    task.SetClusterLocator(&locator);
    task.SetMessagePump([] { QCoreApplication::processEvents(); });
    PreviewRecoveryCallback callback(device->GetDamageMap(), DiskUnder(device));
    if (task.Execute(&callback, device, node, copy.Path(), true) != 1)
        return callback.GaveUpBehindHeldRead() ? CopyOutcome::kDiskHoldsRead
               : callback.GaveUpForTheDisk()   ? CopyOutcome::kDiskBusy
                                               : CopyOutcome::kFailed;
    // The copy was checked on the writer's thread; its mark is set here, on
    // the user-interface thread.
    if (IFileProperties* checked = node->GetProperties();
        checked != nullptr && SettleByContent(*checked, task.WrittenContent()) && host.marksChanged)
        host.marksChanged(node);
    const bool paused = host.sink != nullptr && host.sink->IsScanPausedForPreview();
    if (paused) platform::SendUsageEvent(kUsagePausedScan);
    platform::SendUsageEvent(kUsagePreviewShown);
    thumbnails.Release();
    // The writer gives the copy the found file's attributes: the views must read it.
    std::error_code ec;
    std::filesystem::permissions(copy.Path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    const IFileProperties* props = node->GetProperties();
    const std::string name = props != nullptr && props->GetName() != nullptr ? props->GetName() : "";
    ShowPreviewCopy(host.owner, node, copy.Path(), name, paused);
    return CopyOutcome::kShown;
}

void WarnNotOffice() {
    ShowMessageBox(nullptr, GetPreviewText(PreviewText::NotSupportOffice).c_str(), kProgramTitle, kWarning);
}

// The extension with its dot, upper case; empty without a dot.
std::string UpperExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return {};
    std::string out = name.substr(dot);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A viewer that is missing or fails says so; the preview dialog follows then.
// A wait ended by closing the program shows nothing more.
bool ShowInDocumentViewer(const std::string& tempPath, const std::string& name, bool skipCheck) {
    const ViewerOutcome outcome = RunExternalDocumentViewer(tempPath, name, skipCheck);
    if (outcome == ViewerOutcome::Shown || outcome == ViewerOutcome::Interrupted) return true;
    if (outcome == ViewerOutcome::NotStarted)
        ShowMessageBox(nullptr, LoadLangString("ViewerMissing").c_str(), kProgramTitle, kWarning);
    else if (outcome == ViewerOutcome::NoWindow)
        // Ended for its silence: nothing is known about the document.
        ShowMessageBox(nullptr, LoadLangString("ViewerNoAnswer").c_str(), kProgramTitle, kWarning);
    else
        WarnNotOffice();
    return false;
}

}  // namespace

void SetPreviewDialogRunner(PreviewDialogRunner runner) { Runner() = std::move(runner); }

void ShowPreviewCopy(QWidget* owner, CFileNode* node, const std::string& tempPath, const std::string& name,
                     bool scanPaused) {
    if (!PreviewRtf(tempPath, name) && !PreviewOfficeDocument(tempPath, name))
        ShowDialog(owner, node, tempPath, name, scanPaused);
}

bool CheckPreviewable(QWidget* owner, CFileNode* node) {
    const IFileProperties* props = node != nullptr ? node->GetProperties() : nullptr;
    if (props == nullptr || props->GetFileSize() == 0) {
        Tell(owner, PreviewText::CanNotPreview);
        return false;
    }
    if (props->GetAttributes() & kAttrEncrypted) {
        Tell(owner, PreviewText::PreviewEncrypt);
        return false;
    }
    if ((props->GetValidFieldMask() & kValidSize) && props->GetFileSize() > kPreviewSizeLimit) {
        Tell(owner, PreviewText::FileTooLarge);
        return false;
    }
    return true;
}

bool PreviewRtf(const std::string& tempPath, const std::string& name) {
    if (!IsRtfFile(tempPath)) return false;
    // A file the reader refuses goes on to the other viewers.
    CRtfPreviewerDlg dialog;
    return dialog.ShowRtf(tempPath, name);
}

bool PreviewOfficeDocument(const std::string& tempPath, const std::string& name) {
    if (IsWordOrExcelCompoundFile(tempPath)) return ShowInDocumentViewer(tempPath, name, false);
    const std::string extension = UpperExtension(name);
    if (extension == ".XLS" || extension == ".DOC") {
        WarnNotOffice();
        return false;
    }
    if (extension == ".XLSX" || extension == ".DOCX") return ShowInDocumentViewer(tempPath, name, true);
    return false;
}

void PreviewFile(const PreviewHost& host, FileList_Item* row) {
    if (row == nullptr) return;
    CSimpleWaitCursor cursor;
    CUIWaitProc disabled(host.owner != nullptr ? host.owner->window() : nullptr);
    if (!row->IsFileRow()) {
        OpenFolderRow(row);
    } else if (CheckPreviewable(host.owner, row->record)) {
        IStorageDevice* device = nullptr;
        if (host.sink != nullptr) host.sink->GetScanDevice(device);
        if (device == nullptr) {
            // The device is gone: nothing to read the file from.
            Tell(host.owner, PreviewText::CanNotPreview);
            return;
        }
        // The disk is being asked again after a silence: nothing is read of
        // it now, and nothing here waits for the answer.
        if (device->GetDamageMap()->AskingAgain()) {
            TellDiskBusy(host.owner);
            return;
        }
        const CopyOutcome outcome = RecoverAndShow(host, row->record, device);
        if (outcome == CopyOutcome::kDiskBusy) TellDiskBusy(host.owner);
        if (outcome == CopyOutcome::kDiskHoldsRead) TellDiskHoldsRead(host.owner);
        if (outcome == CopyOutcome::kFailed) Tell(host.owner, PreviewText::CanNotPreview);
    }
    platform::SendUsageEvent(kUsagePreviewAsked);
    if (host.owner != nullptr) {
        QWidget* main = host.owner->window();
        main->raise();
        main->activateWindow();
    }
}

}  // namespace FileSelCtrl
