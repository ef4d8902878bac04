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

class CNTFSRecordView;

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
    // The steps of AnalyzeSector one by one, for a search that puts its own
    // record and index-buffer steps between them.
    // A boot sector or a restart page: true when the sector was either (it is
    // then no index buffer).
    bool AnalyzeBootOrRestart(std::int64_t sector, ntfs::Bytes window, bool analyseBootSectors);
    // A record ("FILE", valid or not; `view` over `record`): the $MFT
    // detector, then the detector of $LogFile, $AttrDef or $UpCase. True
    // when one of those three took it.
    bool AnalyzeRecord(std::int64_t sector, const CNTFSRecordView& view, ntfs::Bytes record);
    // The $AttrDef and $UpCase image tests.
    void AnalyzeImages(std::int64_t sector, ntfs::Bytes window) {
        attrDef.TestSector(sector, window);
        upCase.TestSector(sector, window);
    }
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

};
