// The evidence side of the NTFS deep search in one place: the candidate set,
// the boot-sector evidence and the four metadata detectors, with the steps a
// sector, a record and a block go through, and the finish that fills and
// scores every candidate. The deep search owns one per scan.
#pragma once

#include "fs/ntfs/NtfsBootSectorEvidence.h"
#include "fs/ntfs/NtfsCandidateSet.h"
#include "fs/ntfs/NtfsImageDetectors.h"
#include "fs/ntfs/NtfsLayout.h"
#include "fs/ntfs/NtfsLogFileDetector.h"
#include "fs/ntfs/NtfsMftDetector.h"

#include <cstdint>

class NtfsDeepEvidence {
public:
    explicit NtfsDeepEvidence(const NtfsDeviceGeometry& device)
        : boot(candidates, device), mft(mftEvidence, candidates, device), logFile(candidates, device) {}

    // A sector seen through `window`, the bytes from it to the end of the
    // block (at most 16 sectors): a boot sector, else a restart page; a record
    // ("FILE") goes to the $MFT detector and, when it names $LogFile,
    // $AttrDef or $UpCase, to that detector; last the image tests.
    // `analyseBootSectors` off: boot sectors give no candidate.
    void AnalyzeSector(std::int64_t sector, ntfs::Bytes window, bool analyseBootSectors = true);
    // Once per block, after its sectors: the log pages ("RCRD") in 512-byte
    // sectors.
    void AnalyzeBlock(ntfs::Bytes block, std::int64_t first, std::int64_t count) {
        logFile.ScanLogPages(block, first, count);
    }
    // After the last block: each candidate's file fields from the finishers,
    // then its score.
    void Finish();

    NtfsCandidateSet candidates;
    NtfsMftEvidence mftEvidence;
    NtfsBootSectorEvidence boot;
    CNTFSMftDetector mft;
    CNTFSLogFileDetector logFile;
    CNTFSAttrDefDetector attrDef;
    CNTFSUpCaseDetector upCase;

private:
    void AnalyzeRecordSector(std::int64_t sector, ntfs::Bytes record);
};
