/*
 * Stores, loads and iterates a file's extents, with the NTFS lists adding a resident offset or
 * decoding mapping pairs. Runs that are loaded or decoded go in as they stand; merging happens
 * only through MergeOrAppend.
 */
#include "engine/IDataRunList.h"

#include "engine/CRSException.h"
#include "engine/MappingPairs.h"
#include "engine/RSStreamIO.h"

int IDataRunList::Save(IRSData& stream) const {
    WriteStreamInt32(static_cast<std::int32_t>(runs_.size()), stream);
    for (const DataRun& run : runs_) {
        WriteStreamLE(stream, run.start);
        WriteStreamLE(stream, run.length);
    }
    return 1;
}

// Adds to the runs already present, and runs read before a failure stay in the list.
int IDataRunList::Load(IRSData& stream) {
    const std::int32_t count = ReadStreamInt32(stream);
    if (count < 0) throw CRSException(kRSBadData);
    // Runs are appended one by one as they are read: a damaged count fails at
    // the end of the data instead of reserving memory for it.
    for (std::int32_t i = 0; i < count; ++i) {
        DataRun run;
        run.start = ReadStreamLE<std::int64_t>(stream);
        run.length = ReadStreamLE<std::int64_t>(stream);
        runs_.push_back(run);
    }
    return 1;
}

const DataRun* IDataRunList::GetFirstRun() {
    cursor_ = 0;
    return runs_.empty() ? nullptr : &runs_[0];
}

// The cursor stops at the run count, so further calls keep returning null and IsEnd stays true.
const DataRun* IDataRunList::GetNextRun() {
    if (cursor_ < runs_.size()) ++cursor_;
    return cursor_ < runs_.size() ? &runs_[cursor_] : nullptr;
}

// {100, 8} followed by {108, 4} becomes {100, 12}. The start >= 0 test keeps sparse runs apart:
// {-1, 1} ends at 0 by arithmetic and would otherwise swallow a run starting at cluster 0.
void IDataRunList::MergeOrAppend(const DataRun& run) {
    if (!runs_.empty()) {
        DataRun& last = runs_.back();
        std::int64_t end = 0, merged = 0;
        // Damaged chains can hold any values: a sum that overflows never merges.
        if (last.start >= 0 && !__builtin_add_overflow(last.start, last.length, &end) && end == run.start &&
            !__builtin_add_overflow(last.length, run.length, &merged)) {
            last.length = merged;
            return;
        }
    }
    runs_.push_back(run);
}

int CResidentNTFSDataRunList::Save(IRSData& stream) const {
    IDataRunList::Save(stream);
    WriteStreamInt32(residentOffset_, stream);
    return 1;
}

int CResidentNTFSDataRunList::Load(IRSData& stream) {
    IDataRunList::Load(stream);
    // The offset follows the base form, so the runs must be read first.
    residentOffset_ = ReadStreamInt32(stream);
    return 1;
}

void CResidentNTFSDataRunList::SetRun(std::int64_t start, std::int64_t length, std::int32_t residentOffset) {
    AddRunFromValues(start, length);
    residentOffset_ = residentOffset;
}

// Null bytes count as an empty array when count is 0 and as a failure otherwise.
int CNoneResidentNTFSDataRunList::DecodeMappingPairs(const std::uint8_t* bytes, std::size_t count) {
    if (!bytes) return count == 0 ? 1 : 0;
    const auto end = DecodeMappingPairsTo({bytes, count}, [this](const DataRun& run) { AddRunFromValues(run.start, run.length); });
    return end == MappingPairsEnd::Terminator ? 1 : 0;
}
