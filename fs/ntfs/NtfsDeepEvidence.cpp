/*
 * Routes each sector to the detectors, which build up candidate partitions, then fills and scores
 * those candidates. The boot-sector, $MFT and log-file detectors share one candidate set. Sector
 * and record calls therefore come first, and Finish runs once they are over.
 */
#include "fs/ntfs/NtfsDeepEvidence.h"

#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsMetadataFiles.h"
#include "fs/ntfs/NtfsRecord.h"

#include <algorithm>

void NtfsDeepEvidence::AnalyzeSector(std::int64_t sector, ntfs::Bytes window, bool analyseBootSectors) {
    if (window.size() < ntfs::kStride) return;
    AnalyzeBootOrRestart(sector, window, analyseBootSectors);
    static constexpr std::uint8_t kFile[] = {'F', 'I', 'L', 'E'};
    if (window.size() >= ntfs::kRecordCoreSize && std::equal(std::begin(kFile), std::end(kFile), window.begin())) {
        const ntfs::Bytes record = window.first(ntfs::kRecordCoreSize);
        const CNTFSRecordView view(record);
        AnalyzeRecord(sector, view, record);
    }
    AnalyzeImages(sector, window);
}

bool NtfsDeepEvidence::AnalyzeBootOrRestart(std::int64_t sector, ntfs::Bytes window, bool analyseBootSectors) {
    if (window.size() < ntfs::kStride) return false;
    if (IsValidNTFSBootSector(window)) {
        // With the analysis off the sector still counts as recognised, so a caller skips its
        // index-buffer step.
        if (analyseBootSectors) boot.AnalyzeNTFSDBRSector(sector, window);
        return true;
    }
    if (!IsNTFSRestartPage(window)) return false;
    logFile.AnalyzeRSTRRecord(sector, window);
    return true;
}

bool NtfsDeepEvidence::AnalyzeRecord(std::int64_t sector, const CNTFSRecordView& view, ntfs::Bytes record) {
    mft.AnalyzeRecord(sector, view);
    // The $MFT detector has already seen the record; at most one of these three gets it as well.
    if (IsNTFSLogFileRecord(view)) logFile.AnalyzeLogFileRecord(sector, record);
    else if (IsNTFSAttrDefRecord(view)) attrDef.AnalyzeAttrDefRecord(sector, record);
    else if (IsNTFSUpCaseRecord(view)) upCase.AnalyzeUpCaseRecord(sector, record);
    else return false;
    return true;
}

void NtfsDeepEvidence::Finish() {
    for (auto& [key, c] : candidates.Entries()) {
        attrDef.Finish(*c);
        upCase.Finish(*c);
        logFile.Finish(*c);
        // The score comes after the three finishers, because they fill in fields of the same
        // candidate.
        ScoreNTFSCandidate(*c);
    }
}
