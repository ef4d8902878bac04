/*
 * Shares out the bytes of the source disk among the files to write. CheckedFilesToWrite gathers
 * the files of all roots, BoundBySource turns the disk's size into a budget, and BytesWithinSource
 * spends it in two passes, whole files before damaged ones. CutFiles then picks out the files
 * whose limit lies below their size. Limits are matched to files by index, so the order of the
 * list must hold from one step to the next.
 */
#include "engine/writer/SourceBound.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/writer/CRecoverTreeTask.h"
#include "engine/writer/FileClusterLocator.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace writer {

namespace {

// Folders, nodes without properties and negative sizes count as 0, so sums over sizes never go
// down.
std::int64_t SizeOf(const FileToWrite& file) {
    const IFileProperties* p = file.node ? file.node->GetProperties() : nullptr;
    return p && !p->IsFolder() ? std::max<std::int64_t>(p->GetFileSize(), 0) : 0;
}

// Found whole by the scan: present, or deleted and not marked damaged.
bool WrittenInFull(const FileToWrite& file) {
    const IFileProperties* p = file.node ? file.node->GetProperties() : nullptr;
    return !p || !(p->GetState() & kStateDeleted) || !(p->GetState() & kStateDamaged);
}

// What its runs cover of its size; its size when they are not plain runs.
std::int64_t Covered(const FileToWrite& file, std::int64_t sectorBytes, IFileClusterLocator& locator) {
    const std::int64_t size = SizeOf(file);
    const IFileProperties* p = file.node ? file.node->GetProperties() : nullptr;
    if (!p || (p->GetAttributes() & (kAttrCompressed | kAttrEncrypted))) return size;
    const std::unique_ptr<IDataRunList> runs = p->CreateDataRunList();
    // Without a run list nothing is covered, so such a file takes none of the budget.
    if (!runs) return 0;
    ClusterGeometry geometry;
    if (runs->IsResident() || !locator.Locate(file.node, geometry) || geometry.sectorsPerCluster <= 0 || sectorBytes <= 0)
        return size;
    const std::int64_t clusterBytes = std::int64_t{geometry.sectorsPerCluster} * sectorBytes;
    std::int64_t covered = 0;
    for (const DataRun& run : runs->Runs()) {
        if (run.length <= 0) continue;
        // Dividing avoids an overflow from a run length that lies. With a size of 10000 and
        // clusters of 4096, a run of 2 covers 8192, while a run of 3 exceeds 10000 / 4096 = 2 and
        // gives the whole size.
        if (run.length > (size - covered) / clusterBytes) return size;
        covered += run.length * clusterBytes;
    }
    return std::min(size, covered);
}

}  // namespace

std::vector<std::int64_t> BytesWithinSource(const std::vector<FileToWrite>& files, std::int64_t sourceBytes,
                                            std::int64_t sectorBytes, IFileClusterLocator& locator) {
    std::vector<std::int64_t> bytes(files.size(), 0);
    std::int64_t left = std::max<std::int64_t>(sourceBytes, 0);
    // Whole files come first wherever they stand in the list, so a damaged file cannot take bytes
    // from them; the budget stops at 0.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!WrittenInFull(files[i])) continue;
        bytes[i] = SizeOf(files[i]);
        // What its runs do not cover takes none of the disk's bytes.
        left -= std::min(left, Covered(files[i], sectorBytes, locator));
    }
    // With 5000 bytes left, a damaged file of size 9000 whose runs cover 4096 keeps its 9000 and
    // leaves 904. The next one, covering 8192, is cut to 904, and a later one that covers anything
    // gets 0.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (WrittenInFull(files[i])) continue;
        const std::int64_t covered = Covered(files[i], sectorBytes, locator);
        // Its size, cut where the disk's bytes run out; what its runs do not
        // cover is missing whatever the bound.
        bytes[i] = covered <= left ? SizeOf(files[i]) : left;
        left -= std::min(covered, left);
    }
    return bytes;
}

void BoundBySource(std::vector<FileToWrite>& files, IStorageDevice* disk, IFileClusterLocator& locator) {
    const std::int64_t sectors = disk ? disk->GetSectorCount() : 0;
    const std::int64_t sectorBytes = disk ? disk->GetSectorSize() : 0;
    // A size that is unknown or would overflow becomes INT64_MAX, in effect no bound.
    const std::int64_t diskBytes =
        sectors > 0 && sectorBytes > 0 && sectors <= INT64_MAX / sectorBytes ? sectors * sectorBytes : INT64_MAX;
    const std::vector<std::int64_t> bytes = BytesWithinSource(files, diskBytes, sectorBytes, locator);
    for (std::size_t i = 0; i < files.size(); ++i) files[i].bytes = bytes[i];
}

std::vector<FileToWrite> CheckedFilesToWrite(const std::vector<CFileSystemNode*>& roots, IStorageDevice* disk,
                                             IFileClusterLocator& locator) {
    std::vector<FileToWrite> files;
    for (CFileSystemNode* root : roots) {
        const IStorageDevice* through = DeviceForTree(disk, root);
        for (CFileNode* file : CRecoverTreeTask::CheckedFiles(root)) files.push_back({file, through});
    }
    // Bounded once over all roots together, so files of an earlier root use up bytes that later
    // ones then lack.
    BoundBySource(files, disk, locator);
    return files;
}

ByteLimits CutFiles(const std::vector<FileToWrite>& files) {
    ByteLimits cut;
    for (const FileToWrite& file : files) {
        const IFileProperties* p = file.node ? file.node->GetProperties() : nullptr;
        // A file without an entry has no limit, while an entry of 0 means that none of it is
        // written; lookups must keep the two apart.
        if (p && file.bytes >= 0 && file.bytes < p->GetFileSize()) cut[file.node] = file.bytes;
    }
    return cut;
}

}  // namespace writer
