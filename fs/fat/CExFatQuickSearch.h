// The quick search of a volume holding an exFAT file system: reads the boot
// sector, opens the FAT through the partition's chunk cache and walks the
// folders breadth first; every file entry set, present or deleted, becomes a
// node handed to the tree builder. At the end, deleted files whose clusters
// the allocation bitmap or other files found now hold are marked damaged.
#pragma once

#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/HeldClusterCheck.h"
#include "engine/search/IFileSystemSearchController.h"
#include "fs/fat/CExFatPartition.h"
#include "fs/fat/ExFatFolderReader.h"
#include "fs/fat/FatLiveClusters.h"
#include "fs/fat/FileStartBound.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <vector>

class CExFatQuickSearch final : public IQuickFileSystemSearchController {
public:
    CExFatQuickSearch();

    void SetTreeBuilder(IDirectoryTreeBuilder* builder) override { m_builder = builder; }
    void SetScanContext(const ScanContext& context) override { m_context.Use(context); }
    // Appends the searched partition (owned here), filled from the partition
    // once its geometry is known.
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) override;
    // 0 in every case: a volume that is not exFAT simply adds nothing.
    int Search(IStorageDevice* device, IProgress* progress) override;
    std::int64_t GetUncheckedFileCount() const override { return m_uncheckedFiles; }

    CExFatPartition& Partition() { return m_partition; }

private:
    // A folder waiting to be read; its facts are kept here because the
    // builder owns (and may drop) the node handed to it.
    struct QueuedFolder {
        std::uint32_t firstCluster = 0;
        std::uint64_t bytes = 0;
        std::uint8_t walkFlag = 1;
        bool noFatChain = false;
        bool deleted = false;
    };
    using FolderQueue = std::deque<QueuedFolder>;

    bool Init(IStorageDevice* device);
    void FillSearchedPartition();
    int AddRoot();
    void WalkTree(IStorageDevice* device, IProgress* progress);
    bool ReadFolder(IStorageDevice* device, const QueuedFolder& folder, FolderQueue& queue);
    // Makes the set's node and hands it over; a folder to read goes to `queue`.
    void AddSet(const ExFatEntrySet& set, std::uint32_t parentCluster, std::int64_t parentId, FolderQueue& queue);
    // Whether a present folder read so far or a present file placed so far
    // holds the cluster.
    bool HeldByLive(std::uint32_t cluster) const;
    // Hands over the files whose size was past the volume and whose extents
    // no chain placed, cut where the next file starts.
    void HandOverUnplaced();
    // Marks the cluster as read; true when it had been read already.
    bool IsVisited(std::uint32_t cluster) { return !m_visited.insert(cluster).second; }

    IDirectoryTreeBuilder* m_builder = nullptr;
    CExFatPartition m_partition;
    ExFatFolderReader m_reader;
    std::unique_ptr<CSearchedPartitionInfo> m_searched;
    std::vector<std::uint8_t> m_cluster;
    std::set<std::uint32_t> m_visited;
    // The first clusters of every entry set and of the volume's own files,
    // and the files that wait for them.
    FileStartMarks m_starts;
    struct UnplacedFile {
        FileNodePtr node;
        std::uint32_t firstCluster = 0;
    };
    std::vector<UnplacedFile> m_unplaced;
    // The deleted folders met while present folders are still to be read,
    // with their parents' facts.
    struct DeletedFolder {
        ExFatEntrySet set;
        std::uint32_t parentCluster = 0;
        std::int64_t parentId = 0;
    };
    std::vector<DeletedFolder> m_deletedFolders;
    bool m_liveWalked = false;
    FatLiveClusters m_live;
    std::int64_t m_lostFolderId = -1;  // deleted folders listed without content count down from -2
    HeldClusterCheck m_held{0};  // every file handed over
    ScanContextHold m_context;
    std::int64_t m_uncheckedFiles = 0;
};

std::unique_ptr<IQuickFileSystemSearchController> CreateExFatQuickSearch();
