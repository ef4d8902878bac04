/*
 * Sorts the sectors of a scanned block into up-case table starts, boot sectors, FAT starts and
 * directory entries, and turns them first into lost files and later into partition trees. Examine
 * closes or extends the open directory fragment, and ProcessFragment passes a finished one to the
 * name evidence, the lost-file tree and the candidate set. Attach has to come before the first
 * block, because Prepare turns down blocks without a device and a builder. EndSearch hands on the
 * last fragment and fixes m_final; BuildPartitionTree then leaves the trees and cluster marks that
 * AddLostFiles draws on.
 */
#include "fs/fat/CExFatCompleteSearch.h"

#include "engine/CFileNode.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/search/DeepBlock.h"
#include "engine/search/HeldClusterCheck.h"
#include "engine/search/CClusterUseBitMap.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/TreeClusterUse.h"
#include "fs/fat/CExFatDBR.h"
#include "fs/fat/CExFatDataRunList.h"
#include "fs/fat/CExFatFileProperties.h"
#include "fs/fat/ExFatDirEntries.h"
#include "fs/fat/ExFatShift.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint16_t kFolder = 0x10;

// The first eight little-endian 16-bit values must equal their own index: bytes 00 00, 01 00, 02
// 00 and so on up to 07 00. A value that cannot be read counts as 0xFFFF, which equals no index,
// so a short sector fails.
bool IsUpcaseStart(platform::Bytes sector) {
    for (std::size_t i = 0; i < 8; ++i)
        if (platform::le16(sector, 2 * i).value_or(0xFFFF) != i) return false;
    return true;
}

// The size is tested before memcmp, so a sector under eight bytes gives false instead of being
// read past its end.
bool IsFatStart(platform::Bytes sector) {
    static constexpr std::uint8_t kStart[8] = {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return sector.size() >= 8 && std::memcmp(sector.data(), kStart, 8) == 0;
}

// A folder node named "EXFAT" for the lost files, or for a rebuilt partition.
std::unique_ptr<CFileSystemNode> MakeExFatRoot(std::int64_t clusterBase, std::int32_t spc, std::int64_t id) {
    auto p = CreateExFatFileProperties();
    if (!p) return nullptr;
    p->SetName("EXFAT");
    p->SetAttributes(static_cast<std::uint16_t>(p->GetAttributes() | kFolder));
    p->SetFirstCluster(0);
    p->SetParentCluster(0xFFFFFFFF);
    auto root = std::make_unique<CFileSystemNode>();
    root->SetProperties(std::move(p));
    root->SetPartitionInfo(clusterBase, spc);
    root->SetFileSystemType(FsType::kExFat);
    root->SetID(id);
    return root;
}

}  // namespace

std::unique_ptr<ICompleteFileSystemSearchController> CreateExFatCompleteSearch() {
    return std::make_unique<CExFatCompleteSearch>();
}

// The three are kept as raw pointers and not deleted here, so they must outlive the search's use
// of them.
void CExFatCompleteSearch::Attach(const DeepSearchSetup& setup) {
    m_device = setup.device;
    m_builder = setup.builder;
    m_store = setup.store;
}

// m_sectorSize stays 0 until a usable size is found, so the geometry is read once on success and
// tried again at the next block after a failure.
bool CExFatCompleteSearch::Prepare(const DeepBlock& block) {
    if (!m_device || !m_builder || block.Count() <= 0 || block.First() < 0) return false;
    if (m_sectorSize == 0) {
        m_sectorSize = m_device->GetSectorSize();
        // x & (x - 1) is 0 only for a power of two: 4096 & 4095 is 0 and passes, 520 & 519 is 512
        // and is refused.
        if (m_sectorSize < 512 || m_sectorSize > 4096 || (m_sectorSize & (m_sectorSize - 1))) {
            m_sectorSize = 0;
            return false;
        }
        // A negative count becomes 0 before the cast, which would otherwise make it a huge device
        // size.
        m_deviceSectors = static_cast<std::uint64_t>(std::max<std::int64_t>(m_device->GetSectorCount(), 0));
        m_collector.Configure(ShiftOf(m_sectorSize), m_deviceSectors);
        m_candidates.SetDevice(m_sectorSize, m_deviceSectors);
    }
    return block.SectorSize() == m_sectorSize;
}

void CExFatCompleteSearch::AnalyzeBlock(const DeepBlock& block) {
    if (!Prepare(block)) return;
    // Each sector with the bytes after it at hand, so that an entry set that
    // runs on past the sector (and past the block's end) is read whole.
    for (std::int64_t sector = block.First(); sector < block.End(); ++sector)
        Examine(sector, block.Joined(sector, block.JoinBytes()));
}

void CExFatCompleteSearch::Examine(std::int64_t sector, platform::Bytes bytes) {
    const platform::Bytes s = bytes.first(std::min<std::size_t>(bytes.size(), m_sectorSize));
    // The signature test below reads bytes 510 and 511.
    if (s.size() < 512) return;
    std::unique_ptr<ExFatDirFragment> taken;
    // A zeroed spare entry of a set cut at the sector before opens this one.
    const bool spareFirst = s[0] == 0 && m_collector.AwaitsSpareEntries();
    if (s[0] == 0 && !spareFirst) {
        // An up-case table begins with the value 0, so its first byte is zero too and it has to be
        // looked for in this branch. Any other zero first byte marks the end of a directory.
        if (IsUpcaseStart(s)) m_candidates.AddUpcaseSighting(sector);
        m_collector.EndSet();
        taken = m_collector.TakeFragment();
    } else if (s[510] == 0x55 && s[511] == 0xAA && CExFatDBR(s).IsValid(m_sectorSize)) {
        m_candidates.AddBootSector(sector, CExFatDBR(s));
        // A boot sector cannot continue a directory, so the open set ends here and what was
        // gathered before it is handed on.
        m_collector.EndSet();
        taken = m_collector.TakeFragment();
    } else if (IsFatStart(s)) {
        m_candidates.MatchFatStart(sector);
        m_collector.EndSet();
        taken = m_collector.TakeFragment();
    } else if (m_collector.AnalyzeSector(sector, bytes)) {
        // Taken only when the collector reports true; otherwise taken stays null and the directory
        // goes on gathering.
        taken = m_collector.TakeFragment();
    }
    ProcessFragment(sector, std::move(taken));
}

// Owns the fragment, which may be null: then only the candidate set gets its turn.
void CExFatCompleteSearch::ProcessFragment(std::int64_t sector, std::unique_ptr<ExFatDirFragment> fragment) {
    if (fragment) {
        // Only files count as evidence. The cluster is widened to 64 bits before 2 is taken off,
        // so a corrupt first cluster of 0 gives -2 and not 4294967294.
        for (const auto* list : {&fragment->liveSets, &fragment->deletedSets})
            for (const ExFatEntrySet& set : *list)
                if (!(set.attributes & kFolder))
                    m_evidence.AddNarrow(set.name.c_str(), static_cast<int>(set.name.size()),
                                         static_cast<std::int64_t>(set.firstCluster) - 2, fragment->firstSector);
        // A neighbour is looked up only where the flags say an entry set crosses that edge of the
        // fragment; otherwise the link stays empty.
        std::optional<std::int64_t> successor, predecessor;
        if (fragment->flags & ExFatDirFragment::kContinuesInSplit) successor = m_collector.FindSuccessor(fragment->firstSector);
        if (fragment->flags & ExFatDirFragment::kStartsInsideSet) predecessor = m_collector.FindPredecessor(fragment->firstSector);
        // Has to run before AddFragment, which takes the fragment away.
        AddLostNodes(sector, *fragment);
        m_candidates.AddFragment(std::move(fragment), predecessor, successor);
    }
    m_candidates.MaybeProcess(sector);
}

void CExFatCompleteSearch::AddLostNodes(std::int64_t sector, const ExFatDirFragment& fragment) {
    if (!m_builder) return;
    if (!m_haveLostRoot) {
        // Set before the root is made, so a failed creation is not repeated at each fragment.
        m_haveLostRoot = true;
        // Clears bit 0, so sector 4097 gives 4096. The result is never negative and so cannot meet
        // the negative identifiers of the lost nodes.
        m_lostRootId = sector & ~std::int64_t{1};
        if (auto root = MakeExFatRoot(0, 1, m_lostRootId)) m_builder->AddRootNode(std::move(root));
    }
    for (const auto* list : {&fragment.liveSets, &fragment.deletedSets}) {
        for (const ExFatEntrySet& set : *list) {
            FileNodePtr node = MakeExFatSetNode(set, nullptr);  // runs come with ResolveFileDataRuns
            if (!node) continue;
            // Lost nodes are not parents of one another: identifiers of their
            // own keep them apart from the root's.
            node->SetID(--m_nextLostId);
            node->SetParentID(m_lostRootId);
            int error = 0;
            m_builder->AddNode(std::move(node), TreeKind::kExFat, &error);
        }
    }
}

// Returns 1 on every path, also where the node is left as it was: after EndSearch, for folders,
// for empty files and for first clusters below 2.
int CExFatCompleteSearch::ResolveFileDataRuns(CFileNode* node, CSearchedPartitionInfo* partition) {
    if (m_ended || !node || !partition) return 1;
    auto* p = dynamic_cast<CExFatFileProperties*>(node->GetProperties());
    if (!p || (p->GetAttributes() & kFolder) || p->GetFileSize() <= 0 || p->GetFirstCluster() < 2) return 1;
    const std::int64_t clusterBytes = std::int64_t{partition->GetSectorsPerCluster()} * partition->GetBytesPerSector();
    if (clusterBytes <= 0) return 1;
    auto runs = std::make_unique<CExFatDataRunList>();
    // Rounds up: 10000 bytes in clusters of 4096 give (10000 + 4095) / 4096 = 3.
    const std::int64_t clusters = (p->GetFileSize() + clusterBytes - 1) / clusterBytes;
    // Run starts count from cluster 2, so first cluster 5 is stored as 3.
    runs->AddRun({static_cast<std::int64_t>(p->GetFirstCluster()) - 2, clusters});
    p->SetDataRuns(std::move(runs));
    // One run of its size from its first cluster is what a stream entry
    // without a FAT chain states; for any other file it is a guess.
    ClusterDoubt doubt = p->GetClusterDoubt();
    // A file of one cluster has no further cluster to be wrong about, so it is no guess even with
    // a FAT chain.
    doubt.guessed = clusters > 1 && !p->GetNoFatChain();
    p->SetClusterDoubt(doubt);
    return 1;
}

void CExFatCompleteSearch::EndSearch() {
    if (m_ended) return;
    // Makes a second call do nothing and also turns ResolveFileDataRuns off.
    m_ended = true;
    // A directory that runs up to the end of the scan is still held by the collector; it must
    // reach the candidate set before Finish draws up the final list.
    ProcessFragment(static_cast<std::int64_t>(m_deviceSectors), m_collector.TakeFragment());
    m_collector.Flush();
    m_candidates.Finish(m_final);
    for (CExFatPartitionEx* k : m_final) {
        // BuildPartitionTree skips partitions whose controller is not this search.
        k->SetSearchController(this);
        if (m_store) m_evidence.CountTypeMatches(*m_store, *k);
    }
    m_evidence.Clear();
}

// Appends to the vector without clearing it. Before m_final is filled it offers the active
// candidates, so it can be asked during the scan.
int CExFatCompleteSearch::GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) {
    if (!m_final.empty()) {
        partitions.insert(partitions.end(), m_final.begin(), m_final.end());
        return 1;
    }
    std::vector<CExFatPartitionEx*> active = m_candidates.Active();
    if (active.empty()) {
        // Gives the candidate set one step of work and asks again; the list may still be empty.
        m_candidates.ProcessOne();
        active = m_candidates.Active();
    }
    for (CExFatPartitionEx* k : active) {
        // Copies the candidate's geometry into the base class fields, which callers holding a
        // CSearchedPartitionInfo read.
        k->SyncBaseFields();
        k->SetSearchController(this);
        partitions.push_back(k);
    }
    return 1;
}

void CExFatCompleteSearch::BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& partitions) {
    m_uncheckedFiles = 0;
    if (!m_builder) return;
    for (CSearchedPartitionInfo* p : partitions) {
        auto* k = dynamic_cast<CExFatPartitionEx*>(p);
        if (!k || k->GetSearchController() != this) continue;
        // MatchFatStart sets kFirstFat only when a FAT start was met at exactly this sector. The
        // FAT is opened before the bitmap is loaded, since the bitmap's own chain is followed
        // through it when it is there.
        if (k->evidence & CExFatPartitionEx::kFirstFat) k->OpenFat(m_device, k->GetStartSector() + k->fatOffset, k->fatLength);
        // The volume's own allocation bitmap, where its boot sector names the
        // root: deleted files are read and checked against it.
        if (k->evidence & (CExFatPartitionEx::kBootSector | CExFatPartitionEx::kBackupBootSector))
            k->LoadAllocationBitmapOfRoot(m_device);
        auto root = MakeExFatRoot(static_cast<std::int64_t>(k->GetClusterHeapSector()),
                                  static_cast<std::int32_t>(k->GetSectorsPerCluster()), -1);
        if (!root) break;
        m_builder->SetPartitionRoot(FileNodeTreePtr(root.release()), k);
        // Sizes the map before any node is built: MarkClustersUsed drops marks past its end, so
        // with an empty map they would all be lost.
        k->PrepareClusterUseMap();
        std::vector<FileNodePtr> nodes;
        m_candidates.BuildNodes(*k, nodes);
        // Works on properties the nodes own, so it has to finish before the loop below moves the
        // nodes into the builder.
        HeldClusterCheck held(k->GetClusterSize());
        for (const FileNodePtr& node : nodes) held.Add(node ? node->GetProperties() : nullptr);
        if (m_device) held.ReadStarts(k->StartReader(*m_device, m_context->carving, m_context->stop));
        m_uncheckedFiles += static_cast<std::int64_t>(held.Mark(k->AllocationCount()).unchecked);
        for (FileNodePtr& node : nodes)
            if (!m_builder->AddPartitionNode(std::move(node), k)) break;  // the rest go with the vector
        // The chains have been read by now; this frees up to nine 1 MiB chunks before the next
        // partition opens its FAT.
        k->FatCache().Clear();
    }
}

void CExFatCompleteSearch::AddLostFiles(std::vector<CSearchedPartitionInfo*>& partitions) {
    if (!m_store || !m_builder) return;
    for (CSearchedPartitionInfo* p : partitions) {
        auto* k = dynamic_cast<CExFatPartitionEx*>(p);
        if (!k) continue;
        // The building marked only present entry sets whose chain it could
        // read; deleted ones (and, after a format, chains the new FAT lost)
        // count too: every file of the rebuilt tree, present or deleted.
        std::vector<bool> bits = k->ClusterUseBits();
        // bits is a copy, so marks added here leave the partition's own map unchanged. Without a
        // root in the builder, only the marks from the building count.
        if (const CFileNode* root = m_builder->FindPartitionRoot(k))
            MarkTreeClustersInUse(*root,
                                  {static_cast<std::int64_t>(k->GetClusterHeapSector()),
                                   static_cast<std::int32_t>(k->GetSectorsPerCluster()),
                                   static_cast<std::int32_t>(k->GetSectorSize())},
                                  bits);
        ClusterBitmapInfo info;
        // Passed by address: bits has to stay alive until AddCarvedFileTree returns.
        info.Set(&bits, k->GetClusterHeapSector(), k->GetSectorsPerCluster(), k->GetClusterCount());
        CClusterUseBitMap used(info);
        m_context->AddCarvedFileTree(m_device, m_store->GetIterator(), m_builder, k, &used);
    }
}
