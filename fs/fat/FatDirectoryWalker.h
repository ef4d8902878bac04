// Reads the directories of one FAT12/16/32 partition into a tree of found
// nodes: follows folder chains through the FAT in batches, assembles long
// names, merges folders reached more than once, resolves each file's extents
// and records which clusters the files occupy. The quick search walks an
// intact volume and hands over what was deleted; the deep search walks a
// partition it rebuilt and keeps everything.
#pragma once

#include "engine/CFileNode.h"
#include "engine/search/HeldClusterCheck.h"
#include "fs/fat/CFATDBR.h"
#include "fs/fat/FatLiveClusters.h"
#include "fs/fat/FatStartClusterRepair.h"
#include "fs/fat/FileStartBound.h"
#include "platform/os/ByteReader.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class CFATDataRunList;
struct FatNamedEntry;
enum class FatEntryAnswer;
class CFATFileProperties;
class CFileNode;
class CFileSystemNode;
class IDirectoryTreeBuilder;
class IFATTable;
class IProgress;
class IStorageDevice;
struct ScanContext;

enum class FatWalkMode { kQuick, kDeep };

// The search that runs a walk, as the walker sees it.
struct FatWalkOwner {
    FatWalkMode mode = FatWalkMode::kQuick;
    IDirectoryTreeBuilder* builder = nullptr;  // receives the nodes of a quick walk
    IProgress* progress = nullptr;             // asked before each batch of a quick walk
    const ScanContext* context = nullptr;      // the scan's; defaults of the walker's own when null
    HeldClusterCheck* held = nullptr;          // given every node a quick walk hands over, when set
};

// Where the partition and its root directory lie, in device sectors.
struct FatWalkGeometry {
    std::int32_t fatType = kNotFat;    // kFat12, kFat16 or kFat32 (FatType)
    std::uint64_t startSector = 0;     // first sector of the partition
    std::uint32_t sectorsPerCluster = 1;
    std::uint64_t rootDirSector = 0;   // FAT12/16: the fixed root directory
    std::uint32_t rootDirSectors = 0;
    std::uint32_t rootCluster = 0;     // FAT32
    bool hasRoot = false;              // the root directory's place is known
    std::uint64_t clusterBase = 0;     // sector of cluster 2
    std::uint64_t totalSectors = 0;    // length of the partition
};

// The entries a folder read collects besides the tree: the folders and files
// it found (for the start-cluster repair, which compares neighbours) and the
// evidence nodes of present entries that only the repair looks at.
struct FatFolderLists {
    std::vector<CFileNode*> folders;
    std::vector<CFileNode*> files;
    std::vector<std::unique_ptr<CFileNode>> evidence;

    // The file list followed by the folder list.
    std::vector<CFileNode*> Siblings() const;
};

// The FAT properties of a node, or null when it has none of that kind.
CFATFileProperties* FatPropertiesOf(const CFileNode* node);

// Start cluster -> the folder found for it.
using FatWalkNodeMap = std::map<std::uint32_t, CFileNode*>;
// Clusters already read as directory clusters.
using VisitedClusterSet = std::set<std::uint32_t>;

class FatDirectoryWalker {
public:
    static constexpr std::uint32_t kBatchSectors = 128;
    // Bytes of an unfinished long-name run carried into the next batch.
    static constexpr std::uint32_t kMaxCarry = 1023;
    static constexpr std::uint32_t kEndOfChain = 0x0FFFFFF8;
    // The cluster bitmap never grows past the clusters a FAT32 volume can have.
    static constexpr std::uint64_t kMaxBitmapClusters = 0x10000000;
    static constexpr int kStatusStopped = 2;

    // Reads the sector size from the device and, for FAT32 only, bRevise from
    // section "register" of Config.dat in the configuration folder (default 1).
    FatDirectoryWalker(const FatWalkOwner& owner, IStorageDevice* device, const FatWalkGeometry& geometry,
                       const IFATTable* fat);
    ~FatDirectoryWalker();
    FatDirectoryWalker(const FatDirectoryWalker&) = delete;
    FatDirectoryWalker& operator=(const FatDirectoryWalker&) = delete;

    // Device sector of a cluster, and back; 64-bit throughout.
    std::int64_t ClusterToSector(std::uint32_t cluster) const;
    std::uint32_t SectorToCluster(std::int64_t sector) const;
    bool IsClusterAligned(std::int64_t sector) const;

    // Reads the root directory under `root`; false when its place is not
    // known or it cannot be read.
    bool ReadRootDirectory(CFileNode* root, FatFolderQueue& queue, bool includeAll);
    // Reads a folder's cluster chain from `firstCluster`. False when the first
    // cluster was read before, the dot entries are wrong (a subfolder must
    // start with "." and "..", a FAT32 root must not), the first batch cannot
    // be read, or the walk was stopped.
    bool ReadFolder(CFileNode* folder, std::uint32_t firstCluster, FatFolderQueue& queue, bool isRoot,
                    bool includeAll);
    // The long-name entries a folder's last read cluster ended with, whose
    // short entry never came because the chain ended there (a folder whose
    // FAT chain is gone); empty when the last ReadFolder ended otherwise.
    const std::vector<std::uint8_t>& UnfinishedRun() const { return m_unfinishedRun; }
    // The last cluster the last ReadFolder read.
    std::uint32_t LastReadCluster() const { return m_lastReadCluster; }
    // Folders whose clusters did not read, whole or in part: the files they
    // held are not listed; and whether the root folder is one of them.
    std::int64_t UnreadFolderCount() const { return m_unreadFolders; }
    bool RootFolderUnread() const { return m_rootUnread; }
    // Parses `bytes` as directory entries of `folder`; the offset where an
    // unfinished long-name run starts, else the offset reached. Folder links
    // ("." and ".." naming the folder or its parent) are passed over wherever
    // they stand; any other entry is read, whatever its name.
    int ParseEntries(platform::Bytes bytes, CFileNode* folder, FatFolderQueue& queue, FatFolderLists& lists,
                     bool lostMode, bool includeAll);
    // The extents of a file: with `contiguous` (a deleted file), the free
    // clusters from `startCluster` on, passing over those the FAT holds for
    // other files or marks bad; from a start in use now, one run of its
    // size, none when no cluster of it is free);
    // else its FAT chain cut to its size (without a FAT, one run of
    // its size). Runs end at the partition's end. `shortOfSize` tells whether
    // the runs fall short of the size, or take in a cluster whose FAT entry
    // did not read. `guessed` tells whether its records only suggest the
    // runs: more than one cluster without a chain to follow. `firstHeld`
    // tells whether a deleted file's start is in use now. Null when there
    // is no run.
    std::unique_ptr<CFATDataRunList> BuildDataRuns(std::uint32_t startCluster, std::int64_t size, bool contiguous,
                                                   bool* shortOfSize = nullptr, bool* guessed = nullptr,
                                                   bool* firstHeld = nullptr);
    // Gives a file its extents from `startCluster` (see BuildDataRuns), its
    // size cut at its volume's data area; the damaged state bit is set when
    // the size was cut or the extents fall short of it, cleared otherwise.
    // False when the file has no run and nothing is missing. A file whose
    // size was cut and that no chain places waits for BoundUnplacedFiles.
    bool AssignDataRuns(CFATFileProperties& p, std::uint32_t startCluster, bool contiguous);
    // Cuts the extents of the files AssignDataRuns left waiting where the
    // next file or folder the walk found starts, their sizes with them: such
    // a file is read only as far as its records place it, never across the
    // free space of the files after it. Run at the end of a walk (the quick
    // hand-over of the waiting nodes and TakeTree do).
    void BoundUnplacedFiles();
    // Clusters of the data area, and whether a cluster number lies in it.
    std::uint64_t DataClusterCount() const;
    bool IsDataCluster(std::uint64_t cluster) const;
    // The FAT holds the cluster for a file (or marks it bad); false without a FAT.
    bool IsClusterInUse(std::uint32_t cluster) const;
    // The cluster's FAT entry did not read in any copy: whether it is free is
    // not known.
    bool IsClusterUnread(std::uint32_t cluster) const;
    // Marks the deleted files of `held` whose clusters the FAT (when there is
    // one) or the other files found now hold.
    HeldClusterCheck::Result MarkHeldClusters(HeldClusterCheck& held) const;
    // Which of two folders found for one cluster stays: >= 0 the existing
    // one, < 0 the new one.
    static int PreferExisting(const CFATFileProperties& existing, const CFATFileProperties& added);

    // The file-system root of the walk, owned by the walker with the tree
    // below it (an earlier tree goes).
    CFileSystemNode* MakeRoot();
    static FileNodePtr MakeLostFoldersNode();
    // A "DIR<n>" folder, numbered by the scan.
    FileNodePtr MakeLostDirNode(std::uint32_t cluster, std::uint32_t parentCluster);
    // A folder read before its place in the tree is known: the walker owns
    // it, with what is read into it, until AttachLoose hangs it in the tree.
    CFileNode* KeepLoose(FileNodePtr folder);
    // Links the folder under `parent`; a loose folder's subtree is the
    // tree's from then on.
    void AttachLoose(CFileNode* folder, CFileNode* parent);

    // Quick walk: a deleted folder waits for the end of the walk, any other
    // node goes to the builder as a copy sharing its properties.
    void HandOverNode(CFileNode* node);
    void HandOverDeferred();
    // Frees the walker's tree and its loose folders.
    void ReleaseTree();
    // Deep walk: hands the tree over; loose folders are freed. The walker is
    // left without a tree.
    FileNodeTreePtr TakeTree();

    IFatStartClusterRepair& StartClusterRepair() { return *m_repair; }
    // The builder's copy of the root, which takes the volume label as well.
    void SetHandedRoot(CFileSystemNode* copy) { m_handedRoot = copy; }

    CFileSystemNode* GetRoot() const { return m_root.get(); }
    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }
    std::uint32_t GetBytesPerSector() const { return m_bytesPerSector; }
    std::uint32_t GetSectorsPerCluster() const { return m_geometry.sectorsPerCluster; }
    const FatWalkGeometry& Geometry() const { return m_geometry; }
    IStorageDevice* GetDevice() const { return m_device; }
    // The scan's context, or the walker's own defaults without one.
    const ScanContext& Context() const;
    const IFATTable* GetFatTable() const { return m_fat; }
    const std::vector<bool>& ClusterBitmap() const { return m_clusterBitmap; }
    const FatWalkNodeMap& FolderMap() const { return m_folderMap; }
    FatWalkNodeMap& FolderMap() { return m_folderMap; }
    const VisitedClusterSet& Visited() const { return m_visited; }
    // The clusters of the present files of present folders placed so far:
    // entries their bytes seem to hold are no folder's.
    const FatLiveClusters& LiveFileClusters() const { return m_liveFiles; }

private:
    bool IsQuick() const { return m_owner.mode == FatWalkMode::kQuick; }
    std::uint32_t FatEntry(std::uint32_t cluster) const;
    // Reads `n` clusters from `cluster` on into `out` through the disk's
    // marked read; how many of them, from the first, read whole.
    std::uint32_t ReadFolderClusters(std::uint8_t* out, std::uint32_t cluster, std::uint32_t n);
    // A present file whose start the FAT calls free: no chain to follow.
    bool HasNoChain(std::uint32_t startCluster, std::int64_t size, bool contiguous) const;
    // The node's file waits for BoundUnplacedFiles.
    bool IsUnplaced(const CFileNode* node) const;
    // Consecutive chain clusters from `cluster` that were not read yet, up to
    // one batch; `next` is where the chain goes on.
    std::uint32_t FormBatch(std::uint32_t cluster, std::uint32_t& next) const;
    void MarkClusters(std::int64_t runStart, std::int64_t length);
    // Replaces folder `existing` by `added`, moving its children, and frees
    // it; false (and nothing done) when `existing` is `folder`, one of its
    // ancestors or the root. The caller points the folder map at `added`.
    bool ReplaceFolder(CFileNode* existing, CFileNode* added, CFileNode* folder, FatFolderQueue& queue,
                       FatFolderLists& lists, std::list<CFileNode*>& pending);
    // The folder a ParseEntries places its records in, and what the
    // placing gathers on the way.
    struct FolderPlacing {
        CFileNode* folder;
        FatFolderQueue& queue;
        FatFolderLists& lists;
        std::list<CFileNode*> pending;  // recycle-bin entries waiting for their partners
        bool lostMode;
        bool includeAll;
        bool inRecycle;
    };
    // Places one named record of a folder: a node for the file or folder it
    // names under the folder, with its extents or its place in the folder
    // map; kStop when a lost cluster's run of entries ends at it.
    FatEntryAnswer PlaceEntry(const FatNamedEntry& named, FolderPlacing& at);
    // An evidence node of a present entry, for the repair's comparisons.
    void AddEvidence(platform::Bytes entries, std::uint32_t folderCluster, std::uint32_t startCluster,
                     std::vector<CFileNode*>& list, FatFolderLists& lists);
    void SetVolumeLabel(const std::string& label);

    FatWalkOwner m_owner;
    IStorageDevice* m_device;
    std::unique_ptr<ScanContext> m_ownContext;
    FatWalkGeometry m_geometry;
    const IFATTable* m_fat;
    int m_status = 0;
    FatWalkNodeMap m_folderMap;  // points into the tree and the loose folders
    VisitedClusterSet m_visited;
    FatLiveClusters m_liveFiles;
    std::vector<bool> m_clusterBitmap;
    std::unique_ptr<CFileSystemNode, FileNodeTreeDeleter> m_root;
    // Folders without a parent yet, each owning the subtree read into it.
    std::unordered_map<const CFileNode*, FileNodeTreePtr> m_loose;
    CFileSystemNode* m_handedRoot = nullptr;
    std::uint32_t m_bytesPerSector = 512;
    std::vector<CFileNode*> m_deferred;  // nodes of the tree
    std::vector<std::uint8_t> m_unfinishedRun;
    std::uint32_t m_lastReadCluster = 0;
    std::int64_t m_unreadFolders = 0;
    bool m_rootUnread = false;
    bool m_revise = false;
    std::unique_ptr<IFatStartClusterRepair> m_ownRepair;
    IFatStartClusterRepair* m_repair;
    // The first clusters of every entry read, and the files whose extents
    // wait for them.
    FileStartMarks m_starts;
    struct UnplacedFile {
        platform::RefPtr<CFATFileProperties> properties;
        std::uint32_t startCluster = 0;
    };
    std::map<const CFATFileProperties*, UnplacedFile> m_unplaced;
};
