/*
 * Runs the search in a fixed order: boot sector, cluster and record sizes, $MFT runs, root node,
 * $LogFile, record walk, marking. Each step needs the results of the one before, and a failure up
 * to the root ends the search with its own code. The root goes straight to the tree builder, while
 * the nodes of the walk are held back in a MarkedHandOver until MarkHeldClusters has run. The
 * partition description is replaced at the start of each Search and filled in as the fields become
 * known.
 */
#include "fs/ntfs/NtfsQuickSearch.h"

#include "engine/CFileNode.h"
#include "engine/FileSystemTypes.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/builder/MarkedHandOver.h"
#include "engine/scan/IProgress.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/ClusterStartReader.h"
#include "engine/search/FileSystemSearches.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsMftLocator.h"
#include "fs/ntfs/NtfsVolumeBitmap.h"
#include "storage/IStorageDevice.h"

#include <new>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kMaxShownLabelChars = 64;

std::size_t CountUtf8Chars(const std::string& s) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte letter
    // such as C3 A9 counts once.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

CNTFSQuickSearch::CNTFSQuickSearch() : m_partition(std::make_unique<CSearchedPartitionInfo>(512)) {}

CNTFSQuickSearch::~CNTFSQuickSearch() = default;

int CNTFSQuickSearch::GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) {
    // The pointer stays owned by this object, and the next Search replaces what it points to;
    // fetch it again after each Search.
    partitions.push_back(m_partition.get());
    return 1;
}

int CNTFSQuickSearch::Search(IStorageDevice* device, IProgress* progress) {
    if (!device || !progress) return kNtfsQuickMissingArgument;
    m_sectorSize = device->GetSectorSize();
    m_partition = std::make_unique<CSearchedPartitionInfo>(static_cast<std::int32_t>(m_sectorSize));
    m_partition->SetType(FsType::kNtfs);
    m_partition->SetTotalSectors(device->GetSectorCount() - 1);
    m_partition->SetClusterBaseSector(0);
    m_partition->SetSectorsPerCluster(1);
    m_device = device;
    m_progress = progress;
    m_clusterBaseSector = 0;
    m_refusal = QuickRefusal::kNone;
    m_uncheckedFiles = 0;
    // Sets the reason and returns the code in one step, so that Refusal() agrees with what Search
    // returned.
    const auto refuse = [this](QuickRefusal why, int code) {
        m_refusal = why;
        return code;
    };

    if (!ReadNTFSBootSector(device, 0, m_dbr)) return refuse(QuickRefusal::kNtfsNoBootSector, kNtfsQuickNoBootSector);
    // Clusters in the device's sectors, whatever sector size the volume counts in.
    m_sectorsPerCluster = m_dbr.GetDeviceSectorsPerCluster(m_sectorSize);
    if (m_sectorsPerCluster == 0) return refuse(QuickRefusal::kNtfsBootSectorFields, kNtfsQuickNoMft);
    m_partition->SetSectorsPerCluster(static_cast<std::int32_t>(m_sectorsPerCluster));

    // Records are read whole, by sectors, and a batch holds whole records: a
    // record smaller than a sector or larger than a batch cannot be walked.
    const std::int64_t recordSize = m_dbr.GetFileRecordSize();
    // The zero test stands first because the later terms divide by the sector size. With 512-byte
    // sectors a 1024-byte record takes 2 sectors and a batch holds 64 of them; with 4096-byte
    // sectors the same record is refused.
    if (m_sectorSize == 0 || recordSize < static_cast<std::int64_t>(ntfs::kRecordCoreSize) ||
        recordSize < m_sectorSize || recordSize % m_sectorSize != 0 ||
        recordSize / m_sectorSize > kNtfsMftBatchSectors)
        return refuse(QuickRefusal::kNtfsBootSectorFields, kNtfsQuickNoMft);
    const auto sectorsPerRecord = static_cast<std::uint32_t>(recordSize / m_sectorSize);
    m_mftRuns = CNTFSMftRuns();
    if (!LocateNTFSMft(m_dbr, device, m_mftRuns, m_clusterBaseSector))
        return refuse(QuickRefusal::kNtfsNoMft, kNtfsQuickNoMft);
    // The cast loses nothing: the check above limits a record to 128 sectors.
    m_mftRuns.SetSectorsPerRecord(static_cast<std::uint8_t>(sectorsPerRecord));

    std::string label;
    const bool hasLabel =
        ReadNTFSVolumeLabel(m_mftRuns.GetRecordSector(), device, label, static_cast<std::uint32_t>(recordSize));
    // A volume without a readable label still gets its root; null stands for no label.
    if (!AddNTFSPartitionRoot(hasLabel ? label.c_str() : nullptr, m_clusterBaseSector, m_sectorsPerCluster))
        return kNtfsQuickRootNotAdded;

    m_logFile.Init(device, &m_mftRuns.GetRuns(), m_sectorsPerCluster, static_cast<std::uint32_t>(recordSize));
    m_logFile.Prepare();
    // Starts an empty check for this volume, with the cluster size in bytes: 8 sectors of 512 give
    // 4096.
    m_held = HeldClusterCheck(std::int64_t{m_sectorsPerCluster} * m_sectorSize);
    // The nodes reach the scan's builder once they are marked.
    MarkedHandOver handOver(m_builder);
    // While the walk runs, m_builder points at the local handOver, so AddNTFSNode feeds it without
    // knowing. The real builder must be put back before this function returns, or the member would
    // point at a destroyed object.
    IDirectoryTreeBuilder* const builder = std::exchange(m_builder, &handOver);
    const int result = WalkMft(sectorsPerRecord);
    MarkHeldClusters();
    m_builder = builder;
    // Comes after the marking, so the builder receives nodes whose state is final. The walk's
    // result is returned as it was.
    handOver.HandOn();
    return result;
}

NtfsVolumePlace CNTFSQuickSearch::GetVolumePlace() const {
    const std::int64_t spc = m_sectorsPerCluster;
    const std::int64_t sectors = m_dbr.GetTotalDeviceSectors(m_sectorSize);
    // Only whole clusters count: 1003 sectors at 8 per cluster give 125. A cluster size of 0 gives
    // 0 clusters instead of a division by zero.
    return {m_clusterBaseSector, m_sectorsPerCluster, spc > 0 ? sectors / spc : 0};
}

void CNTFSQuickSearch::MarkHeldClusters() {
    NtfsVolumeBitmap bitmap(*m_device, m_mftRuns, GetVolumePlace());
    // Stays empty when the $Bitmap did not load; the marking then has only the files found to go
    // by. The function refers to the local bitmap, so it must not outlive this call.
    HeldClusterCheck::AllocationCount allocated;
    if (bitmap.Loaded())
        allocated = [&bitmap](std::int64_t first, std::int64_t count) { return bitmap.CountInUse(first, count); };
    const NtfsVolumePlace place = GetVolumePlace();
    // The starts are read before Mark, which returns the number of files it could not check.
    m_held.ReadStarts(ClusterStartReader(*m_device, place.clusterBase, place.sectorsPerCluster,
                                         place.clusterCount, m_context->carving, m_context->stop));
    m_uncheckedFiles = static_cast<std::int64_t>(m_held.Mark(allocated).unchecked);
}

int CNTFSQuickSearch::AddNTFSPartitionRoot(const char* label, std::int64_t clusterBaseSector, std::uint32_t spc) {
    if (!m_builder) return 0;
    auto root = std::make_unique<CFileSystemNode>();
    root->SetProperties(CreateNTFSRootProperties(label));
    root->SetPartitionInfo(clusterBaseSector, static_cast<std::int32_t>(spc));
    root->SetFileSystemType(FsType::kNtfs);
    if (label) {
        // An empty label or one over 64 characters is not set as the volume label; the root's
        // properties were given it all the same.
        const std::size_t chars = CountUtf8Chars(label);
        if (chars >= 1 && chars <= kMaxShownLabelChars) root->SetVolumeLabel(label);
    }
    // Files in the root folder name record 5 as their parent, so the root must carry that ID for
    // them to link to it.
    root->SetID(kNtfsRootRecord);
    return m_builder->AddRootNode(std::move(root)) ? 1 : 0;  // a refused root comes back and goes
}

int CNTFSQuickSearch::AddNTFSNode(std::int64_t recordNumber, std::int64_t parent,
                                  platform::RefPtr<CNTFSFileProperties> properties, int* error) {
    // No properties means nothing to add, which counts as success; 0 is kept for a missing builder
    // or a refused node.
    if (!properties) return 1;
    auto node = std::make_unique<CFileNode>();
    node->SetProperties(properties);
    node->SetID((properties->GetAttributes() & kAttrReparsePoint) ? kNtfsReparsePointId : recordNumber);
    node->SetParentID(parent);
    if (!m_builder) return 0;
    return m_builder->AddNode(std::move(node), TreeKind::kNtfs, error) ? 1 : 0;
}

void CNTFSQuickSearch::ReportNTFSProgress(std::int32_t kind, std::int64_t total, std::int64_t done,
                                          std::int32_t word) {
    if (!m_progress) return;
    // The record lives only for the duration of the call, so a receiver must copy what it wants to
    // keep.
    ProgressRecord record;
    record.kind = kind;
    record.total = total;
    record.done = done;
    record.lastBuilderError = word;
    m_progress->OnProgress(&record);
}

std::unique_ptr<IQuickFileSystemSearchController> CreateNTFSQuickSearch() {
    return std::unique_ptr<IQuickFileSystemSearchController>(new (std::nothrow) CNTFSQuickSearch());
}
