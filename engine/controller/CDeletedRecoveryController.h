// The quick-scan controller: for each target, runs the one quick search that
// reads the target's file system and builds the tree of its deleted files.
// Every target keeps its own search and builder for the life of the
// controller, because the result browser shows the nodes of all of them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FileSystemTypes.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/search/ScanContext.h"

class IDirectoryTreeBuilder;
class IQuickFileSystemSearchController;

class CDeletedRecoveryController final : public IRecoveryController {
public:
    CDeletedRecoveryController();
    // Deletes every target's search, then its builder.
    ~CDeletedRecoveryController() override;

    int GetScanType() override { return kScanQuick; }
    int SetRecoveryFilter(IRecoveryFilter* filter) override;
    int DoScan(IStorageDevice* device, IProgress* progress, IDirectoryTree* tree, const char* name,
               int option) override;
    void Release() override { delete this; }
    void SetFileSystemType(FileSystemTypeCode fileSystemType, const char* name) override;
    // The geometry of the partition the node was found in: the first
    // partition of the search of the target whose tree holds the node (found
    // through the node's own root); the node's own answer otherwise.
    int GetFilePartitionInfo(CFileNode* node, std::int64_t* clusterBase, std::int32_t* sectorsPerCluster) override;
    void Stop() override { stopFlag_.store(1); }
    void SetScanContext(const ScanContext& context) override { context_ = context; }
    std::vector<QuickRefusalNote> GetQuickRefusals() const override;
    UnreadFolders GetUnreadFolders() const override;

    int IsStopRequested() const { return stopFlag_.load(); }

private:
    // The search goes before the builder it fills.
    struct Target {
        platform::ReleasedPtr<IDirectoryTreeBuilder> builder;
        std::unique_ptr<IQuickFileSystemSearchController> search;
    };

    IRecoveryFilter* filter_ = nullptr;
    IStorageDevice* device_ = nullptr;
    FileSystemTypeCode fileSystemType_ = FsType::kUnknown;
    std::string name_;
    std::atomic<int> stopFlag_{0};
    // Given to every target's search, which keeps a reference.
    ScanContext context_;
    // Writers' threads read the list while the scan thread may add to it.
    mutable std::mutex targetsLock_;
    std::vector<Target> targets_;
    std::vector<QuickRefusalNote> refusals_;  // under targetsLock_
    UnreadFolders unreadFolders_;             // under targetsLock_
};
