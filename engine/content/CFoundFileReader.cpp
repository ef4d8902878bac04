/*
 * Reads any byte range of a found file by mapping file offsets through its cluster runs to device
 * sectors. Opening checks the geometry and the file, then stores them with a work buffer; reads
 * before a successful open fail. The run list is created afresh for each read, and resident data
 * is taken from the file's record instead of from clusters. The buffer is shared by all reads of
 * one reader, so concurrent reads on it would overwrite each other.
 */
#include "engine/content/CFoundFileReader.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/content/RecordContentReaders.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>

bool CFoundFileReader::Open(IStorageDevice* device, CFileNode* node) {
    if (!node) return false;
    std::int64_t start = 0;
    std::int32_t spc = 0;
    if (!node->GetPartitionInfo(&start, &spc)) return false;
    return OpenAt(device, node, start, spc);
}

bool CFoundFileReader::OpenAt(IStorageDevice* device, CFileNode* node, std::int64_t partitionStartSector,
                              std::int32_t sectorsPerCluster) {
    // Closing first means a failed open leaves the reader closed, not still on the previous file.
    Close();
    if (!device || !node || sectorsPerCluster <= 0) return false;
    const std::uint64_t clusterSize = static_cast<std::uint64_t>(device->GetSectorSize()) * sectorsPerCluster;
    // Eight clusters must stay a sensible buffer.
    if (clusterSize == 0 || clusterSize > (64u << 20)) return false;
    IFileProperties* properties = node->GetProperties();
    if (!properties || properties->GetFileSize() <= 0 || !properties->CreateDataRunList()) return false;
    device_ = device;
    node_ = node;
    clusterSize_ = static_cast<std::uint32_t>(clusterSize);
    sectorsPerCluster_ = sectorsPerCluster;
    fileSize_ = properties->GetFileSize();
    partitionStartSector_ = partitionStartSector;
    buffer_.assign(static_cast<std::size_t>(clusterSize) * kBufferClusters, 0);
    return true;
}

void CFoundFileReader::Close() {
    device_ = nullptr;
    node_ = nullptr;
    clusterSize_ = 0;
    sectorsPerCluster_ = 0;
    fileSize_ = 0;
    partitionStartSector_ = 0;
    buffer_.clear();
    buffer_.shrink_to_fit();
}

bool CFoundFileReader::ReadResident(std::int64_t offset, std::uint8_t* out, std::uint32_t length,
                                    std::uint32_t* bytesRead) {
    std::uint64_t dataLength = 0;
    // Loads the whole resident data on each call and then copies the slice asked for; an offset at
    // or past its length fails.
    if (!ReadRecordResidentData(node_, device_, dataLength, buffer_)) return false;
    if (static_cast<std::uint64_t>(offset) >= dataLength) return false;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, dataLength - offset));
    std::memcpy(out, buffer_.data() + offset, n);
    *bytesRead = n;
    return true;
}

bool CFoundFileReader::Read(std::int64_t offset, void* buffer, std::uint32_t length, std::uint32_t* bytesRead) {
    std::uint32_t dummy = 0;
    if (!bytesRead) bytesRead = &dummy;
    *bytesRead = 0;
    if (!node_ || !buffer || offset < 0 || offset >= fileSize_) return false;
    // Cuts the request at the end of the file: for a size of 10000, offset 9000 and length 4096
    // become 1000 bytes.
    if (static_cast<std::int64_t>(length) > fileSize_ - offset) length = static_cast<std::uint32_t>(fileSize_ - offset);
    auto* out = static_cast<std::uint8_t*>(buffer);

    const std::unique_ptr<IDataRunList> runs = node_->GetProperties()->CreateDataRunList();
    if (!runs) return false;
    if (runs->IsResident()) return ReadResident(offset, out, length, bytesRead);

    const std::int64_t clusterSize = clusterSize_;
    std::int64_t runFirst = 0;  // file cluster where the current run begins
    for (const DataRun& run : runs->Runs()) {
        if (length == 0) break;
        if (run.length <= 0) break;
        if (run.length > INT64_MAX - runFirst) break;
        const std::int64_t runEnd = runFirst + run.length;
        // Runs that end before the offset are passed over. With 4096-byte clusters, offset 5000,
        // length 6000 and runs of 2 clusters at 100 and 5 at 300, the first step takes 3192 bytes
        // from cluster 101, starting at byte 904. The offset is then 8192, file cluster 2, so the
        // second run supplies the other 2808 bytes from cluster 300.
        while (length > 0 && offset / clusterSize < runEnd) {
            const std::int64_t cluster = offset / clusterSize;
            const std::uint32_t within = static_cast<std::uint32_t>(offset % clusterSize);
            const std::uint32_t n = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(clusterSize) - within);
            if (run.IsSparse()) {
                std::memset(out, 0, n);
            } else {
                std::int64_t sector = 0;
                // Cluster numbers count from the partition start, so they are scaled to sectors
                // before the start sector is added. A failure here leaves the bytes already copied
                // counted in bytesRead.
                if (run.start < 0 || __builtin_add_overflow(run.start, cluster - runFirst, &sector) ||
                    __builtin_mul_overflow(sector, static_cast<std::int64_t>(sectorsPerCluster_), &sector) ||
                    __builtin_add_overflow(sector, partitionStartSector_, &sector))
                    return false;
                if (!device_->ReadSectors(buffer_.data(), sector, sectorsPerCluster_)) return false;
                std::memcpy(out, buffer_.data() + within, n);
            }
            out += n;
            offset += n;
            length -= n;
            *bytesRead += n;
        }
        runFirst = runEnd;
    }
    // Also reached when the runs end before the request is filled, so callers must compare
    // bytesRead with the length they asked for.
    return true;
}
