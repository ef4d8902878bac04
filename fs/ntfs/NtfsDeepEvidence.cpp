#include "fs/ntfs/NtfsDeepEvidence.h"

#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsMetadataFiles.h"
#include "fs/ntfs/NtfsRecord.h"

#include <algorithm>

void NtfsDeepEvidence::AnalyzeSector(std::int64_t sector, ntfs::Bytes window, bool analyseBootSectors) {
    if (window.size() < ntfs::kStride) return;
    if (IsValidNTFSBootSector(window)) {
        if (analyseBootSectors) boot.AnalyzeNTFSDBRSector(sector, window);
    } else if (IsNTFSRestartPage(window)) {
        logFile.AnalyzeRSTRRecord(sector, window);
    }
    static constexpr std::uint8_t kFile[] = {'F', 'I', 'L', 'E'};
    if (window.size() >= ntfs::kRecordCoreSize && std::equal(std::begin(kFile), std::end(kFile), window.begin()))
        AnalyzeRecordSector(sector, window.first(ntfs::kRecordCoreSize));
    attrDef.TestSector(sector, window);
    upCase.TestSector(sector, window);
}

void NtfsDeepEvidence::AnalyzeRecordSector(std::int64_t sector, ntfs::Bytes record) {
    const CNTFSRecordView view(record);
    mft.AnalyzeRecord(sector, view);
    if (IsNTFSLogFileRecord(view)) logFile.AnalyzeLogFileRecord(sector, record);
    else if (IsNTFSAttrDefRecord(view)) attrDef.AnalyzeAttrDefRecord(sector, record);
    else if (IsNTFSUpCaseRecord(view)) upCase.AnalyzeUpCaseRecord(sector, record);
}

void NtfsDeepEvidence::Finish() {
    for (auto& [key, c] : candidates.Entries()) {
        attrDef.Finish(*c);
        upCase.Finish(*c);
        logFile.Finish(*c);
        ScoreNTFSCandidate(*c);
    }
}
