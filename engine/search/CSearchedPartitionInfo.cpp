/*
 * Writes a candidate's fields to a stream and reads them back, works out the end of its range, and
 * passes a file's data-run lookup to the owning search. The record has no tags or version, so Save
 * and Load must name the same fields, with the same widths, in the same order. Both go through Put
 * and Get, which fix the byte order whatever the host's is.
 */
#include "engine/search/CSearchedPartitionInfo.h"

#include <bit>
#include <cstring>

#include "engine/RSStreamIO.h"
#include "engine/search/IFileSystemSearchController.h"

CSearchedPartitionInfo::CSearchedPartitionInfo(std::int32_t bytesPerSector)
    : bytesPerSector_(bytesPerSector != 0 && bytesPerSector % 512 == 0 ? bytesPerSector : 512) {}

int CSearchedPartitionInfo::ResolveFile(CFileNode* node) {
    return owner_ ? owner_->ResolveFileDataRuns(node, this) : 0;
}

bool CSearchedPartitionInfo::GetEndSector(std::int64_t* end) const {
    std::int64_t sum = 0;
    // The sum is tested as it is made: a start of INT64_MAX with a total of 1 returns false and
    // leaves *end as it was.
    if (__builtin_add_overflow(startSector_, totalSectors_, &sum)) return false;
    if (end) *end = sum;
    return true;
}

namespace {

template <typename T>
int Put(IRSData* s, T value) {
    std::uint8_t b[sizeof(T)];
    // The shifts work on an unsigned copy, so a negative value keeps its bit pattern; 0x01020304
    // goes out as 04 03 02 01.
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    return s->Write(b, sizeof(T));
}

template <typename T>
int Get(IRSData* s, T* value) {
    // Zeroed first, so bytes that a read does not fill decode as 0 and not as stack contents.
    std::uint8_t b[sizeof(T)] = {};
    const int result = s->Read(b, sizeof(T));
    std::make_unsigned_t<T> u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        u |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(b[i]) << (8 * i));
    *value = static_cast<T>(u);
    return result;
}

}  // namespace

int CSearchedPartitionInfo::Save(IRSData* s) const {
    if (!s) return 0;
    Put(s, ToStoredCode(type_));
    Put(s, sectorsPerCluster_);
    Put(s, clusterBaseSector_);
    Put(s, startSector_);
    Put(s, typeMatchCount);
    Put(s, confirmationCount);
    Put(s, reserved_);
    Put(s, totalSectors_);
    Put(s, evidenceScore);
    // The double travels as its 64-bit pattern, so Load gets back exactly the same score.
    Put(s, std::bit_cast<std::uint64_t>(score));
    Put(s, selected);
    return Put(s, bytesPerSector_);
}

int CSearchedPartitionInfo::Load(IRSData* s) {
    if (!s) return 0;
    std::uint64_t scoreBits = 0;
    std::int32_t storedType = 0;
    Get(s, &storedType);
    // A number that names no file system reads as an unrecognised one.
    type_ = TypeCodeFromStored(storedType).value_or(FsType::kUnknown);
    Get(s, &sectorsPerCluster_);
    Get(s, &clusterBaseSector_);
    Get(s, &startSector_);
    Get(s, &typeMatchCount);
    Get(s, &confirmationCount);
    Get(s, &reserved_);
    Get(s, &totalSectors_);
    Get(s, &evidenceScore);
    Get(s, &scoreBits);
    score = std::bit_cast<double>(scoreBits);
    Get(s, &selected);
    return Get(s, &bytesPerSector_);
}
