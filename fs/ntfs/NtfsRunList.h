// NTFS mapping pairs (the run list of a non-resident attribute): the check, the
// decoder, and CNTFSRunList, a file's extents with VCN <-> LCN mapping.
#pragma once

#include "fs/ntfs/NtfsLayout.h"

#include <cstdint>
#include <vector>

struct NtfsExtent {
    std::int64_t lcn = 0;     // -1 for a sparse extent
    std::int64_t vcn = 0;
    std::int64_t length = 0;  // clusters
    bool operator==(const NtfsExtent&) const = default;
};

// The widest length or delta field trusted in a run list read from a volume
// (the engine's packed run lists allow 8; see engine/MappingPairs.h).
inline constexpr int kNtfsWidestRunField = 4;

// True when the pairs end with a 0 header byte inside `pairs`, and no header
// byte has a field wider than 4 bytes (so none is 0x80 or more). Empty pairs
// fail: their terminator is not inside. The pairs are walked by the engine's
// one mapping-pair reader.
bool CheckNTFSMappingPairs(ntfs::Bytes pairs);
// Sum of the length fields in 32-bit arithmetic, sign-extended; meant for
// checked pairs, and stops at the first pair that does not fit.
std::int64_t SumNTFSMappingPairLengths(ntfs::Bytes pairs);

class CNTFSRunList;
class IRSData;
// Appends one extent per pair. Stops at a 0 header, at a field wider than
// 8 bytes, or at a pair that does not fit in `pairs`.
void DecodeNTFSDataRuns(ntfs::Bytes pairs, CNTFSRunList& list);

class CNTFSRunList {
public:
    bool IsEmpty() const { return m_extents.empty(); }
    int GetCount() const { return static_cast<int>(m_extents.size()); }
    void Clear() { m_extents.clear(); }
    const std::vector<NtfsExtent>& Extents() const { return m_extents; }
    void Append(const NtfsExtent& e) { m_extents.push_back(e); }

    // Clears, then decodes the pairs when they pass the check.
    bool Decode(ntfs::Bytes pairs);
    // When the pairs pass the check, appends their extents with baseVcn added.
    bool AppendDecoded(ntfs::Bytes pairs, std::int64_t baseVcn);
    void CopyTo(CNTFSRunList& other) const;

    // The LCN of a VCN through the first extent holding it; -1 for a sparse
    // extent or none.
    std::int64_t VcnToLcn(std::int64_t vcn) const;
    std::int64_t LcnToVcn(std::int64_t lcn) const;
    bool ContainsLcn(std::int64_t lcn) const { return LcnToVcn(lcn) != -1; }
    std::int64_t GetTotalClusters() const;
    void SortByVcn();
    bool Equals(const CNTFSRunList& other) const { return m_extents == other.m_extents; }

    // Stored form: int32 count, then per extent LCN, VCN, length (int64 each).
    // Load appends; a negative count raises CRSException(kRSBadData).
    void Save(IRSData& stream) const;
    void Load(IRSData& stream);

private:
    std::vector<NtfsExtent> m_extents;
};
