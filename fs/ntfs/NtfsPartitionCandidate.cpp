/*
 * Stores an NTFS candidate's fields after those of its base class and turns its evidence into one
 * score. The NTFS fields are written without names or tags, so Save and Load must list the same
 * fields, with the same widths, in the same order, and kOwnRecordSize must follow any change.
 * Scoring reads the flags and hit counts and writes only evidenceScore.
 */
#include "fs/ntfs/NtfsPartitionCandidate.h"

#include "engine/RSStreamIO.h"

#include <algorithm>

CSearchedNTFSPartitionInfo::CSearchedNTFSPartitionInfo(std::int32_t bytesPerSector)
    : CSearchedPartitionInfo(bytesPerSector) {
    SetType(FsType::kNtfs);
}

int CSearchedNTFSPartitionInfo::Save(IRSData* stream) const {
    if (!stream) return 0;
    // The value returned is the base class's; the 96 bytes of NTFS fields written next do not
    // change it.
    const int result = CSearchedPartitionInfo::Save(stream);
    WriteStreamLE(*stream, volumeSerialNumber);
    WriteStreamLE(*stream, reservedValue);
    WriteStreamLE(*stream, evidenceFlags);
    WriteStreamLE(*stream, recordOptionA);
    WriteStreamLE(*stream, recordOptionB);
    for (std::int64_t v : {clusterCount, logFilePageHits, attrDefHits, upCaseHits, mftStartSector,
                           logFileRecordSector, attrDefRecordSector, upCaseRecordSector, bitmapSectors})
        WriteStreamLE(*stream, v);
    return result;
}

int CSearchedNTFSPartitionInfo::Load(IRSData* stream) {
    if (!stream) return 0;
    const int result = CSearchedPartitionInfo::Load(stream);
    volumeSerialNumber = ReadStreamLE<std::int64_t>(*stream);
    reservedValue = ReadStreamLE<std::int32_t>(*stream);
    evidenceFlags = ReadStreamLE<std::int32_t>(*stream);
    recordOptionA = ReadStreamLE<std::int32_t>(*stream);
    recordOptionB = ReadStreamLE<std::int32_t>(*stream);
    for (std::int64_t* v : {&clusterCount, &logFilePageHits, &attrDefHits, &upCaseHits, &mftStartSector,
                            &logFileRecordSector, &attrDefRecordSector, &upCaseRecordSector, &bitmapSectors})
        *v = ReadStreamLE<std::int64_t>(*stream);
    return result;
}

namespace {

// 10 when at least `whole` sectors were found, else 0 (a count of -1, never
// looked for, gives 0).
std::int64_t HitPoints(std::int64_t hits, std::int64_t whole) {
    // The division comes first and drops fractions, so there are no partial points: for a whole of
    // 256, 255 hits give 0, 256 give 10, and 512 give 20, which the minimum cuts to 10.
    return hits <= 0 ? 0 : std::min<std::int64_t>(10, hits / whole * 10);
}

}  // namespace

void ScoreNTFSCandidate(CSearchedNTFSPartitionInfo& c) {
    struct FlagPoints {
        std::int32_t flag;
        std::int64_t points;
    };
    static constexpr FlagPoints kFlagPoints[] = {
        {kNtfsPrimaryBootSector, 10}, {kNtfsBackupBootSector, 10}, {kNtfsMftAndMirrorAgree, 30},
        {kNtfsMftAtOwnLcn, 10},       {kNtfsMftAtMirrorLcn, 10},   {kNtfsFirstRestartPage, 10},
        {kNtfsSecondRestartPage, 10},
    };
    std::int64_t score = 0;
    for (const auto& f : kFlagPoints)
        if (c.HasFlag(f.flag)) score += f.points;
    score += HitPoints(c.upCaseHits, 256);
    score += HitPoints(c.logFilePageHits, 10000);
    score += HitPoints(c.attrDefHits, 5);
    c.evidenceScore = score;
}
