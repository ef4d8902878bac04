/*
 * Builds candidates from two kinds of evidence, a boot sector or a structure at a known cluster.
 * Both makers turn down impossible input with null before they allocate anything, then fill in
 * start, cluster size and flags, and leave the size to one shared helper that rounds it down to
 * whole clusters.
 */
#include "fs/ntfs/NtfsCandidateMaking.h"

#include "fs/ntfs/NtfsBootSector.h"

#include <algorithm>

namespace {

// Rounds down, so 1003 sectors at 8 per cluster become 125 clusters and 1000 sectors. A negative
// count becomes an empty partition. `spc` is the divisor, so callers must have ruled out zero.
void SetWholeClusters(CSearchedNTFSPartitionInfo& c, std::int64_t sectors, std::int32_t spc) {
    c.clusterCount = std::max<std::int64_t>(0, sectors) / spc;
    c.SetTotalSectors(c.clusterCount * spc);
}

}  // namespace

std::unique_ptr<CSearchedNTFSPartitionInfo> CreateCandidateFromDBR(const CNTFSDBR& dbr, std::int64_t start,
                                                                   std::int32_t flags,
                                                                   const NtfsDeviceGeometry& device) {
    const std::int32_t spc = dbr.GetSectorsPerCluster();
    if (start < 0 || spc == 0) return nullptr;
    const std::int64_t rest = device.sectors - start;  // both non-negative: no overflow
    // A start beyond the device makes `rest` negative, so the minimum falls below 8 and the next
    // check gives null.
    const std::int64_t size = std::min(dbr.GetTotalSectors(), rest);
    if (size < 8) return nullptr;
    auto c = std::make_unique<CSearchedNTFSPartitionInfo>(device.bytesPerSector);
    c->evidenceFlags = flags;
    c->SetSectorsPerCluster(spc);
    c->SetClusterBaseSector(start);
    c->volumeSerialNumber = dbr.GetSerialNumber();
    SetWholeClusters(*c, size, spc);
    return c;
}

std::unique_ptr<CSearchedNTFSPartitionInfo> CreateCandidateFromUnit(std::int64_t unit, std::int64_t lcn,
                                                                    std::int32_t spc, std::int32_t flags,
                                                                    const NtfsDeviceGeometry& device) {
    if (spc < 1 || spc > 128) return nullptr;
    std::int64_t offset = 0, start = 0, rest = 0;
    // For example, cluster 1000 at 8 sectors per cluster, seen at sector 10048, gives offset 8000
    // and start 2048.
    if (__builtin_mul_overflow(lcn, std::int64_t{spc}, &offset) || __builtin_sub_overflow(unit, offset, &start))
        return nullptr;
    // The unit lies at least 8 sectors after the start: unit - start is offset.
    if (start < 0 || offset < 8) return nullptr;
    if (__builtin_sub_overflow(device.sectors, start, &rest)) return nullptr;
    auto c = std::make_unique<CSearchedNTFSPartitionInfo>(device.bytesPerSector);
    c->SetClusterBaseSector(start);
    c->SetSectorsPerCluster(spc);
    c->confirmationCount = 0;
    c->evidenceFlags = flags;
    // `rest` may be negative here; the candidate is then kept with no clusters, where the
    // boot-sector maker would give null.
    SetWholeClusters(*c, rest, spc);
    return c;
}
