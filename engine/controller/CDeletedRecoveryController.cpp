/*
 * Scans one target per DoScan call: it makes a builder and a quick search, ties them together,
 * lets the search read the device, and builds the tree only when the search returned 0 and Stop
 * was not called. The pair stays in targets_, where GetFilePartitionInfo later finds a node's
 * search by comparing root nodes. The filter, file-system type and scan context are stored by
 * their setters and read by DoScan, so they must be set before it. targetsLock_ guards the target
 * list, refusals and unread-folder totals, and is not held while a search runs.
 */
#include "engine/controller/CDeletedRecoveryController.h"

#include "engine/CFileNode.h"
#include "engine/builder/CDirectoryTreeBuilder.h"
#include "engine/controller/UnreadableAreasNote.h"
#include "engine/scan/IProgress.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/FileSystemSearches.h"
#include "platform/os/Log.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/IStorageDevice.h"

// Defined here because the header only forward-declares the search, and destroying targets_ needs
// its complete type.
CDeletedRecoveryController::CDeletedRecoveryController() = default;
CDeletedRecoveryController::~CDeletedRecoveryController() = default;

int CDeletedRecoveryController::SetRecoveryFilter(IRecoveryFilter* filter) {
    filter_ = filter;
    return filter ? 1 : 0;
}

// A null name keeps the earlier one; a name passed to DoScan replaces either.
void CDeletedRecoveryController::SetFileSystemType(FileSystemTypeCode fileSystemType, const char* name) {
    fileSystemType_ = fileSystemType;
    if (name) name_ = name;
}

// A null device, progress or tree returns 0 before any progress report is sent.
int CDeletedRecoveryController::DoScan(IStorageDevice* device, IProgress* progress, IDirectoryTree* tree,
                                       const char* name, int /*option*/) {
    if (!device || !progress || !tree) return 0;
    ReportProgress(progress, kProgressRunning, 1, 0);
    if (name) name_ = name;
    device_ = device;
    // New work the user started: what stops left unread before is read
    // again, and a disk that stopped answering in an earlier scan may be back.
    device->GetDamageMap()->StartWork();
    device->GetDamageMap()->ConfirmAnswering();

    // Every outcome past the argument check ends with the kind-4 report.
    auto finished = [progress](int code) {
        ReportProgress(progress, kProgressFinished, 1, 1);
        return code;
    };
    DirectoryTreeBuilderPtr made = CreateDirectoryTreeBuilder();
    if (!made) return finished(kErrorQuickBuilderCreate);
    IDirectoryTreeBuilder* builder = made.get();
    {
        std::lock_guard guard(targetsLock_);
        // Stored before Init, so the controller owns the builder even when a later step fails.
        // Until a search is set, GetFilePartitionInfo passes over this entry.
        targets_.push_back({std::move(made), nullptr});
    }
    builder->SetProgress(progress);
    if (!builder->Init(name_.c_str(), tree, filter_, kBuilderQuick, device, 0)) return finished(kErrorQuickBuilderInit);

    std::unique_ptr<IQuickFileSystemSearchController> found = CreateQuickSearch(fileSystemType_);
    if (!found) return finished(kErrorNoQuickSearch);
    IQuickFileSystemSearchController* search = found.get();
    {
        std::lock_guard guard(targetsLock_);
        // back() is still this target's entry as long as DoScan calls do not overlap.
        targets_.back().search = std::move(found);
    }
    search->SetTreeBuilder(builder);
    search->SetScanContext(context_);
    int result = 0;
    {
        // A stop is not held up by reads of a dying disk.
        const DamageStopScope damageStop(
            device, [this, stop = context_.stop] { return stopFlag_.load() != 0 || (stop && stop->IsStopped()); });
        result = search->Search(device, progress);
    }
    // The disk's record: what the volume's recognition met is in it too.
    const auto unreadFolders = search->GetUnreadFolders();
    for (const std::string& note : {UnreadableAreasNote(device->GetDamageMap()->GetReadDamage()),
                                    UnreadRecordsNote(search->GetUnreadRecordCount()),
                                    UncheckedFilesNote(search->GetUncheckedFileCount()),
                                    UnreadFoldersNote(unreadFolders.count, unreadFolders.root)})
        if (!note.empty()) WriteLog("Quick scan %s: %s\r\n", name_.c_str(), note.c_str());
    {
        std::lock_guard guard(targetsLock_);
        unreadFolders_ += unreadFolders;
    }
    if (result == 0 && !stopFlag_.load()) {
        builder->BuildTree();
        builder->Finish();
    } else if (result != 0 && !stopFlag_.load() && !(context_.stop && context_.stop->IsStopped()) &&
               search->Refusal() != QuickRefusal::kNone) {
        // Said in words, never as a bare code (a stop is no refusal).
        const bool silent = device->GetDamageMap()->StoppedAnswering();
        std::lock_guard guard(targetsLock_);
        refusals_.push_back({name_, search->Refusal(), silent});
    }
    return finished(result);
}

std::vector<QuickRefusalNote> CDeletedRecoveryController::GetQuickRefusals() const {
    // The copy is made under the lock, so the caller's list is unaffected by a scan adding to it.
    std::lock_guard guard(targetsLock_);
    return refusals_;
}

UnreadFolders CDeletedRecoveryController::GetUnreadFolders() const {
    std::lock_guard guard(targetsLock_);
    return unreadFolders_;
}

int CDeletedRecoveryController::GetFilePartitionInfo(CFileNode* node, std::int64_t* clusterBase,
                                                     std::int32_t* sectorsPerCluster) {
    if (!node) return 0;
    const CFileNode* root = node;
    while (root->GetParent()) root = root->GetParent();

    IQuickFileSystemSearchController* search = nullptr;
    {
        std::lock_guard guard(targetsLock_);
        for (const Target& t : targets_) {
            // The cast relies on every stored builder being a CDirectoryTreeBuilder.
            auto* builder = static_cast<CDirectoryTreeBuilder*>(t.builder.get());
            if (t.search && builder->GetQuickRoot() == root) {
                search = t.search.get();
                break;
            }
        }
    }
    // The search is used after the lock is released: entries are never removed while the
    // controller lives, and growing the vector moves the owning pointers, not the searches.
    if (!search) return node->GetPartitionInfo(clusterBase, sectorsPerCluster);
    std::vector<CSearchedPartitionInfo*> partitions;
    search->GetSearchedPartitions(partitions);
    // A matched search without a first partition gives 0 and leaves both outputs untouched,
    // without asking the node.
    if (partitions.empty() || !partitions.front()) return 0;
    if (clusterBase) *clusterBase = partitions.front()->GetClusterBaseSector();
    if (sectorsPerCluster) *sectorsPerCluster = partitions.front()->GetSectorsPerCluster();
    return 1;
}
