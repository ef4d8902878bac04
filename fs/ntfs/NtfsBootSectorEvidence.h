// Boot sectors as NTFS candidates: each valid boot sector is taken as the
// backup at the end of a partition and as the primary at its start, and a
// backup that completes a partition already held marks it instead of adding
// one.
#pragma once

#include "fs/ntfs/NtfsCandidateMaking.h"
#include "fs/ntfs/NtfsCandidateSet.h"
#include "fs/ntfs/NtfsLayout.h"

#include <cstdint>

class NtfsBootSectorEvidence {
public:
    NtfsBootSectorEvidence(NtfsCandidateSet& set, const NtfsDeviceGeometry& device)
        : set_(set), updater_(set), device_(device) {}

    // A sector at `sector` that may be a boot sector; one that does not load
    // adds nothing.
    void AnalyzeNTFSDBRSector(std::int64_t sector, ntfs::Bytes bytes);
    // Whether `backup` (made as if its boot sector were a backup) completes a
    // held candidate: an equal one of the same size and serial number, or one
    // with a primary boot sector. Each such candidate gains the backup flag.
    bool IsBackupDBR(const CSearchedNTFSPartitionInfo& backup);
    // Equal candidates of no size take the backup's size.
    void AdjustPartitionSizeAccordingtoDBR(const CSearchedNTFSPartitionInfo& backup);

private:
    NtfsCandidateSet& set_;
    CandidateFlagUpdater updater_;
    NtfsDeviceGeometry device_;
};
