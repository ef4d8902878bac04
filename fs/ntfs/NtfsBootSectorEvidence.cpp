/*
 * Turns each valid boot sector met in a scan into evidence for partitions. A sector at s with
 * total T may be the primary of a partition at s or the backup of one at s - T; if the candidate
 * set confirms the backup reading, nothing new is inserted, otherwise both readings are.
 */
#include "fs/ntfs/NtfsBootSectorEvidence.h"

#include "fs/ntfs/NtfsBootSector.h"

void NtfsBootSectorEvidence::AnalyzeNTFSDBRSector(std::int64_t sector, ntfs::Bytes bytes) {
    CNTFSDBR dbr;
    if (!dbr.Load(bytes)) return;
    const std::int64_t total = dbr.GetTotalSectors();
    std::int64_t backupStart = 0, earlier = 0;
    const bool startFits = total > 0 && !__builtin_sub_overflow(sector, total, &backupStart);
    auto backup = startFits ? CreateCandidateFromDBR(dbr, backupStart, kNtfsBackupBootSector, device_) : nullptr;
    if (backup && IsBackupDBR(*backup)) {
        // The primary at s - T was also taken for a backup of a partition at
        // s - 2T when it was seen: that hypothesis is withdrawn.
        if (!__builtin_sub_overflow(backupStart, total, &earlier)) {
            // With T = 1000, a primary at 2048 had also suggested a partition at 1048. Its backup
            // at 3048 leads back to 2048, and one more step reaches the 1048 to withdraw.
            backup->SetClusterBaseSector(earlier);
            updater_.Merge(*backup, 0, kNtfsBackupBootSector);
        }
        return;
    }
    if (backup) {
        AdjustPartitionSizeAccordingtoDBR(*backup);
        set_.Insert(std::move(backup));
    }
    set_.Insert(CreateCandidateFromDBR(dbr, sector, kNtfsPrimaryBootSector, device_));
}

// A primary found at the start is enough, even if size or serial differ; other candidates must
// match in both. Each match is also marked as having a backup.
bool NtfsBootSectorEvidence::IsBackupDBR(const CSearchedNTFSPartitionInfo& backup) {
    bool isBackup = false;
    set_.ForEachEqual(backup, [&](CSearchedNTFSPartitionInfo& c) {
        const bool sameVolume = c.GetTotalSectors() == backup.GetTotalSectors() &&
                                c.volumeSerialNumber == backup.volumeSerialNumber;
        if (!sameVolume && !c.HasFlag(kNtfsPrimaryBootSector)) return;
        isBackup = true;
        c.evidenceFlags |= kNtfsBackupBootSector;
    });
    return isBackup;
}

void NtfsBootSectorEvidence::AdjustPartitionSizeAccordingtoDBR(const CSearchedNTFSPartitionInfo& backup) {
    set_.ForEachEqual(backup, [&](CSearchedNTFSPartitionInfo& c) {
        // A size already known is never overwritten.
        if (c.GetTotalSectors() != 0) return;
        c.SetTotalSectors(backup.GetTotalSectors());
        c.clusterCount = backup.clusterCount;
    });
}
