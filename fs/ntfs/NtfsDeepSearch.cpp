/*
 * Runs the NTFS deep scan from first block to rebuilt folder tree. BeginSearch sets up fresh
 * evidence, AnalyzeBlock feeds it sector by sector while found records appear as nodes, and
 * EndSearch scores and thins the candidates. After that a chosen partition can be built, its
 * deleted files checked against clusters in use, its nodes resolved again and carved files added.
 * The $MFT entries gathered during the scan stay alive after it, because these later steps match
 * them to a partition by position.
 */
#include "fs/ntfs/NtfsDeepSearch.h"

#include "engine/FileSystemTypes.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/search/DeepBlock.h"
#include "engine/search/ClusterStartReader.h"
#include "engine/search/HeldClusterCheck.h"
#include "engine/search/CClusterUseBitMap.h"
#include "engine/search/CRawFileStore.h"
#include "fs/ntfs/NtfsClusterUse.h"
#include "fs/ntfs/NtfsDeepNodes.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsIndexRecord.h"
#include "fs/ntfs/NtfsLastUsedCluster.h"
#include "fs/ntfs/NtfsMftRuns.h"
#include "fs/ntfs/NtfsPartitionTree.h"
#include "fs/ntfs/NtfsQuickSearch.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsVolumeBitmap.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <iterator>

namespace {

// At 512 bytes per sector this is an 8192-byte view, so a structure longer than one sector can be
// judged from its first.
constexpr std::int64_t kWindowSectors = 16;
constexpr std::int64_t kRereadSectors = 128;

}  // namespace

std::unique_ptr<ICompleteFileSystemSearchController> CreateNTFSSearchController() {
    return std::make_unique<CNTFSSearchController>();
}

CNTFSSearchController::CNTFSSearchController() = default;
CNTFSSearchController::~CNTFSSearchController() = default;

void CNTFSSearchController::MakeEvidence(const NtfsDeviceGeometry& device) {
    // The record evidence refers to the deep evidence, so it must go before the object it refers
    // to is replaced.
    m_records.reset();
    m_evidence = std::make_unique<NtfsDeepEvidence>(device);
    m_records = std::make_unique<NtfsRecordEvidence>(*m_evidence, device);
    m_records->SetNodeSink([this](ntfs::Bytes record, std::int64_t sector) { AddScannedNode(record, sector); });
}

void CNTFSSearchController::Attach(const DeepSearchSetup& setup) {
    m_device = setup.device;
    m_builder = setup.builder;
    m_store = setup.store;
}

void CNTFSSearchController::BeginSearch(const ScanContext& context) {
    m_context.Use(context);
    if (!m_device) return;
    m_sectorSize = m_device->GetSectorSize();
    // Falls back to 512 for a size that is too small or no multiple of 512: 520 becomes 512, while
    // 4096 stays.
    if (m_sectorSize < 512 || m_sectorSize % 512 != 0) m_sectorSize = 512;
    MakeEvidence({m_device->GetSectorCount(), static_cast<std::int32_t>(m_sectorSize)});
    m_evidence->mft.SetBitmapNoted(context.switches.ntfsMetadataDetector);
    m_records->SetFileTypeLookup(context.carving.typeIdFromName);
    m_ended = false;
    // A refusal in an earlier scan must not silence this one.
    m_addNodes = true;
    // Without a builder the scan still gathers evidence; only the live tree is left out.
    if (!m_builder) return;
    // The root of the records shown while the scan runs.
    auto root = std::make_unique<CFileSystemNode>();
    root->SetProperties(CreateNTFSRootProperties("NTFS"));
    root->SetPartitionInfo(0, 0);
    root->SetFileSystemType(FsType::kNtfs);
    root->SetID(kNtfsRootRecord);
    m_builder->AddRootNode(std::move(root));
}

void CNTFSSearchController::AddScannedNode(ntfs::Bytes record, std::int64_t sector) {
    if (!m_addNodes || !m_builder) return;
    // No partition is known while the scan runs, so the record is read without a place or an $MFT.
    FileNodePtr node = CreateNodeFromFileRecord(record, sector, nullptr, nullptr, m_device);
    if (!node) return;
    int error = 0;
    // A refusal means no tree takes NTFS nodes: stop making them.
    if (!m_builder->AddNode(std::move(node), TreeKind::kNtfs, &error)) m_addNodes = false;
}

void CNTFSSearchController::AnalyzeBlock(const DeepBlock& block) {
    // Blocks arriving after EndSearch are ignored, as the scan sets have been cleared by then.
    if (!m_device || !m_evidence || block.Count() <= 0 || block.First() < 0 || m_ended) return;
    // Sector numbers and window sizes here count in the device's sectors, so a block cut in
    // another size cannot be used.
    if (block.SectorSize() != m_sectorSize) return;
    const bool analyseBoot = m_context->switches.analyseBootSectors;
    const std::size_t windowBytes = static_cast<std::size_t>(kWindowSectors) * m_sectorSize;
    for (std::int64_t s = block.First(); s < block.End(); ++s) {
        // The sector and those after it, across the block's end.
        const ntfs::Bytes window = block.Joined(s, windowBytes);
        // The index-buffer step runs only when the sector was neither a boot sector nor a restart
        // page; the record and image steps run for every sector.
        if (!m_evidence->AnalyzeBootOrRestart(s, window, analyseBoot)) m_records->AnalyzeIndexSectors(s, window);
        m_records->AnalyzeFileRecordSector(s, window);
        m_evidence->AnalyzeImages(s, window);
    }
    m_evidence->AnalyzeBlock(block.Bytes(), block.First(), block.Count());
}

// The order matters: the open $MFT group is closed before the finishers run, and the scores they
// lead to drive the thinning. The later steps then work on fewer candidates. A second call does
// nothing.
void CNTFSSearchController::EndSearch() {
    if (!m_evidence || m_ended) return;
    m_ended = true;
    m_evidence->mft.CloseGroup();
    m_evidence->Finish();
    ThinCandidates();
    DropUnplacedInsidePlacedVolumes(m_evidence->candidates);
    if (m_device) DropMftCopiesInsidePlacedVolumes(m_evidence->candidates, *m_device);
    NoteLastUsedSectors();
    // Set last, so only candidates that survived the dropping above are tied to this search.
    for (auto& [key, c] : m_evidence->candidates.Entries()) c->SetSearchController(this);
    // The $MFT entries themselves are kept, because tree building and record lookup still need
    // them.
    m_evidence->mftEvidence.pairs.clear();
    m_evidence->mftEvidence.mirrors.clear();
    m_records->ClearScanSets();
}

// Thins in two passes. In a set of 1200 the first 1000 stay whatever their score, and the other
// 200 stay only with a score above 10. The second pass looks at what is left and relies on the
// type matches counted in the first.
void CNTFSSearchController::ThinCandidates() {
    const ScanSwitches& settings = m_context->switches;
    auto& entries = m_evidence->candidates.Entries();
    const std::size_t total = entries.size();
    std::size_t i = 0;
    for (auto it = entries.begin(); it != entries.end(); ++i) {
        CSearchedNTFSPartitionInfo& c = *it->second;
        if (c.mftStartSector != -1) {
            c.recordOptionA = settings.ntfsCandidateOptionA;
            c.recordOptionB = settings.ntfsCandidateOptionB;
        }
        // The index counts positions in the original set and moves on after an erase too, so
        // earlier removals do not shift the limit.
        if (total > kKeptUnscored && i >= kKeptUnscored && c.evidenceScore <= kThinScore) {
            it = entries.erase(it);
            continue;
        }
        c.SetStartSector(c.GetClusterBaseSector());
        if (m_store) m_records->DirEntries().CountTypeMatches(*m_store, c);
        ++it;
    }
    // With 49 left nothing more is dropped; with 50 the weak ones go. The flags must equal the
    // index-buffer flag exactly, so a candidate with any further evidence stays.
    if (entries.size() < kManyCandidates) return;
    std::erase_if(entries, [](const auto& entry) {
        const CSearchedNTFSPartitionInfo& c = *entry.second;
        return c.evidenceFlags == kNtfsIndexBuffer && c.typeMatchCount == 0 && c.confirmationCount == 0;
    });
}

void CNTFSSearchController::NoteLastUsedSectors() {
    if (!m_device) return;
    for (auto& [key, c] : m_evidence->candidates.Entries()) {
        const std::int64_t base = c->GetClusterBaseSector(), spc = c->GetSectorsPerCluster();
        if (spc <= 0 || base < 0) continue;
        // Without a known cluster count it is derived from the size: 8000 sectors at 8 per cluster
        // give 1000.
        const std::int64_t clusters = c->clusterCount > 0 ? c->clusterCount : c->GetTotalSectors() / spc;
        for (const auto& mft : m_evidence->mftEvidence.mfts) {
            // Several volumes may have left $MFTs on the device, so only one lying where this base
            // and cluster size put it may speak for the candidate.
            if (!IsAtNTFSUnitPosition(mft->GetRecordSector(), mft->GetFirstLcn(), base, spc)) continue;
            c->lastUsedSector =
                NtfsLastUsedSector(*m_device, *mft, {base, static_cast<std::uint32_t>(spc), clusters});
            // The first $MFT that yields a sector settles it; otherwise the next one is tried.
            if (c->lastUsedSector >= 0) break;
        }
    }
}

int CNTFSSearchController::GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) {
    if (m_evidence) m_evidence->candidates.AppendTo(partitions);
    return 1;
}

// Lends the scan's $MFTs, record runs and kept records to the tree builder. The cast turns away
// candidates of other file systems, and before BeginSearch the result is null.
FileNodeTreePtr CNTFSSearchController::MakePartitionTree(CSearchedPartitionInfo* partition, int n) {
    auto* p = dynamic_cast<CSearchedNTFSPartitionInfo*>(partition);
    if (!p || !m_evidence || !m_device) return nullptr;
    NtfsTreeSources sources;
    sources.device = m_device;
    sources.mfts = &m_evidence->mftEvidence;
    sources.runs = &m_records->RecordRuns();
    sources.kept = &m_records->Kept();
    sources.filter = m_builder ? m_builder->GetRecoveryFilter() : nullptr;
    return BuildNtfsPartitionTree(sources, *p, m_context->naming->FormatRebuiltPartitionName("NTFS", n));
}

// Builds the first partition in the list only. The unchecked count is reset up front, so it reads
// 0 when no tree comes out.
void CNTFSSearchController::BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& partitions) {
    m_uncheckedFiles = 0;
    if (partitions.empty() || !m_builder) return;
    FileNodeTreePtr root = MakePartitionTree(partitions.front(), m_context->naming->NextRebuiltPartitionNumber());
    if (!root) return;
    // Has to happen before the tree is handed to the builder, since the root is moved away there.
    MarkHeldClusters(*root, partitions.front());
    m_builder->SetPartitionRoot(std::move(root), partitions.front());
}

// Collects the clusters of the tree's files, reads the cluster starts from the device, then marks
// the files. The first matching $MFT whose bitmap loads decides, and the remaining ones are not
// asked.
void CNTFSSearchController::MarkHeldClusters(const CFileNode& root, CSearchedPartitionInfo* partition) {
    auto* c = dynamic_cast<CSearchedNTFSPartitionInfo*>(partition);
    if (!c || !m_device || !m_evidence) return;
    const std::int64_t base = c->GetClusterBaseSector(), spc = c->GetSectorsPerCluster();
    if (spc <= 0 || base < 0) return;
    HeldClusterCheck held(spc * m_sectorSize);
    held.AddTree(root);
    const std::int64_t clusters = c->clusterCount > 0 ? c->clusterCount : c->GetTotalSectors() / spc;
    held.ReadStarts(ClusterStartReader(*m_device, base, spc, clusters, m_context->carving, m_context->stop));
    for (const auto& mft : m_evidence->mftEvidence.mfts) {
        if (!IsAtNTFSUnitPosition(mft->GetRecordSector(), mft->GetFirstLcn(), base, spc)) continue;
        NtfsVolumeBitmap bitmap(*m_device, *mft, {base, static_cast<std::uint32_t>(spc), clusters});
        if (!bitmap.Loaded()) continue;
        // The callback borrows the bitmap, which lives only for this turn of the loop, so the
        // marking must be done within it.
        const HeldClusterCheck::Result marked =
            held.Mark([&bitmap](std::int64_t first, std::int64_t count) { return bitmap.CountInUse(first, count); });
        m_uncheckedFiles = static_cast<std::int64_t>(marked.unchecked);
        return;
    }
    // No bitmap could be loaded, so the marking runs without a usage callback.
    m_uncheckedFiles = static_cast<std::int64_t>(held.Mark({}).unchecked);
}

// Tells whether the node's record lies in an $MFT of this partition. The matching $MFTs are
// gathered once and reused until another partition is asked about.
bool CNTFSSearchController::IsInPartitionMft(const CFileNode& node, const CSearchedNTFSPartitionInfo& p) {
    const std::int64_t base = p.GetClusterBaseSector(), c = p.GetSectorsPerCluster();
    if (c <= 0) return false;
    if (m_cachedPartition != &p) {
        m_cachedPartition = &p;
        m_cachedMfts.clear();
        for (const auto& mft : m_evidence->mftEvidence.mfts) {
            if (!IsAtNTFSUnitPosition(mft->GetRecordSector(), mft->GetFirstLcn(), base, c)) continue;
            std::int64_t end = 0;
            // Finds where the $MFT's furthest extent ends, in sectors from the base: LCN 100 with
            // length 50 at 8 sectors per cluster ends at 1200, which must be below the partition's
            // total. Extents with a negative LCN have no place on disk and are skipped.
            for (const NtfsExtent& e : mft->GetRuns().Extents())
                if (e.lcn >= 0) end = std::max(end, (e.lcn + e.length) * c);
            if (end < p.GetTotalSectors()) m_cachedMfts.push_back(mft.get());
        }
    }
    // A sector before the base would give a wrong cluster after the division, so it is turned away
    // first.
    if (node.GetRecordSector() < base) return false;
    const std::int64_t lcn = (node.GetRecordSector() - base) / c;
    return std::any_of(m_cachedMfts.begin(), m_cachedMfts.end(),
                       [lcn](const CNTFSMftRuns* m) { return m->GetRuns().ContainsLcn(lcn); });
}

// Reads the record again, now with the partition's place, and renews the node's IDs and
// properties. Returns 0 when the read fails or no valid base record is there; a record that yields
// no node leaves the old one as it is and still returns 1.
int CNTFSSearchController::RereadRecord(CFileNode& node, const CSearchedNTFSPartitionInfo& p) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kRereadSectors) * m_sectorSize, 0);
    if (!m_device || !m_device->ReadSectors(buffer.data(), node.GetRecordSector(), kRereadSectors)) return 0;
    const ntfs::Bytes record(buffer);
    if (!IsValidNTFSFileRecord(record) || IsNTFSExtensionRecord(record)) return 0;
    const NtfsRecordPlace place{p.GetClusterBaseSector(), p.GetSectorsPerCluster()};
    const CNTFSMftRuns* mft = nullptr;
    // This call also fills the cached $MFT list searched below, and its refusal of a cluster size
    // of 0 protects the division.
    if (p.recordOptionA && IsInPartitionMft(node, p)) {
        const std::int64_t lcn = (node.GetRecordSector() - place.clusterBase) / place.sectorsPerCluster;
        for (const CNTFSMftRuns* m : m_cachedMfts)
            if (m->GetRuns().ContainsLcn(lcn)) mft = m;
    }
    FileNodePtr fresh = CreateNodeFromFileRecord(record, node.GetRecordSector(), &place, mft, m_device);
    if (!fresh) return 1;
    // Taken from the old properties, so it must be read before they are replaced. The caller has
    // made sure they exist.
    const bool reparse = (node.GetProperties()->GetAttributes() & kAttrReparsePoint) != 0;
    node.SetID(reparse ? kNtfsReparsePointId : fresh->GetID());
    node.SetParentID(fresh->GetParentID());
    node.SetProperties(fresh->SharedProperties());
    return 1;
}

int CNTFSSearchController::ResolveFileDataRuns(CFileNode* node, CSearchedPartitionInfo* partition) {
    auto* p = dynamic_cast<CSearchedNTFSPartitionInfo*>(partition);
    if (!node || !p || p->GetType() != FsType::kNtfs || !m_evidence) return 0;
    const IFileProperties* properties = node->GetProperties();
    // A marked file or a negative size means the first reading was not enough, so the record is
    // read again.
    if (properties && (properties->GetMark() != 0 || properties->GetFileSize() < 0)) return RereadRecord(*node, *p);
    // Record 5 is the root of every NTFS volume, so the number alone does not prove the file
    // belongs here. Outside this partition's $MFT the link to the root is cut.
    if (node->GetParentID() == kNtfsRootRecord && !IsInPartitionMft(*node, *p)) node->SetParentID(-1);
    return 1;
}

void CNTFSSearchController::AddLostFiles(std::vector<CSearchedPartitionInfo*>& partitions) {
    if (!m_builder || !m_store || !m_store->FoundAny()) return;
    for (CSearchedPartitionInfo* partition : partitions) AddNtfsCarvedFiles(partition);
}

// Adds carved files to a partition whose root is already in the builder, so the tree must be built
// first. A placed root also supplies a map of the clusters its files use.
void CNTFSSearchController::AddNtfsCarvedFiles(CSearchedPartitionInfo* partition) {
    CFileNode* root = m_builder->FindPartitionRoot(partition);
    if (!root || !partition) return;
    std::int64_t base = 0;
    std::int32_t spc = 0;
    auto* p = dynamic_cast<CSearchedNTFSPartitionInfo*>(partition);
    const bool placed = root->GetPartitionInfo(&base, &spc) && spc > 0;
    const std::int64_t clusters = p && p->clusterCount > 0 ? p->clusterCount
                                                            : (spc > 0 ? partition->GetTotalSectors() / spc : 0);
    const std::vector<bool> bits = placed ? MapNtfsClustersInUse(*root, {base, spc, clusters}) : std::vector<bool>();
    std::unique_ptr<CClusterUseBitMap> used;
    if (placed) {
        ClusterBitmapInfo info;
        // The map is described by a pointer to the bits, which are declared earlier and so outlive
        // the object made from it.
        info.Set(&bits, static_cast<std::uint64_t>(base), static_cast<std::uint32_t>(spc), bits.size());
        used = std::make_unique<CClusterUseBitMap>(info);
    }
    // For a root without a cluster size the map is null.
    m_context->AddCarvedFileTree(m_device, m_store->GetIterator(), m_builder, partition, used.get());
}
