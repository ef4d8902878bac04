// The modal dialog shown while found files are written to the target: a
// worker thread runs the recovered-file writer (one file, or every checked
// result root below a dated "Recovered data ..." folder) and reports back
// through IFileRecoverCallback; the dialog shows the current file and a
// percentage bar and lets the user cancel after a confirmation. While the
// question is open the writer waits at its next report, so the answer decides
// what happens to the files after it: a cancel answered once the last file
// was written changes nothing. A disk that still does not answer after every
// pause is asked again or given up as the user says; the writer waits inside
// its read for the answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/common/WorkerHold.h"
#include "app/scan/DiskAgainQuestion.h"
#include "app/skin/HomeBaseDialog.h"
#include "engine/writer/IFileRecoverCallback.h"
#include "engine/writer/RecoverResult.h"

class CFileNode;
class RecoveryGraph;

class ExportProgress : public HomeBaseDialog, public IFileRecoverCallback {
public:
    static constexpr int kCancelCommand = 500;
    static constexpr int kFinishedCommand = 501;
    // The scanned disk went away: the export ends as for a disk that stopped
    // answering, without the cancel question.
    static constexpr int kDeviceLostCommand = 502;
    // Posted by the writer whose read met a disk that still does not answer.
    static constexpr int kDiskSilentCommand = 503;
    static constexpr int kUsageCancelConfirmed = 8707;
    static constexpr int kTimerId = 1;

    // Null graph: the program's scan driver.
    explicit ExportProgress(QWidget* parent = nullptr, RecoveryGraph* graph = nullptr);
    ~ExportProgress() override;

    // Before DoModal: the single file (null for every checked file) and the
    // target (the folder chosen, or the full path of the single file).
    void SetNode(CFileNode* node) { node_ = node; }
    void SetTarget(const std::string& target) { target_ = target; }

    // After DoModal: the dated folder for checked files, the file's folder
    // (with a trailing "/") for one file.
    const std::string& Target() const { return target_; }
    std::int64_t TotalFiles() const { return totalFiles_.load(); }
    std::int64_t FilesDone() const { return filesDone_.load(); }
    std::int64_t BytesDone() const { return bytesDone_.load(); }
    int PercentDone() const { return percent_.load(); }
    bool Cancelled() const { return cancelled_.load() != 0; }
    // The writer's outcome: 0 all written, 1 something failed, 2 cancelled.
    int Result() const { return result_.load(); }
    std::string CurrentFile() const;
    // The line over the bar: "Recovering: <the file>".
    std::string FileLine() const;
    // The files written that are not whole, in the order written.
    struct DamagedFile {
        std::string path;
        std::int64_t unreadableSectors = 0;
        std::int64_t missingBytes = 0;
        // Its place is guessed and its bytes do not check: what the check said.
        bool contentBroken = false;
        ContentCheckResult content{};
        // Not read: the disk stopped answering (zeros, never found unreadable).
        std::int64_t notReadSectors = 0;
    };
    std::vector<DamagedFile> DamagedFiles() const;
    // The files written whose place is guessed and whose bytes no check
    // could settle: neither whole nor damaged, in the order written.
    std::vector<std::string> NotCheckedFiles() const;
    // The checked files not written because the export ended early (a
    // cancel, the disk's silence), each by its place in its found tree, in
    // the order of the walk.
    std::vector<std::string> NotWrittenFiles() const;
    // The export ended because the disk stopped answering or went away.
    bool DiskStopped() const { return diskStopped_.load(); }
    // When the disk was opened again at its path, another disk answered
    // there, and nothing was read from it (as the export ended).
    bool OtherDiskAtPath() const { return otherDiskAtPath_.load(); }
    // Of that one: it could not be told from another (see ReadDamage).
    bool UntoldDiskAtPath() const { return untoldDiskAtPath_.load(); }
    // The disk stopped answering as the user gave up a read it held.
    bool HeldReadGivenUp() const { return heldReadGivenUp_.load(); }
    // The line under the bar while the disk holds a read: where it is slow
    // and how long its answer has been waited for; empty otherwise.
    const std::string& SlowLine() const { return slowText_; }
    // Every way to close the dialog (Escape, the window's close, Alt+F4)
    // asks the cancel question, as the Cancel button does: the recovery
    // ends only through the writer's end, with every file it did not write
    // named.
    void reject() override;
    // A question is open: the writer waits at its next report (or, for the
    // disk's, inside its read).
    bool Paused() const { return hold_.Held(); }
    // The question about the silent disk waits for its answer: the writer
    // holds the disk meanwhile.
    bool AskingAboutDisk() const { return diskQuestion_.Pending(); }

    // The worker's whole job on the calling thread; posts the finish command
    // at its end and returns the result. DoModal runs it on its own thread.
    int ExportThread();

    // IFileRecoverCallback (worker thread).
    int OnBegin(std::int32_t fileCount, std::int64_t totalBytes) override;
    int OnFilesDone(int n) override;
    int OnBytesDone(std::int64_t n) override;
    int OnFileClosed(int padding) override;
    int SetCurrentFile(const char* name) override;
    int CheckCancel() override;
    bool CancelRequested() const override { return Cancelled(); }
    void OnFileSectorsNotRead(const char* path, std::int64_t sectors) override;
    int OnFileDamaged(const char* path, std::int64_t unreadableSectors, std::int64_t missingBytes,
                      bool incomplete) override;
    int OnFileNotChecked(const char* path) override;
    void OnFileContentBroken(const char* path, const ContentCheckResult& content) override;
    void OnFileNotWritten(const char* path) override;
    void OnFileContentChecked(CFileNode* node, const ContentCheckResult& content) override;

    static constexpr const char* kDefaultFolderPattern = "Recovered data %02d-%02d-%04d at %02d_%02d_%02d";
    // The language text "RecoveredFolder" (month, day, year, hour, minute,
    // second) of a local time; kDefaultFolderPattern when that text is
    // missing or unfit for a folder name.
    static std::string DatedFolderName(std::time_t when);

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    int DrawBackground(Canvas& dc) override;
    int DrawTexts(Canvas& dc) override;
    void OnTimer(int id) override;

private:
    // Waits while a question is open, then -1 when cancelled, else 0.
    int CancelCode() const;
    // Asks whether to cancel; the writer waits for the answer.
    void AskToCancel();
    // On the writer's thread: whether the silent disk gets another round.
    bool AskDiskAgain();
    // Asks the user about the silent disk and answers the writer.
    void AnswerDiskQuestion();
    // The worker's end: the dialog closes with its outcome.
    void Finish();
    // What the writer's checks said of guessed files becomes their marks in
    // the list (user-interface thread, the writer ended).
    void SettleCheckedFiles();
    void JoinWorker();

    RecoveryGraph* graph_;
    CFileNode* node_ = nullptr;
    std::string target_;

    std::atomic<int> percent_{0};
    int paintedPercent_ = 0;
    std::atomic<int> result_{0};
    std::atomic<int> cancelled_{0};
    mutable std::mutex nameMutex_;
    std::string currentFile_;
    std::atomic<bool> nameChanged_{false};
    std::atomic<std::int64_t> totalFiles_{0};
    std::atomic<std::int64_t> totalBytes_{0};
    std::atomic<std::int64_t> bytesDone_{0};
    std::atomic<std::int64_t> filesDone_{0};
    mutable std::mutex damagedMutex_;
    std::vector<DamagedFile> damaged_;      // under damagedMutex_
    std::vector<std::string> notWritten_;   // under damagedMutex_
    std::vector<std::string> notChecked_;   // under damagedMutex_
    // Guessed files the writer checked, with what their bytes said (under damagedMutex_).
    std::vector<std::pair<CFileNode*, ContentCheckResult>> checkedHere_;
    // The sectors not read of the file OnFileDamaged names next (under damagedMutex_).
    std::string notReadPath_;
    std::int64_t notReadSectors_ = 0;
    // What the check said of the file OnFileDamaged names next (under damagedMutex_).
    std::string brokenPath_;
    ContentCheckResult brokenContent_;
    std::atomic<bool> diskStopped_{false};
    std::atomic<bool> otherDiskAtPath_{false};
    std::atomic<bool> untoldDiskAtPath_{false};
    std::atomic<bool> heldReadGivenUp_{false};
    std::string slowText_;  // main thread
    WorkerHold hold_;
    DiskAgainQuestion diskQuestion_{hold_};
    bool asking_ = false;          // a question is open (main thread)
    bool finishPending_ = false;   // the worker ended while it was open
    bool finished_ = false;        // the worker's end was seen (main thread)
    std::thread worker_;
};
