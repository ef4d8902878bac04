/*
 * Runs a scan from the chosen targets to the counted results, and later frees what it found.
 * DoScan waits for the previous scan and starts a thread, which releases the old results, makes a
 * controller and scans the targets one after another. Found nodes pass through the detour tree,
 * which counts them and hands them to the browser. The lists and texts that several threads share
 * are each guarded by a mutex of their own. Nodes may be deleted only after the content checks and
 * the other readers of the nodes have ended, so a release ends those first.
 */
#include "app/scan/RecoveryGraph.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "app/common/ProgramClosing.h"
#include "app/scan/ScanLabel.h"
#include "app/settings/Settings.h"
#include "carving/RegisterCarving.h"
#include "engine/CFileNode.h"
#include "engine/FoundNodeLease.h"
#include "engine/IFileProperties.h"
#include "engine/ScanSettings.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/search/FileSystemSearches.h"
#include "platform/os/Log.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/UiThread.h"
#include "storage/DiskSilenceQuestion.h"
#include "storage/DamageMap.h"
#include "storage/volumes/FileSystemTable.h"

namespace {

// Takes the threads out of `threads` under `lock` and joins them outside it.
void JoinTakenThreads(std::mutex& lock, std::vector<std::thread>& threads) {
    std::vector<std::thread> taken;
    {
        // The lock covers the swap alone: a release thread takes threadMutex_ itself in
        // JoinScanThread, so joining it with that mutex held would deadlock.
        std::lock_guard guard(lock);
        taken.swap(threads);
    }
    for (std::thread& t : taken)
        if (t.joinable()) t.join();
}

// A file system whose volume a deep pass can find again.
bool IsVolumeFileSystem(FileSystemTypeCode type) {
    return IsFatTypeCode(type) || type == FsType::kNtfs || type == FsType::kExFat;
}

bool IsCountableFile(const CFileNode* node) {
    const IFileProperties* p = node != nullptr ? node->GetProperties() : nullptr;
    return p != nullptr && !p->IsFolder();
}

// The files below the roots only their bytes can say are whole (deleted, or
// their place guessed) whose bytes were not checked, each with the device of its target (which keeps the row's disks).
void AddGuessedFiles(const std::vector<CFileSystemNode*>& roots, const std::shared_ptr<IStorageDevice>& device,
                     std::vector<BackgroundContentCheck::Item>& items) {
    // An explicit stack in place of recursion, so a very deep folder tree cannot exhaust the
    // thread's own stack. The roots are starting points only: their descendants are tested, they
    // are not.
    std::vector<const CFileNode*> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        const CFileNode* node = stack.back();
        stack.pop_back();
        for (CFileNode* c = node->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
            if (NeedsContentCheck(*c)) items.push_back({c, device});
            stack.push_back(c);
        }
    }
}

}  // namespace

// ---- DetourTree ----

int RecoveryGraph::DetourTree::SetTarget(IResultBrowser* target) {
    target_.store(target);
    return 0;
}

void RecoveryGraph::DetourTree::SetRootCaption(const char* caption) {
    if (IResultBrowser* target = target_.load()) target->SetRootCaption(caption);
}

void RecoveryGraph::DetourTree::AddFileNodes(const std::vector<CFileNode*>& nodes, int flag) {
    // Loaded once into a local: another thread may detach the browser between the test and the
    // call.
    IResultBrowser* target = target_.load();
    if (target == nullptr) return;
    std::vector<CFileNode*> accepted;
    target->AddFileNodesFiltered(nodes, accepted, flag);
    // Outside a quick scan, files that arrive by this path are not counted here;
    // DoRecalculateCheckedFileInfo sets the totals from the roots at the end.
    if (owner_ == nullptr || owner_->GetScanMode() != kModeQuickScan) return;
    for (CFileNode* node : accepted) {
        if (!IsCountableFile(node)) continue;
        owner_->foundFiles_.fetch_add(1);
        owner_->foundBytes_.fetch_add(node->GetProperties()->GetFileSize());
    }
}

void RecoveryGraph::DetourTree::AddFileTree(CFileNode* root, int flag) {
    IResultBrowser* target = target_.load();
    if (target == nullptr || root == nullptr) return;
    // Listed before the insertion, so the root is known to the recount and the release even when
    // the callback stops the walk early.
    if (owner_ != nullptr && root->IsFileSystemNode()) owner_->AddRootNode(static_cast<CFileSystemNode*>(root));
    // The mark is set before the browser gets the tree, so the state bit is there when it first
    // sees the root.
    if (owner_ != nullptr && flag != 0) owner_->MarkTargetVolume(root);
    target->AddFileTreeWithCallback(root, &RecoveryGraph::CountFileCallback, this, flag);
}

void RecoveryGraph::DetourTree::RemoveFileTree(CFileNode* root) {
    // The root leaves the list even with no browser attached; otherwise a later recount or release
    // would work on a removed tree.
    if (owner_ != nullptr && root != nullptr && root->IsFileSystemNode())
        owner_->RemoveRootNode(static_cast<CFileSystemNode*>(root));
    if (IResultBrowser* target = target_.load()) target->RemoveFileTree(root);
}

// The progress strip drives the browser's busy state itself.
void RecoveryGraph::DetourTree::SetBusy(int) {}

void RecoveryGraph::DetourTree::CountFile(CFileNode* node) {
    if (owner_ == nullptr || !IsCountableFile(node)) return;
    owner_->countedFiles_.fetch_add(1);
    const std::int64_t size = node->GetProperties()->GetFileSize();
    // A file above the limit still counts as a file; its bytes alone are left out, so one garbage
    // size does not drown the sum.
    if (size <= kCountedSizeLimit) owner_->countedBytes_.fetch_add(size);
}

void RecoveryGraph::DetourTree::RefreshNode(CFileNode* node) {
    if (IResultBrowser* target = target_.load()) target->RefreshNode(node);
}

bool RecoveryGraph::CountFileCallback(CFileNode* node, void* user) {
    // False ends the browser's walk, so a node without properties stops the insertion, while a
    // folder goes on uncounted. `user` must be the DetourTree that AddFileTree passes, as the cast
    // below relies on it.
    if (node == nullptr || user == nullptr || node->GetProperties() == nullptr) return false;
    if (node->GetProperties()->IsFolder()) return true;
    RecoveryGraph* owner = static_cast<DetourTree*>(user)->GetOwner();
    if (owner == nullptr) return false;
    owner->foundFiles_.fetch_add(1);
    owner->foundBytes_.fetch_add(node->GetProperties()->GetFileSize());
    // Read after counting: the node at which stopAdding_ takes effect has been inserted already
    // and belongs in the totals.
    return owner->stopAdding_.load() == 0;
}

// ---- RecoveryGraph ----

RecoveryGraph::RecoveryGraph(ScanDriverOptions options)
    : options_(std::move(options)),
      filter_(options_.filterFile.empty() ? CRecoveryFilter() : CRecoveryFilter(options_.filterFile)) {}

RecoveryGraph::~RecoveryGraph() {
    // Cuts short the pause RunScan makes after a quick finish, and through IsClosing keeps it from
    // starting new content checks or a recount.
    closingEvent_.Set();
    StopContentChecks();
    detour_.SetTarget(nullptr);
    if (IRecoveryController* c = controller_.load()) c->Stop();
    // The scan thread works on this object's members and has to end before they go; a std::thread
    // still joinable when it is destroyed ends the program.
    JoinScanThread(-1);
    StartReleaseThread(true);
    JoinReleaseThreads();
    JoinRetiredChecks();
    // Last, since a release that gave up waiting for the scan may have put its controller aside
    // just before its thread was joined.
    ReleaseDeferredControllers();
}

void RecoveryGraph::BeginTargetVolume(const PartitionEntry& target, int mode) {
    // A lost area has no file system of its own (unallocated): only a
    // partition listed with its file system is found again as itself.
    const bool picked = mode == kModeDeepScan && IsVolumeFileSystem(target.fileSystemType);
    std::lock_guard lock(volumeMutex_);
    volumeType_ = picked ? target.fileSystemType : FsType::kUnknown;
    volumeMarked_ = false;
}

void RecoveryGraph::MarkTargetVolume(CFileNode* root) {
    if (root == nullptr || !root->IsFileSystemNode() || root->GetProperties() == nullptr) return;
    std::lock_guard lock(volumeMutex_);
    // At most one root is marked for each target: after the first match volumeMarked_ turns the
    // later ones away.
    if (volumeType_ == FsType::kUnknown || volumeMarked_) return;
    // Compares kinds of tree, not type codes, so a volume found under a related code of the same
    // kind still matches.
    if (FileSystemTable::TreeKindOf(root->GetFileSystemType()) != FileSystemTable::TreeKindOf(volumeType_)) return;
    IFileProperties* p = root->GetProperties();
    p->SetState(static_cast<std::uint16_t>(p->GetState() | kStateScannedVolume));
    volumeMarked_ = true;
}

int RecoveryGraph::SetFileCategories(int mask) { return filter_.SetCategories(mask); }

// Two calls in one: an entry is copied and appended as a further target, null clears targets,
// folders, counters and caption for a new choice. An index of -1 leaves partitionIndex_ as it was.
int RecoveryGraph::AddScanPartition(const PartitionEntry* entry, int index) {
    if (entry != nullptr) {
        std::lock_guard lock(choicesMutex_);
        targets_.push_back(*entry);
        if (index != -1) partitionIndex_ = index;
        SetDeviceLossHandled(0);
        return 0;
    }
    {
        std::lock_guard lock(choicesMutex_);
        targets_.clear();
        folders_.clear();
    }
    foundFiles_ = 0;
    foundBytes_ = 0;
    countedFiles_ = 0;
    countedBytes_ = 0;
    stopAdding_ = 0;
    SetCaption({});
    SetDeviceLossHandled(1);
    return 0;
}

int RecoveryGraph::AddScanFolder(const std::string& folder) {
    std::lock_guard lock(choicesMutex_);
    folders_.push_back(folder);
    return 0;
}

int RecoveryGraph::GetScanFolders(std::vector<std::string>& out) const {
    // Outside a quick scan `out` is left untouched and the result is still 0, so a caller has to
    // pass in an empty vector to tell that there are no folders.
    if (mode_.load() != kModeQuickScan) return 0;
    std::lock_guard lock(choicesMutex_);
    out = folders_;
    return 0;
}

std::optional<PartitionEntry> RecoveryGraph::GetScanTarget() const {
    std::lock_guard lock(choicesMutex_);
    if (targets_.empty()) return std::nullopt;
    return targets_.front();
}

std::shared_ptr<IStorageDevice> RecoveryGraph::GetScanDevice() const {
    std::shared_ptr<const PartitionEntry> row;
    {
        std::lock_guard lock(choicesMutex_);
        if (targets_.empty() || !targets_.front().device) return nullptr;
        row = std::make_shared<const PartitionEntry>(targets_.front());
    }
    // An aliasing pointer: it points at the device but shares ownership of the copied row, so the
    // row and what it keeps alive last as long as the caller holds the device, even when the
    // choices are cleared meanwhile.
    return std::shared_ptr<IStorageDevice>(row, row->device.get());
}

int RecoveryGraph::SetProgressSink(IScanProgressSink* progress, void* resultsWindow) {
    // RunScan reads the sink once at its start and uses it throughout, so a sink must stay alive
    // until the scan it began with has ended.
    progress_ = progress;
    resultsWindow_ = resultsWindow;
    return 0;
}

int RecoveryGraph::SetResultTree(IResultBrowser* tree) {
    resultTree_ = tree;
    return 0;
}

int RecoveryGraph::AddRootNode(CFileSystemNode* root) {
    if (root == nullptr || !root->HasKnownStoredType()) return -1;
    std::lock_guard lock(rootsMutex_);
    // A root added twice is kept once and still returns 0: a duplicate would be counted twice in
    // the recount and, for loaded results, deleted twice in the release.
    if (std::find(roots_.begin(), roots_.end(), root) == roots_.end()) roots_.push_back(root);
    return 0;
}

int RecoveryGraph::RemoveRootNode(CFileSystemNode* root) {
    if (root == nullptr || !root->HasKnownStoredType()) return -1;
    std::lock_guard lock(rootsMutex_);
    roots_.erase(std::remove(roots_.begin(), roots_.end(), root), roots_.end());
    return 0;
}

std::vector<CFileSystemNode*> RecoveryGraph::GetRootNodes() const {
    std::lock_guard lock(rootsMutex_);
    // The copy lets callers walk the list without the lock, but it does not keep the nodes alive:
    // a release may still delete them.
    return roots_;
}

void RecoveryGraph::SetClosing(bool closing) {
    // False clears just the program-wide flag; closingEvent_, which IsClosing also looks at, is
    // left as it is.
    ProgramClosing() = closing;
    if (!closing) return;
    closingEvent_.Set();
    // Nothing is posted to a user-interface thread on its way out.
    StopContentChecks();
}

bool RecoveryGraph::IsClosing() const { return ProgramClosing().load() || closingEvent_.IsSet(); }

void RecoveryGraph::ReportUsage(int code, std::int64_t value) const {
    if (options_.reportUsage)
        options_.reportUsage(code, value);
    else
        platform::SendUsageEvent(code, value);
}

int RecoveryGraph::DoScan(int mode) {
    // WaitScanThread returns 0 even when its time runs out, so the joinable test decides whether
    // the old thread has really gone. Assigning a new thread over a joinable one would end the
    // program.
    const bool previousEnded = WaitScanThread() == 0 && !IsScanThreadHeld();
    WriteLog("%s %d\r\n", "RecoveryGraph::DoScan", mode);
    mode_ = mode;
    foundFiles_ = 0;
    foundBytes_ = 0;
    countedFiles_ = 0;
    countedBytes_ = 0;
    stopAdding_ = 0;
    pausedForPreview_ = 0;
    {
        std::lock_guard lock(pageTextsMutex_);
        carvedLimits_.clear();
        quickRefusals_.clear();
        unreadFolders_ = {};
        unscannedTargets_.clear();
        scanReadDamage_.clear();
    }
    // Results read from a file need no thread: the old scan has been waited for and its counters
    // and texts are cleared, which is all they ask for here.
    if (mode == kModeLoadedResults) return 0;
    if (previousEnded) {
        std::lock_guard lock(threadMutex_);
        // Reset before the thread starts: done afterwards, it could wipe out the signal of a scan
        // that ended at once, and the next wait would find nothing.
        scanEnded_.Reset();
        scanRunning_ = true;
        try {
            scanThread_ = std::thread([this, mode] { ScanThread(mode); });
            // Stored while threadMutex_ is still held. The new thread soon asks for this id under
            // the same mutex in StartReleaseThread; without the right value its release would wait
            // for the very scan that is waiting for the release.
            scanThreadId_ = scanThread_.get_id();
            return 0;
        } catch (const std::system_error&) {
            // No thread came to life, so both marks go back to "ended"; otherwise the next
            // JoinScanThread would wait for a signal nobody gives.
            scanRunning_ = false;
            scanEnded_.Set();
        }
    }
    // No scan runs for this request: the results page must not wait for one.
    if (IScanProgressSink* progress = progress_.load()) progress->OnScanFinished();
    return -1;
}

bool RecoveryGraph::IsScanThreadHeld() {
    std::lock_guard lock(threadMutex_);
    return scanThread_.joinable();
}

bool RecoveryGraph::JoinScanThread(int timeoutMs) {
    // The timed wait comes before the join because join has no time limit. Once the event is set
    // the thread has nothing left to do, and the join returns almost at once.
    if (!scanEnded_.Wait(timeoutMs)) return false;
    {
        std::lock_guard lock(threadMutex_);
        if (scanThread_.joinable()) {
            // Joining our own thread is impossible; the caller is the scan itself.
            if (scanThread_.get_id() == std::this_thread::get_id()) return false;
            scanThread_.join();
        }
    }
    // With the scan thread gone, nothing uses the controllers that a release had to put aside.
    ReleaseDeferredControllers();
    return true;
}

int RecoveryGraph::WaitScanThread() {
    // Detached before the wait, so a scan that outlasts it adds nothing more to the browser.
    detour_.SetTarget(nullptr);
    JoinScanThread(options_.scanWaitMs);
    return 0;
}

void RecoveryGraph::ScanThread(int mode) {
    const int result = RunScan(mode);
    (void)result;
    scanRunning_ = false;
    // Must stay the last step: whoever waits on it may join the thread and then destroy this
    // object.
    scanEnded_.Set();
}

int RecoveryGraph::RunScan(int mode) {
    // Frees the previous results before new ones are made. The work runs on a helper thread joined
    // here, which is told that the scan thread started it and so does not wait for this scan.
    StartReleaseThread(true);
    const auto start = std::chrono::steady_clock::now();
    LogRunTo("RecoveryGraph::ScanThread", 1);
    IScanProgressSink* progress = progress_.load();
    // Each early exit has to go through here: without OnScanFinished the results page would wait
    // for a scan that never ran. The codes are -1 for no controller and -2 for a refused filter.
    const auto endWithoutScan = [&](int code) {
        scanRunning_ = false;
        LogRunTo("RecoveryGraph::ScanThread", 3);
        if (progress != nullptr) progress->OnScanFinished();
        return code;
    };
    RecoveryControllerPtr made = options_.createController ? options_.createController(mode) : nullptr;
    if (made == nullptr) return endWithoutScan(-1);
    if (made->SetRecoveryFilter(&filter_) != 1) {
        made.reset();
        return endWithoutScan(-2);
    }
    // Ownership passes to controller_ as a raw pointer until StartReleaseThread wraps it again.
    // The local copy stays usable during the scan because a release from another thread waits for
    // the scan to end, or defers the deletion.
    IRecoveryController* controller = made.release();
    controller_ = controller;
    if (options_.prepareScan)
        options_.prepareScan();
    else
        ScanSettings::Instance().PrepareForScan(settings::ConfigFilePath());
    ScanContext context = options_.makeContext ? options_.makeContext() : ScanSettings::Instance().MakeScanContext();
    context.carving = options_.carvingServices ? options_.carvingServices() : MakeCarvingServices();
    {
        // Swapped under stopMutex_, since RequestStop and IsStopRequested may run on other
        // threads; from here on they act on this scan's flag.
        std::lock_guard lock(stopMutex_);
        scanStop_ = context.stop;
    }
    // A Stop given meanwhile (a release) holds for the scan: the controller
    // carries it over to the context's flag.
    controller->SetScanContext(context);
    IResultBrowser* tree = resultTree_.load();
    detour_.SetTarget(tree);

    // Copies, so that the loop holds no lock during long reads and a new choice made meanwhile
    // does not change the list under it.
    std::vector<PartitionEntry> targets;
    std::vector<std::string> folders;
    {
        std::lock_guard lock(choicesMutex_);
        targets = targets_;
        folders = folders_;
    }
    if (mode == kModeQuickScan && tree != nullptr)
        for (const std::string& folder : folders) tree->AddFolderFilter(folder.c_str());
    std::vector<BackgroundContentCheck::Item> toCheck;
    // A disk that stops answering during the scan is not given up before the
    // user says so.
    std::optional<disk_silence::QuestionScope> silence;
    silence.emplace([progress] { return progress != nullptr && progress->AskDiskAgain(); });
    for (const PartitionEntry& target : targets) {
        // A stop ends the scan: the targets after it are not read.
        if (IsStopRequested()) break;
        const std::string label = MakeScanLabel(target);
        // Nothing can be found on it: the results page says why.
        if (const TargetSizeCheck size = CheckTargetSize(target.device.get()); size.fault != TargetSizeFault::kNone) {
            WriteLog("RecoveryGraph::RunScan: %s not scanned: %s (%llu bytes)\r\n", label.c_str(),
                     TargetSizeFaultText(size.fault), static_cast<unsigned long long>(size.bytes));
            std::lock_guard lock(pageTextsMutex_);
            unscannedTargets_.push_back(size);
            continue;
        }
        controller->SetFileSystemType(target.fileSystemType, label.c_str());
        IStorageDevice* device = target.device.get();
        BeginTargetVolume(target, mode);
        // Remembered so that the roots this target adds can be told from those of earlier targets,
        // whose files are already in toCheck.
        const std::vector<CFileSystemNode*> rootsBefore = GetRootNodes();
        controller->DoScan(device, progress, &detour_, label.c_str(), ScanChoice());
        // The empty entry ends the marking, so a tree added later is not taken for this target's
        // volume.
        BeginTargetVolume(PartitionEntry{}, mode);
        // Every scan, quick or deep, stopped or not, has its deleted and
        // guessed files checked: the files of a rebuilt volume, a lost folder or a carved
        // tree alike.
        if (device != nullptr) {
            std::vector<CFileSystemNode*> roots = GetRootNodes();
            std::erase_if(roots, [&](CFileSystemNode* r) {
                return std::find(rootsBefore.begin(), rootsBefore.end(), r) != rootsBefore.end();
            });
            // The device of a partition borrows its disks, which the row keeps.
            const auto row = std::make_shared<const PartitionEntry>(target);
            AddGuessedFiles(roots, std::shared_ptr<IStorageDevice>(row, row->device.get()), toCheck);
        }
        // Targets on one disk share its record: it is kept once, whatever
        // view read it (a partition, a dynamic volume over several disks).
        if (!device) continue;
        std::vector<DamageMap*> disks;
        device->GetDamageMap()->AddDiskMaps(&disks);
        std::lock_guard lock(pageTextsMutex_);
        // The assignment replaces an earlier entry: if a disk's record stands at 3 after one
        // target and at 5 after the next, 5 is kept, not 8.
        for (DamageMap* disk : disks) scanReadDamage_[disk] = disk->GetReadDamage();
    }
    // Ended here and not with the function, so the question covers the target loop alone.
    silence.reset();
    {
        // A release that took the controller meanwhile keeps it from the writer.
        std::lock_guard lock(controllerMutex_);
        if (controller_.load() == controller) finishedController_ = controller;
    }
    {
        std::lock_guard lock(pageTextsMutex_);
        // Copied out of the controller, so the results page can still read these notes after the
        // controller has been released.
        carvedLimits_ = controller->GetCarvedFileLimits();
        quickRefusals_ = controller->GetQuickRefusals();
        unreadFolders_ = controller->GetUnreadFolders();
    }
    // The thread still has its pause and the recount ahead; scanEnded_, not this flag, tells that
    // it is done.
    scanRunning_ = false;
    // The listing is complete (or what a stop kept of it): the checks of its
    // deleted and guessed files go on behind it.
    if (!toCheck.empty() && !IsClosing()) StartContentChecks(std::move(toCheck), context.carving);

    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The pause lets a short scan's last progress be seen; a scan the user
    // stopped has nothing more to show, and its stopped state is due at once.
    const bool stopped = progress != nullptr && progress->GetState() == kProgressIdle;
    // Waiting on closingEvent_ in place of a plain sleep lets a closing program break off the
    // pause.
    if (elapsed.count() < options_.shortScanMs && !stopped) closingEvent_.Wait(options_.shortScanPauseMs);
    LogRunTo("RecoveryGraph::ScanThread", 11);
    // On closing, the recount, the usage figures and the end notice are all skipped.
    if (IsClosing()) return 0;
    return DoRecalculateCheckedFileInfo();
}

int RecoveryGraph::DoRecalculateCheckedFileInfo() {
    bool folderScan;
    {
        std::lock_guard lock(choicesMutex_);
        // A quick scan of chosen folders keeps the counts made as nodes were accepted; a recount
        // would take in each root's whole tree, beyond those folders.
        folderScan = mode_.load() == kModeQuickScan && !folders_.empty();
    }
    if (!folderScan) {
        std::int64_t files = 0, bytes = 0;
        for (CFileSystemNode* root : GetRootNodes()) {
            root->RecountStatistics();
            FileTreeStatistics stats;
            root->GetStatistics(stats);
            files += stats.fileCount;
            bytes += stats.totalSize;
        }
        // The sums replace the live counters and are not added to them, so a second call does not
        // double the totals.
        foundFiles_ = static_cast<int>(files);
        foundBytes_ = bytes;
    }
    // Whole KiB, rounded down: 1535 bytes are reported as 1.
    ReportUsage(kUsageFoundKiB, foundBytes_.load() / 1024);
    ReportUsage(kUsageFoundFiles, foundFiles_.load());
    ReportUsage(kUsageCountedFiles, countedFiles_.load());
    LogRunTo("RecoveryGraph::DoRecalculateCheckedFileInfo", 3);
    IScanProgressSink* progress = progress_.load();
    return progress != nullptr ? progress->OnScanFinished() : 0;
}

int RecoveryGraph::StartReleaseThread(bool wait) {
    // The checks read the nodes the release deletes.
    StopContentChecks();
    RecoveryControllerPtr controller;
    bool noRoots;
    {
        std::lock_guard lock(rootsMutex_);
        noRoots = roots_.empty();
    }
    {
        std::lock_guard lock(controllerMutex_);
        if (controller_.load() == nullptr && noRoots) return 0;
        // The exchange hands the controller to exactly one caller: a second release finds null and
        // cannot delete it again. finishedController_ is cleared under the same lock, so it never
        // outlasts the owner.
        controller.reset(controller_.exchange(nullptr));
        finishedController_ = nullptr;
    }
    bool byScanThread;
    {
        std::lock_guard lock(threadMutex_);
        // Asked here, on the caller's thread: inside the new thread the id would be that thread's
        // own and the answer would be false each time.
        byScanThread = scanThreadId_ == std::this_thread::get_id();
    }
    // The lambda is mutable because its body moves the captured controller on; a const capture
    // could not be moved from.
    std::thread releaser([this, controller = std::move(controller), byScanThread]() mutable {
        ReleaseThread(std::move(controller), byScanThread);
    });
    if (wait) {
        releaser.join();
    } else {
        std::lock_guard lock(threadMutex_);
        // The handle is kept, not detached: the thread uses this object, and the destructor joins
        // it through JoinReleaseThreads.
        releaseThreads_.push_back(std::move(releaser));
    }
    return 0;
}

void RecoveryGraph::ReleaseThread(RecoveryControllerPtr controller, bool startedByScanThread) {
    // Checks stopped by the window's thread read the nodes that go here.
    JoinRetiredChecks();
    std::vector<CFileSystemNode*> roots;
    {
        std::lock_guard lock(rootsMutex_);
        // Taken out in one step, so GetRootNodes returns an empty list before the first node is
        // deleted.
        roots.swap(roots_);
    }
    if (!startedByScanThread) {
        // The scan that may still use this controller has to end first.
        if (controller != nullptr) controller->Stop();
        detour_.SetTarget(nullptr);
        // When the scan outlasts the wait, deleting the controller would pull it away from running
        // code. It is parked instead, and a later successful JoinScanThread or the destructor
        // deletes it.
        if (!JoinScanThread(options_.scanWaitMs) && controller != nullptr) {
            std::lock_guard lock(deferredMutex_);
            deferred_.push_back(std::move(controller));
            return;
        }
    }
    LogRunTo("RecoveryGraph::ReleaseThread", 3);
    // Readers of the found nodes off the scan (preview loaders, the selection
    // count) finish what they read before the nodes go.
    FoundNodeLease::Retire();
    // Found nodes go with their controller. Trees loaded from a file have none, so their roots are
    // deleted here one by one.
    if (controller != nullptr) {
        controller.reset();
    } else if (mode_.load() == kModeLoadedResults) {
        for (CFileSystemNode* root : roots) DeleteFileNodeTree(root);
    }
    LogRunTo("RecoveryGraph::ReleaseThread", 5);
}

void RecoveryGraph::ReleaseDeferredControllers() {
    std::vector<RecoveryControllerPtr> controllers;
    {
        std::lock_guard lock(deferredMutex_);
        controllers.swap(deferred_);
    }
    // Readers of found nodes are waited out here too, as deleting these controllers takes nodes
    // away just like a normal release; with nothing parked that wait is spared.
    if (!controllers.empty()) FoundNodeLease::Retire();
    controllers.clear();
}

void RecoveryGraph::JoinReleaseThreads() { JoinTakenThreads(threadMutex_, releaseThreads_); }

void RecoveryGraph::StartContentChecks(std::vector<BackgroundContentCheck::Item> items,
                                       const CarvingServices& carving) {
    StopContentChecks();
    // Shared by every posted answer, so the gate outlives the checks and this object's own handle:
    // an answer that runs late can still find it closed, and touches `this` only when it is open.
    auto gate = std::make_shared<CheckGate>();
    auto deliver = [this, gate](CFileNode* node, const ContentCheckResult& result) {
        // Set where the window reads the file; a gate closed meanwhile (the
        // results released, a recovery started) drops the answer.
        platform::ui::PostToUiThread([this, gate, node, result] {
            // Held until the browser has been told, so StopContentChecks cannot return in the
            // middle of a change. FileMarksChanged must therefore not lead back into
            // StopContentChecks, which takes the same mutex and would deadlock.
            std::lock_guard lock(gate->mutex);
            if (!gate->open) return;
            if (!SettleByContent(*node->GetProperties(), result)) return;
            if (IResultBrowser* tree = resultTree_.load()) tree->FileMarksChanged(node);
        });
    };
    // The scan has ended: its stop flag, set when the user stopped it, ends
    // nothing here. The checks end with the results (StopContentChecks).
    auto checks = std::make_unique<BackgroundContentCheck>(carving.contentCheck, std::make_shared<const StopToken>(),
                                                           deliver);
    WriteLog("RecoveryGraph: %zu files whose bytes decide whether they are whole checked in the background\r\n",
             items.size());
    checks->Start(std::move(items));
    // Checks and gate are stored under one lock, so StopContentChecks takes out a pair that
    // belongs together.
    std::lock_guard lock(checksMutex_);
    checks_ = std::move(checks);
    checkGate_ = std::move(gate);
}

void RecoveryGraph::StopContentChecks() {
    std::unique_ptr<BackgroundContentCheck> checks;
    std::shared_ptr<CheckGate> gate;
    {
        std::lock_guard lock(checksMutex_);
        // Moved out under the lock: of two threads stopping at once, one gets the pair and the
        // other finds null and has nothing to end.
        checks = std::move(checks_);
        gate = std::move(checkGate_);
    }
    if (gate) {
        std::lock_guard lock(gate->mutex);
        // Closed before the checks are ended, so an answer that arrives while they wind down is
        // dropped. Taking the mutex also waits for an answer just being applied.
        gate->open = false;
    }
    // The window's thread waits for no disk: a check inside a read that
    // hangs ends on a thread of its own. Its answer finds the gate closed.
    if (checks && platform::ui::IsUiThread()) {
        std::lock_guard lock(checksMutex_);
        // Here the call returns while a check may still be reading nodes. Whoever deletes nodes
        // has to join these threads first, as ReleaseThread does.
        retiredChecks_.emplace_back([checks = std::move(checks)]() mutable { checks.reset(); });
        return;
    }
    // On other threads the call returns only when these checks and the ones retired earlier have
    // ended, so the caller may then delete nodes.
    checks.reset();
    if (!platform::ui::IsUiThread()) JoinRetiredChecks();
}

void RecoveryGraph::JoinRetiredChecks() { JoinTakenThreads(checksMutex_, retiredChecks_); }

bool RecoveryGraph::ContentChecksRunning() const {
    std::lock_guard lock(checksMutex_);
    // Checks retired by StopContentChecks no longer count, even while one of them is still held in
    // a read.
    return checks_ != nullptr && !checks_->Finished();
}

void RecoveryGraph::RequestStop() {
    std::lock_guard lock(stopMutex_);
    scanStop_->RequestStop();
}

bool RecoveryGraph::IsStopRequested() {
    std::lock_guard lock(stopMutex_);
    return scanStop_->IsStopped();
}

int RecoveryGraph::StopController() {
    IRecoveryController* controller = controller_.load();
    if (controller == nullptr) return -1;
    controller->Stop();
    return 0;
}

bool RecoveryGraph::CanCreateController(int mode) const {
    if (!options_.createController) return false;
    // The test really makes a controller, which is destroyed again at the end of the statement; it
    // never becomes controller_.
    return options_.createController(mode) != nullptr;
}

bool RecoveryGraph::CanDeepScanTarget() const {
    if (!CanCreateController(kModeDeepScan)) return false;
    const std::optional<PartitionEntry> target = GetScanTarget();
    // With no target chosen there is no file system to object to, so the mode alone decides.
    if (!target) return true;
    return options_.deepSearchServes ? options_.deepSearchServes(target->fileSystemType)
                                     : DeepSearchServes(target->fileSystemType);
}

int RecoveryGraph::PauseScan(bool pause) {
    IScanProgressSink* progress = progress_.load();
    if (progress == nullptr) return -1;
    if (pause) {
        // Only a running scan is paused, and the flag records that the preview did it. A scan the
        // user paused leaves the flag at 0 and so stays paused when the preview ends.
        if (progress->GetState() == kProgressActive) {
            pausedForPreview_ = 1;
            progress->DoPause();
        }
    } else if (pausedForPreview_.exchange(0) != 0) {
        progress->DoContinue();
    }
    return 0;
}

std::string RecoveryGraph::LastRecoveryFolder() const {
    std::lock_guard lock(pageTextsMutex_);
    return lastRecoveryFolder_;
}

void RecoveryGraph::SetLastRecoveryFolder(std::string folder) {
    std::lock_guard lock(pageTextsMutex_);
    lastRecoveryFolder_ = std::move(folder);
}

std::string RecoveryGraph::Caption() const {
    std::lock_guard lock(pageTextsMutex_);
    return caption_;
}

void RecoveryGraph::SetCaption(std::string caption) {
    std::lock_guard lock(pageTextsMutex_);
    caption_ = std::move(caption);
}

std::vector<TargetSizeCheck> RecoveryGraph::GetUnscannedTargets() const {
    std::lock_guard lock(pageTextsMutex_);
    // A copy, as in the getters below: during the scan RunScan may append to this list while the
    // page shows it.
    return unscannedTargets_;
}

ReadDamage RecoveryGraph::GetScanReadDamage() const {
    std::lock_guard lock(pageTextsMutex_);
    ReadDamage all;
    // Each disk has one entry however many targets lie on it, so its damage enters the sum once.
    for (const auto& [disk, damage] : scanReadDamage_) AddReadDamage(all, damage);
    return all;
}

std::vector<QuickRefusalNote> RecoveryGraph::GetQuickRefusals() const {
    std::lock_guard lock(pageTextsMutex_);
    // Empty while the targets are being read: RunScan fills it after the loop, and the next DoScan
    // clears it.
    return quickRefusals_;
}

UnreadFolders RecoveryGraph::GetUnreadFolders() const {
    std::lock_guard lock(pageTextsMutex_);
    return unreadFolders_;
}

std::vector<CarvedFileLimitNote> RecoveryGraph::GetCarvedFileLimits() const {
    std::lock_guard lock(pageTextsMutex_);
    return carvedLimits_;
}
