// The scan driver: holds what the pages chose (file categories, targets,
// folders, sinks), runs a quick or deep scan on a thread of its own through a
// recovery controller, one target after the other, counts what reaches the
// result browser, and at the end recounts the found files from the result
// roots and tells the progress strip. It owns the current controller and
// releases it on a release thread, never before the scan thread that uses it
// has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/filter/CRecoveryFilter.h"
#include "app/scan/IResultBrowser.h"
#include "app/scan/IScanProgressSink.h"
#include "engine/content/BackgroundContentCheck.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/controller/TargetSize.h"
#include "engine/search/ScanContext.h"
#include "platform/os/Event.h"
#include "storage/IStorageDevice.h"
#include "storage/collection/PartitionEntry.h"

class BackgroundContentCheck;
class CFileNode;
class CFileSystemNode;
class IStorageDevice;

// Scan modes.
enum RecoveryScanMode : int { kModeQuickScan = 0, kModeDeepScan = 1, kModeLoadedResults = 4 };

// Usage events of the end of a scan.
inline constexpr int kUsageFoundKiB = 12304;
inline constexpr int kUsageFoundFiles = 12305;
inline constexpr int kUsageCountedFiles = 12306;

// Files above this size are counted but their size is not added up.
inline constexpr std::int64_t kCountedSizeLimit = 2147483648LL;

struct ScanDriverOptions {
    // Makes the controller of a mode (0 quick, 1 deep); null when it cannot.
    std::function<RecoveryControllerPtr(int mode)> createController;
    // The filter's categories file; empty: FileFilter.xml in the program folder.
    std::string filterFile;
    // A scan shorter than shortScanMs reports its end only after a further
    // pause of shortScanPauseMs, so the strip's last state can be seen; a
    // stopped scan reports it at once.
    int shortScanMs = 10000;
    int shortScanPauseMs = 3000;
    // Longest wait for a scan thread before the waiter goes on.
    int scanWaitMs = 10000;
    // Receives the end-of-scan usage events; empty: the usage-report library.
    std::function<void(int code, std::int64_t value)> reportUsage;
    // Runs before each scan (raw search from the setting ScanRaw, the
    // read-ahead start from the system settings); empty: the application's
    // scan settings read their files.
    std::function<void()> prepareScan;
    // The context of each scan, made after prepareScan; empty: from the
    // application's scan settings. The driver adds the carving services.
    std::function<ScanContext()> makeContext;
    // The carving's services each scan is given; empty: MakeCarvingServices.
    std::function<CarvingServices()> carvingServices;
    // Whether a deep search serves volumes of a file-system type; empty: the
    // registered searches answer (DeepSearchServes).
    std::function<bool(FileSystemTypeCode fileSystemType)> deepSearchServes;
};

class RecoveryGraph {
public:
    // The counting sink between the engine's tree builder and the browser.
    class DetourTree : public IDirectoryTree {
    public:
        explicit DetourTree(RecoveryGraph* owner) : owner_(owner) {}
        // The browser, or null to detach: later calls then do nothing.
        int SetTarget(IResultBrowser* target);
        IResultBrowser* GetTarget() const { return target_.load(); }
        RecoveryGraph* GetOwner() const { return owner_; }

        void SetRootCaption(const char* caption) override;
        void AddFileNodes(const std::vector<CFileNode*>& nodes, int flag) override;
        void AddFileTree(CFileNode* root, int flag) override;
        void RemoveFileTree(CFileNode* root) override;
        void SetBusy(int busy) override;
        void CountFile(CFileNode* node) override;
        void RefreshNode(CFileNode* node) override;

    private:
        RecoveryGraph* owner_;
        std::atomic<IResultBrowser*> target_{nullptr};
    };

    // The process-wide driver, with the engine's controllers.
    static RecoveryGraph* GetInstance();

    explicit RecoveryGraph(ScanDriverOptions options);
    // Waits for the scan thread (without limit), then releases the results.
    ~RecoveryGraph();
    RecoveryGraph(const RecoveryGraph&) = delete;
    RecoveryGraph& operator=(const RecoveryGraph&) = delete;

    // Chooses the file categories for the next scans. Returns the mask.
    int SetFileCategories(int mask);
    CRecoveryFilter& Filter() { return filter_; }

    // A row appends a target (kept as a copy that shares the row's devices,
    // so a refresh of the disk list cannot pull them away); `index` other than
    // -1 becomes the partition index. Null clears every choice (targets,
    // folders, counts, stop-adding, caption) but not the results. Returns 0.
    int AddScanPartition(const PartitionEntry* entry, int index);
    int AddScanFolder(const std::string& folder);
    // The folders, only in quick-scan mode.
    int GetScanFolders(std::vector<std::string>& out) const;
    // The first target (a copy), or an empty optional.
    std::optional<PartitionEntry> GetScanTarget() const;
    // The first target's device. The pointer owns a copy of the whole row: a
    // partition device only borrows its disk, and the disks are kept by the
    // row's extents, so a holder (a thumbnail worker, a writer) can go on
    // reading after the targets are cleared and the enumeration let go.
    std::shared_ptr<IStorageDevice> GetScanDevice() const;

    int SetProgressSink(IScanProgressSink* progress, void* resultsWindow);
    int SetResultTree(IResultBrowser* tree);
    IResultBrowser* GetResultTree() const { return resultTree_.load(); }

    // -1 for a null root or a type above 9; otherwise adds it once. 0.
    int AddRootNode(CFileSystemNode* root);
    int RemoveRootNode(CFileSystemNode* root);
    std::vector<CFileSystemNode*> GetRootNodes() const;

    int GetScanMode() const { return mode_.load(); }
    IRecoveryController* GetController() const { return controller_.load(); }
    // The controller of the last scan once it has ended, for the file
    // writers (it knows the partitions it rebuilt); null while a scan runs
    // and once the controller is handed to its release thread.
    IRecoveryController* GetFinishedController() const { return finishedController_.load(); }

    // Starts a scan of the chosen targets: 0; with mode 4 (results loaded
    // from a file) nothing starts. -1 when no scan thread could be started
    // (the previous one did not end in time); the progress strip is then told
    // that the scan ended, so no page waits for it.
    int DoScan(int mode);
    // Detaches the browser, then waits for a running scan thread at most the
    // scan wait. Returns 0.
    int WaitScanThread();
    // Hands the current controller and the result roots to a release thread;
    // with wait, blocks until it has finished. Returns 0.
    int StartReleaseThread(bool wait);
    // Asks the current controller to stop: 0, or -1 without one.
    int StopController();
    // The user's stop (the strip's Stop button): sets the stop flag of the
    // running (or last) scan's context, which every search polls; the
    // results found so far are built. The next scan gets a flag of its own.
    void RequestStop();
    bool IsStopRequested();
    // Whether the controller factory makes a controller of the mode (0 quick,
    // 1 deep) at all: asks it once and releases what it made.
    bool CanCreateController(int mode) const;
    // A deep controller can be made and a deep search serves the first
    // target's file system (any target whose file system is not known).
    bool CanDeepScanTarget() const;
    // Pauses a running scan while a preview is open (pause true) and resumes
    // it afterwards: -1 without progress strip, else 0.
    int PauseScan(bool pause);
    // Ends the background checks of the last scan's deleted and guessed
    // files and waits for their thread; no answer reaches a file after it
    // returns (the recovery calls it before it writes, the release before
    // the nodes go). On the user-interface thread it does not wait: a check
    // may be inside a read of a disk that takes its time, so the checks end
    // on a thread of their own, which the release joins before the nodes go.
    void StopContentChecks();
    // Whether background checks run (started and not yet through or stopped).
    bool ContentChecksRunning() const;
    // The end-of-scan step: recounts from the result roots (except for a
    // quick scan of folders), reports the usage events and tells the strip.
    int DoRecalculateCheckedFileInfo();

    // True from DoScan until the scan thread has finished its target loop.
    bool IsScanRunning() const { return scanRunning_.load(); }
    // True from DoScan until the scan thread has done its last step (the
    // recount and the word to the progress strip that the scan ended).
    bool IsScanThreadBusy() const { return !scanEnded_.IsSet(); }
    // Set by the main dialog when the program closes; ends the background
    // checks.
    void SetClosing(bool closing);
    bool IsClosing() const;

    // The targets of the last scan that reached the carved-file limit, as its
    // controller told them when its targets were done; empty from DoScan on.
    std::vector<CarvedFileLimitNote> GetCarvedFileLimits() const;
    // The targets of the last quick scan whose file system could not be
    // read, with why; empty from DoScan on.
    std::vector<QuickRefusalNote> GetQuickRefusals() const;
    // The folders the last quick scan could not read, over its targets, as
    // its controller told them when its targets were done; none from DoScan
    // on.
    UnreadFolders GetUnreadFolders() const;
    // The targets of the last scan that were not scanned because their disk
    // is empty or smaller than a sector, in the order chosen; empty from
    // DoScan on.
    std::vector<TargetSizeCheck> GetUnscannedTargets() const;
    // The unreadable areas met on the disks of the last scan's targets, by
    // that scan or before it (a quick pass that led to it): each disk's
    // record once; all zero from DoScan on.
    ReadDamage GetScanReadDamage() const;

    int GetFoundFiles() const { return foundFiles_.load(); }
    std::int64_t GetFoundBytes() const { return foundBytes_.load(); }
    std::int64_t GetCountedFiles() const { return countedFiles_.load(); }
    std::int64_t GetCountedBytes() const { return countedBytes_.load(); }
    void SetStopAdding(bool stop) { stopAdding_ = stop ? 1 : 0; }
    bool GetStopAdding() const { return stopAdding_.load() != 0; }

    // What the pages keep here. The scan thread reads some of it while the
    // pages write, so every field goes through its accessors.
    int ScanChoice() const { return scanChoice_.load(); }  // 1 when the target is not mounted
    void SetScanChoice(int choice) { scanChoice_.store(choice); }
    std::string LastRecoveryFolder() const;
    void SetLastRecoveryFolder(std::string folder);
    std::string Caption() const;
    void SetCaption(std::string caption);
    int DeviceLossHandled() const { return deviceLossHandled_.load(); }
    void SetDeviceLossHandled(int handled) { deviceLossHandled_.store(handled); }
    int TipShown() const { return tipShown_.load(); }
    void SetTipShown(int shown) { tipShown_.store(shown); }
    int IsPausedForPreview() const { return pausedForPreview_.load(); }

    // The browser's per-node callback of a deep insertion; its user value is
    // the driver's counting sink.
    static bool CountFileCallback(CFileNode* node, void* user);
    DetourTree* GetDetour() { return &detour_; }

private:
    void ScanThread(int mode);
    int RunScan(int mode);
    void ReleaseThread(RecoveryControllerPtr controller, bool startedByScanThread);
    // Joins a scan thread that has ended; with a limit, false when it had not
    // ended in time (the thread is then kept).
    bool JoinScanThread(int timeoutMs);
    bool IsScanThreadHeld();
    void JoinReleaseThreads();
    void ReleaseDeferredControllers();
    void ReportUsage(int code, std::int64_t value) const;
    // Once a scan (quick or deep, run to its end or stopped) has listed its
    // files: checks the bytes of those only their bytes can say are whole
    // (deleted, or their place guessed) on the check pool, each answer set
    // on its file on the user-interface thread and told to the result
    // browser.
    void StartContentChecks(std::vector<BackgroundContentCheck::Item> items, const CarvingServices& carving);

    const ScanDriverOptions options_;
    CRecoveryFilter filter_;
    DetourTree detour_{this};

    // A deep pass over a partition listed with its file system (not a lost
    // area) finds that file system again: the first root of its kind is
    // marked as the volume itself.
    void BeginTargetVolume(const PartitionEntry& target, int mode);
    void MarkTargetVolume(CFileNode* root);
    std::mutex volumeMutex_;
    FileSystemTypeCode volumeType_ = FsType::kUnknown;  // kUnknown: no root is marked
    bool volumeMarked_ = false;

    mutable std::mutex choicesMutex_;  // targets, folders
    std::vector<PartitionEntry> targets_;
    std::vector<std::string> folders_;
    std::atomic<int> partitionIndex_{0};

    mutable std::mutex rootsMutex_;
    std::vector<CFileSystemNode*> roots_;

    std::atomic<int> foundFiles_{0};
    std::atomic<std::int64_t> foundBytes_{0};
    std::atomic<std::int64_t> countedFiles_{0};
    std::atomic<std::int64_t> countedBytes_{0};
    std::atomic<int> stopAdding_{0};
    std::atomic<int> pausedForPreview_{0};
    std::atomic<int> mode_{0};

    std::atomic<IScanProgressSink*> progress_{nullptr};
    std::atomic<void*> resultsWindow_{nullptr};
    std::atomic<IResultBrowser*> resultTree_{nullptr};
    // The current controller, owned through this slot from the scan thread
    // that made it until a release thread takes it out.
    std::atomic<IRecoveryController*> controller_{nullptr};
    // The stop flag of the running scan's context.
    std::mutex stopMutex_;
    std::shared_ptr<StopToken> scanStop_ = std::make_shared<StopToken>();
    std::atomic<IRecoveryController*> finishedController_{nullptr};
    // Keeps the hand-over of the current controller to a release thread and
    // its publication to the writer from crossing.
    std::mutex controllerMutex_;

    std::mutex threadMutex_;  // the scan thread object and the release threads
    std::thread scanThread_;
    std::thread::id scanThreadId_;
    platform::Event scanEnded_{true, true};
    std::atomic<bool> scanRunning_{false};
    std::vector<std::thread> releaseThreads_;
    // Controllers whose scan thread had not ended when they were to be
    // released; released once that thread has been joined.
    std::mutex deferredMutex_;
    std::atomic<int> scanChoice_{0};
    std::atomic<int> deviceLossHandled_{0};
    std::atomic<int> tipShown_{0};
    mutable std::mutex pageTextsMutex_;  // guards the two texts, the limits, the refusals, the unread folders, the unscanned targets and the read damage below
    std::string lastRecoveryFolder_;
    std::string caption_;
    std::vector<CarvedFileLimitNote> carvedLimits_;
    std::vector<QuickRefusalNote> quickRefusals_;
    UnreadFolders unreadFolders_;
    std::vector<TargetSizeCheck> unscannedTargets_;
    std::map<const DamageMap*, ReadDamage> scanReadDamage_;  // by the disk's map
    std::vector<RecoveryControllerPtr> deferred_;
    platform::Event closingEvent_{true, false};
    // The background checks of the last scan, and the gate their
    // answers pass on the user-interface thread: closed (under its mutex)
    // before the checks are stopped, so no answer reaches a file after.
    struct CheckGate {
        std::mutex mutex;
        bool open = true;
    };
    mutable std::mutex checksMutex_;
    std::unique_ptr<BackgroundContentCheck> checks_;
    std::shared_ptr<CheckGate> checkGate_;
    // Checks stopped on the user-interface thread, each ending on a thread
    // of its own (under checksMutex_); joined by JoinRetiredChecks.
    std::vector<std::thread> retiredChecks_;
    void JoinRetiredChecks();
};
