/*
 * Sorts the sectors of a whole-device scan into boot sectors, FAT copies and directory sectors,
 * and rebuilds a volume from them. Boot, FAT and dot-entry finds feed the partition candidates;
 * directory entries become nodes for the tree builder, while their sectors are recorded and kept
 * for a later walk. Attach must precede BeginSearch, which needs the builder, and BeginSearch must
 * precede the blocks, which need its context. EndSearch completes the candidates.
 * BuildPartitionTree then walks one of them and leaves the cluster bitmap that AddLostFiles starts
 * from.
 */
#include "fs/fat/CFatCompleteSearch.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/search/DeepBlock.h"
#include "engine/search/HeldClusterCheck.h"
#include "engine/search/CClusterUseBitMap.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/TreeClusterUse.h"
#include "fs/fat/CDoubleFATTable.h"
#include "fs/fat/CFATDBR.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/CFATTables.h"
#include "fs/fat/FatDirEntryLayout.h"
#include "fs/fat/FatDirectoryWalker.h"
#include "fs/fat/FatHintWalk.h"
#include "fs/fat/FatLastUsedCluster.h"
#include "storage/IStorageDevice.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kNoCluster = FatDirectorySectorRecord::kNoCluster;

// What one directory sector's analysis collects.
struct SectorEntries {
    std::int64_t sector = 0;
    // A view of the scanned block, not a copy, so this struct must not outlive the analysis of its
    // sector.
    platform::Bytes bytes;
    std::vector<FileNodePtr> nodes;
};

}  // namespace

std::unique_ptr<ICompleteFileSystemSearchController> CreateFatCompleteSearch() {
    return std::make_unique<CFatCompleteSearch>();
}

CFatCompleteSearch::CFatCompleteSearch() : m_candidates(this) {}

CFatCompleteSearch::~CFatCompleteSearch() = default;

void CFatCompleteSearch::Attach(const DeepSearchSetup& setup) {
    m_builder = setup.builder;
    m_store = setup.store;
    m_device = setup.device;
    if (!m_device) return;
    // A device that reports size 0 leaves the earlier sector size in place. The candidates are set
    // up afterwards because they take the size settled here.
    if (m_device->GetSectorSize() != 0) m_sectorSize = m_device->GetSectorSize();
    m_candidates.SetDevice(m_device->GetSectorCount(), m_sectorSize);
}

void CFatCompleteSearch::BeginSearch(const ScanContext& context) {
    m_context.Use(context);
    // Set ahead of the early return, so a repeated call still renews the context and lookup
    // although it adds no second root.
    m_evidence.SetLookup(context.carving.typeIdFromName);
    if (m_rootAnnounced || !m_builder) return;
    auto p = CreateFATFileProperties();
    p->SetName("FAT32");
    p->SetAttributes(static_cast<std::uint16_t>(p->GetAttributes() | kAttrFolder));
    p->SetStartCluster(0);
    auto root = CreateFileSystemNode();
    root->SetProperties(std::move(p));
    root->SetFileSystemType(FsType::kFat32);
    root->SetID(0);
    m_rootAnnounced = true;
    m_builder->AddRootNode(std::move(root));
}

void CFatCompleteSearch::AnalyzeBlock(const DeepBlock& block) {
    // Sectors are cut out of the block by m_sectorSize, so a block of another sector size would be
    // sliced at the wrong offsets.
    if (!m_device || block.SectorSize() != m_sectorSize) return;
    const platform::Bytes bytes = block.Bytes();
    for (std::int64_t i = 0; i < block.Count(); ++i) {
        const platform::Bytes sector = bytes.subspan(static_cast<std::size_t>(i) * m_sectorSize, m_sectorSize);
        // A zero first byte marks the end of a directory's entries, so there is nothing to analyse
        // here; the sector may still be the empty tail of a folder, and is offered to the kept
        // sectors for that case.
        if (sector[0] == 0) {
            m_kept.KeepIfFollowing(block.First() + i, sector);
            continue;
        }
        // Comes before the analysis, which may itself keep this sector as a directory sector;
        // ending the run afterwards would cut off what that had just begun.
        m_kept.EndRun();
        AnalyzeSector(block.First() + i, sector);
    }
}

void CFatCompleteSearch::AnalyzeSector(std::int64_t sector, platform::Bytes bytes) {
    const ScanSwitches& settings = m_context->switches;
    // The signature alone does not settle it: a sector that the candidates refuse, or any sector
    // while boot analysis is switched off, goes on to the FAT and directory tests.
    if (HasBootSignature(bytes) && settings.analyseBootSectors && m_candidates.FromBootSector(sector, bytes)) return;
    std::int32_t fatType = kNotFat;
    // A FAT12 copy starts with only three telling bytes, and a copy of any
    // other media byte than a fixed disk's, or whose entry 1 a driver left
    // in another state than the format wrote, is not told from other data by
    // them: entry 0 alone counts where a boot sector put a copy (every
    // sector is asked this, so the test stays narrow).
    if (DetectFATStart(bytes, m_sectorSize, &fatType, kFixedDiskMedia, false) ||
        m_candidates.StartsExpectedFatCopy(sector, bytes)) {
        m_candidates.RecordFatCopy(sector, settings.fatFirstCopyEvidence, settings.fatSecondCopyEvidence);
        return;
    }
    AnalyzeDirectorySector(sector, bytes);
}

void CFatCompleteSearch::AnalyzeDirectorySector(std::int64_t sector, platform::Bytes bytes) {
    FatDirSectorAnalysis analysis;
    analysis.SetByteLength(m_sectorSize);
    analysis.SetEntryChecks(FatEntryChecksOf(m_context->switches));
    SectorEntries entries{sector, bytes, {}};
    // OnDirEntry gathers nodes in `entries` while this runs. They are handed over further down, so
    // a sector refused in the end adds none to the tree.
    if (!analysis.Analyze(bytes, this, &entries)) {
        // Forgets the current folder, so that entries of a later, unrelated directory sector are
        // not hung under it.
        m_currentDirCluster = kNoCluster;
        return;
    }
    FatDirectorySectorRecord record{sector, kNoCluster, kNoCluster};
    if (analysis.GetKind() == FatDirSectorAnalysis::kDotEntries) {
        // The sectors that follow belong to the folder this one starts.
        m_currentDirCluster = analysis.GetSelfCluster();
        // Pairs a sector with the cluster number it claims for itself. Two such pairs can fix a
        // geometry: cluster 10 at sector 1064 and cluster 20 at 1144 are 80 sectors apart, so a
        // cluster has 8 sectors and cluster 2 lies at 1000.
        m_candidates.FromDirectoryCluster(sector, analysis.GetSelfCluster());
        record.dotCluster = analysis.GetSelfCluster();
        record.dotDotCluster = analysis.GetParentCluster();
    }
    HandOver(entries.nodes);
    m_records.insert(record);
    m_kept.KeepDirectorySector(sector, bytes);
    AddEntryEvidence(sector, bytes);
}

void CFatCompleteSearch::HandOver(std::vector<FileNodePtr>& nodes) {
    for (FileNodePtr& node : nodes) {
        // Tested for each node because AddNode below can switch the hand-over off halfway; the
        // nodes left over are freed by the clear at the end.
        if (!m_handOver || !m_builder) break;
        if (!node->GetProperties()) continue;
        int error = 0;
        // The node is moved away here, so it must not be used afterwards. A refusal with error 0
        // concerns this node alone and the loop goes on.
        AddNodeResult result = m_builder->AddNode(std::move(node), TreeKind::kFat, &error);
        // No tree takes FAT nodes: nothing more is shown during this scan.
        if (!result && error != 0) m_handOver = false;
    }
    nodes.clear();
}

void CFatCompleteSearch::AddEntryEvidence(std::int64_t sector, platform::Bytes bytes) {
    CFATDirEntry entry;
    entry.SetChecks(FatEntryChecksOf(m_context->switches));
    for (std::size_t off = 0; off + kFatDirEntrySize <= bytes.size(); off += kFatDirEntrySize) {
        entry.Rebind(bytes.subspan(off, kFatDirEntrySize));
        // The first entry that does not check out ends the sector, as what follows the end of a
        // directory may be stale bytes.
        if (!entry.IsValid(false)) break;
        if (entry.IsLongName() || entry.IsDirectory() || entry.IsVolumeLabel()) continue;
        const std::string name = entry.GetShortName(false);
        // Data clusters are numbered from 2, so start cluster 5 is passed as index 3. The cast
        // comes before the subtraction: a start cluster of 0 gives -2 instead of wrapping to a
        // huge number. EndSearch weighs these names against the file store for each candidate.
        m_evidence.AddNarrow(name.c_str(), static_cast<int>(name.size()),
                             static_cast<std::int64_t>(entry.GetStartCluster()) - 2, sector);
    }
}

void CFatCompleteSearch::OnDirEntry(FatDirSectorAnalysis& analysis, const CFATDirEntry& entry,
                                    std::int32_t longNameStart, std::int32_t index, std::int32_t dotsSeen,
                                    void* user) {
    auto& entries = *static_cast<SectorEntries*>(user);
    if (entry.IsVolumeLabel()) {
        // A volume label belongs to the root directory, so the entries after it take its start
        // cluster as their parent. When that is 0, it matches the ID of the root node added in
        // BeginSearch.
        m_currentDirCluster = entry.GetStartCluster();
        return;
    }
    // The range takes in the long-name entries ahead of the short one. With 32-byte entries,
    // longNameStart 3 and index 5 give bytes 96 to 192; without a long name it is 160 to 192.
    const std::size_t from = kFatDirEntrySize * static_cast<std::size_t>(longNameStart >= 0 ? longNameStart : index);
    const std::size_t to = kFatDirEntrySize * (static_cast<std::size_t>(index) + 1);
    // A negative index wraps in the casts above, so it is turned away before either offset is
    // used.
    if (index < 0 || from > to || to > entries.bytes.size()) return;
    auto p = BuildFATPropertiesFromEntries(entries.bytes.subspan(from, to - from), to - from);
    if (!p) return;
    const std::uint32_t self = analysis.GetSelfCluster();
    // The properties record a parent only where the sector names its own cluster. The node's
    // parent ID below may also be inferred from an earlier sector: with dotsSeen 0 and current
    // folder 40, the node gets 40 and the properties kNoCluster.
    const std::uint32_t parentCluster = dotsSeen == 1 && self != 0 ? self : kNoCluster;
    p->SetStartCluster(entry.GetStartCluster());
    p->SetParentCluster(parentCluster);
    FileNodePtr node = CreateFileNode();
    node->SetProperties(std::move(p));
    const std::uint32_t parentId =
        m_currentDirCluster != kNoCluster && dotsSeen == 0 ? m_currentDirCluster : parentCluster;
    node->SetParentID(parentId);
    // ResolveFileDataRuns reads this ID back as the file's first cluster, so the two must change
    // together.
    node->SetID(entry.GetStartCluster());
    node->SetRecordSector(entries.sector);
    entries.nodes.push_back(std::move(node));
}

void CFatCompleteSearch::EndSearch() {
    if (m_ended) return;
    // Besides guarding against a second run, this stops ResolveFileDataRuns from guessing any more
    // runs.
    m_ended = true;
    // Has to come first: the last used sector and the type matches are both worked out from each
    // candidate's geometry.
    m_candidates.Finish();
    for (CFATSearchedPartitionInfo* c : m_candidates.All()) c->SetLastUsedSector(FatLastUsedSector(m_device, *c));
    if (m_store)
        for (CFATSearchedPartitionInfo* c : m_candidates.All()) m_evidence.CountTypeMatches(*m_store, *c);
    m_evidence.Clear();
}

int CFatCompleteSearch::GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) {
    const std::vector<CFATSearchedPartitionInfo*> all = m_candidates.All();
    // Adds to whatever the caller's list already holds; the result counts the candidates added,
    // not the length of the list.
    partitions.insert(partitions.end(), all.begin(), all.end());
    return static_cast<int>(all.size());
}

void CFatCompleteSearch::BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& partitions) {
    // Reset before any early return, so a call that builds nothing does not report the count of an
    // earlier one.
    m_uncheckedFiles = 0;
    // Only the first partition in the list is rebuilt; an entry of another search's type fails the
    // cast and ends the call.
    auto* p = partitions.empty() ? nullptr : dynamic_cast<CFATSearchedPartitionInfo*>(partitions.front());
    if (!p || !m_builder || !IsSupportedFatType(p->GetType())) return;
    const std::uint32_t flags = p->GetFlags();
    const std::uint64_t firstFat = static_cast<std::uint64_t>(p->GetStartSector()) + p->GetReservedSectors();
    // Folders the disk no longer gives are read from what the scan kept.
    KeptSectorsDevice device(m_device, m_kept);
    // The walk places the root after two copies; a plausible second copy
    // there lends the sectors of the first that do not read.
    const std::unique_ptr<CDoubleFATTable> fat =
        CreateFATTable(&device, firstFat, FatTypeOf(p->GetType()), p->GetSectorsPerFAT(),
                       (flags & CFATSearchedPartitionInfo::kFirstCopyLoadable) != 0,
                       (flags & CFATSearchedPartitionInfo::kSecondCopyLoadable) != 0, true, p->GetMedia());

    FatWalkGeometry g;
    g.fatType = FatTypeOf(p->GetType());
    g.startSector = static_cast<std::uint64_t>(p->GetStartSector());
    g.sectorsPerCluster = static_cast<std::uint32_t>(p->GetSectorsPerCluster());
    g.clusterBase = static_cast<std::uint64_t>(p->GetClusterBaseSector());
    g.totalSectors = static_cast<std::uint64_t>(p->GetTotalSectors());
    // Only a boot sector tells where the root directory is.
    const std::uint32_t boot = CFATSearchedPartitionInfo::kFat12Boot | CFATSearchedPartitionInfo::kFat16Boot |
                               CFATSearchedPartitionInfo::kFat32Boot | CFATSearchedPartitionInfo::kFat32BackupBoot;
    g.hasRoot = (flags & boot) != 0;
    if (g.hasRoot && g.fatType == kFat32) {
        g.rootCluster = p->GetRootLocation();
    } else if (g.hasRoot) {
        // On FAT12 and FAT16 the root directory follows the two FAT copies. A start at 63, 1
        // reserved sector and 200 sectors per FAT put the first copy at 64 and the root at 64 +
        // 400 = 464.
        g.rootDirSector = firstFat + 2ull * p->GetSectorsPerFAT();
        g.rootDirSectors = p->GetRootLocation();
    }
    FatDirectoryWalker walker(FatWalkOwner{FatWalkMode::kDeep, m_builder, nullptr, &m_context.Get()}, &device, g, fat.get());
    FileNodeTreePtr root = WalkFromHints(walker, m_records);
    // Taken even when the walk returns no tree, since AddLostFiles starts from it.
    m_clusterBitmap = walker.ClusterBitmap();
    if (root) {
        HeldClusterCheck held(std::int64_t{g.sectorsPerCluster} * walker.GetBytesPerSector());
        // The whole tree is entered before the walker marks anything, so each file is compared
        // with the clusters held across the volume.
        held.AddTree(*root);
        m_uncheckedFiles = static_cast<std::int64_t>(walker.MarkHeldClusters(held).unchecked);
    }
    // The move comes last because the held-cluster check above still reads the tree.
    if (root) m_builder->SetPartitionRoot(std::move(root), p);
}

void CFatCompleteSearch::AddLostFiles(std::vector<CSearchedPartitionInfo*>& partitions) {
    if (partitions.empty() || !partitions.front() || !m_store || !m_builder || !m_store->FoundAny()) return;
    CSearchedPartitionInfo* p = partitions.front();
    const std::int64_t spc = p->GetSectorsPerCluster();
    const std::int64_t base = p->GetClusterBaseSector();
    if (spc <= 0 || base < 0) return;
    const std::int64_t end = p->GetTotalSectors() + p->GetStartSector();
    // Counts whole clusters from the first data sector to the partition's end. Start 2048, 100000
    // sectors in total, base 4096 and 8 sectors per cluster give (102048 - 4096) / 8 = 12244; a
    // shorter tail is dropped.
    const std::int64_t clusters = end > base ? (end - base) / spc : 0;
    // The new FAT of a reformatted volume calls the old files' clusters free:
    // every file of the rebuilt tree counts, whatever the walk's chains said.
    std::vector<bool> bits = m_clusterBitmap;
    if (const CFileNode* root = m_builder->FindPartitionRoot(p))
        MarkTreeClustersInUse(*root, {base, static_cast<std::int32_t>(spc), p->GetBytesPerSector()}, bits);
    ClusterBitmapInfo info;
    // Given the address of the local bits once the tree's clusters are marked, so the carved files
    // are judged against both the walk and the tree.
    info.Set(&bits, static_cast<std::uint64_t>(base), static_cast<std::uint32_t>(spc),
             static_cast<std::uint64_t>(clusters));
    CClusterUseBitMap used(info);
    m_context->AddCarvedFileTree(m_device, m_store->GetIterator(), m_builder, p, &used);
}

int CFatCompleteSearch::ResolveFileDataRuns(CFileNode* node, CSearchedPartitionInfo* partition) {
    if (m_ended || !node || !partition) return 1;
    auto* p = FatPropertiesOf(node);
    // Clusters below 2 hold no file data, and an empty file needs no run. Every path returns 1, so
    // the result does not tell whether a run was set.
    if (!p || p->IsFolder() || node->GetID() < 2 || p->GetFileSize() <= 0) return 1;
    const std::int64_t clusterBytes =
        std::int64_t{partition->GetSectorsPerCluster()} * partition->GetBytesPerSector();
    if (clusterBytes <= 0) return 1;
    auto runs = std::make_unique<CFATDataRunList>();
    // Rounds up to whole clusters: 10000 bytes in clusters of 4096 need 3. The run starts at the
    // ID less 2, so first cluster 5 becomes index 3.
    const std::int64_t clusters = (p->GetFileSize() + clusterBytes - 1) / clusterBytes;
    runs->AddRun({node->GetID() - 2, clusters});
    p->SetDataRuns(std::move(runs));
    // One run of its size from its first cluster: the records say no more.
    ClusterDoubt doubt = p->GetClusterDoubt();
    // A file that fits in one cluster is fully placed by its start cluster; from the second
    // cluster on, contiguity is an assumption.
    doubt.guessed = clusters > 1;
    p->SetClusterDoubt(doubt);
    return 1;
}
