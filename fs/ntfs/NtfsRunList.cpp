/*
 * Turns NTFS mapping pairs into extents and translates cluster numbers through them in both
 * directions. Decode and AppendDecoded let pairs through only after CheckNTFSMappingPairs, then
 * DecodeNTFSDataRuns numbers the runs. Lookups scan the extents in stored order and the first
 * match wins, so order matters where extents overlap. Sums use wrapping arithmetic, because
 * damaged volumes can hold extreme values.
 */
#include "fs/ntfs/NtfsRunList.h"

#include "engine/CRSException.h"
#include "engine/MappingPairs.h"
#include "engine/RSStreamIO.h"
#include "engine/WrapArith.h"

#include <algorithm>


// The engine's walk with NTFS's narrower fields; only a 0 byte inside the
// pairs ends them properly here.
bool CheckNTFSMappingPairs(ntfs::Bytes pairs) {
    return WalkMappingPairs(pairs, kNtfsWidestRunField, {}) == MappingPairsWalk::ZeroByte;
}

// The sum wraps at 32 bits before it is widened: lengths 0x7FFFFFFF and 1 give -2147483648.
std::int64_t SumNTFSMappingPairLengths(ntfs::Bytes pairs) {
    std::uint32_t sum = 0;
    DecodeMappingPairsTo(pairs, [&sum](const DataRun& run) { sum += static_cast<std::uint32_t>(run.length); });
    return static_cast<std::int32_t>(sum);
}

// The pair reader is the engine's (the same codec packs every run list); only
// the VCN is added here.
void DecodeNTFSDataRuns(ntfs::Bytes pairs, CNTFSRunList& list) {
    // Pairs carry no VCN, so it is the sum of the lengths before: runs of 10 and 5 clusters start
    // at VCN 0 and 10.
    std::int64_t vcn = 0;
    DecodeMappingPairsTo(pairs, [&](const DataRun& run) {
        list.Append({run.start, vcn, run.length});
        vcn = WrapAdd(vcn, run.length);
    });
}

// Pairs that fail the check leave the list empty, whereas AppendDecoded then leaves it unchanged.
bool CNTFSRunList::Decode(ntfs::Bytes pairs) {
    Clear();
    if (!CheckNTFSMappingPairs(pairs)) return false;
    DecodeNTFSDataRuns(pairs, *this);
    return true;
}

bool CNTFSRunList::AppendDecoded(ntfs::Bytes pairs, std::int64_t baseVcn) {
    if (!CheckNTFSMappingPairs(pairs)) return false;
    // Decoded apart because numbering restarts at 0 and only the new extents may be shifted: with
    // baseVcn 100, VCNs 0 and 10 become 100 and 110.
    CNTFSRunList decoded;
    DecodeNTFSDataRuns(pairs, decoded);
    for (NtfsExtent e : decoded.m_extents) {
        e.vcn = WrapAdd(e.vcn, baseVcn);
        m_extents.push_back(e);
    }
    return true;
}

// Adds to what the other list already holds; it does not replace it.
void CNTFSRunList::CopyTo(CNTFSRunList& other) const {
    other.m_extents.insert(other.m_extents.end(), m_extents.begin(), m_extents.end());
}

namespace {
// Whether x lies in [start, start + length), without overflow.
bool Holds(std::int64_t start, std::int64_t length, std::int64_t x) {
    // Compares the distance from start, since start + length could overflow near the top of the
    // range.
    return length > 0 && x >= start && static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(start) < static_cast<std::uint64_t>(length);
}
}  // namespace

std::int64_t CNTFSRunList::VcnToLcn(std::int64_t vcn) const {
    for (const auto& e : m_extents) {
        if (!Holds(e.vcn, e.length, vcn)) continue;
        if (e.lcn == -1) return -1;
        // An extent at VCN 10, LCN 500 maps VCN 12 to LCN 502.
        return WrapAdd(e.lcn, WrapSub(vcn, e.vcn));
    }
    return -1;
}

// Sparse extents are passed over: their -1 is a mark, and taken as a start it would make a
// 5-cluster hole appear to hold LCN 0.
std::int64_t CNTFSRunList::LcnToVcn(std::int64_t lcn) const {
    for (const auto& e : m_extents)
        if (e.lcn != -1 && Holds(e.lcn, e.length, lcn)) return WrapAdd(e.vcn, WrapSub(lcn, e.lcn));
    return -1;
}

std::int64_t CNTFSRunList::GetTotalClusters() const {
    std::int64_t total = 0;
    for (const auto& e : m_extents) total = WrapAdd(total, e.length);
    return total;
}

// Stable, so extents with equal VCNs keep their order and lookups still find the same one first.
void CNTFSRunList::SortByVcn() {
    std::stable_sort(m_extents.begin(), m_extents.end(),
                     [](const NtfsExtent& a, const NtfsExtent& b) { return a.vcn < b.vcn; });
}

void CNTFSRunList::Save(IRSData& stream) const {
    WriteStreamInt32(GetCount(), stream);
    for (const auto& e : m_extents) {
        WriteStreamLE<std::int64_t>(stream, e.lcn);
        WriteStreamLE<std::int64_t>(stream, e.vcn);
        WriteStreamLE<std::int64_t>(stream, e.length);
    }
}

void CNTFSRunList::Load(IRSData& stream) {
    const std::int32_t count = ReadStreamInt32(stream);
    if (count < 0) throw CRSException(kRSBadData);
    // Extents are appended as they are read: memory grows only with data there.
    for (std::int32_t i = 0; i < count; ++i) {
        NtfsExtent e;
        e.lcn = ReadStreamLE<std::int64_t>(stream);
        e.vcn = ReadStreamLE<std::int64_t>(stream);
        e.length = ReadStreamLE<std::int64_t>(stream);
        m_extents.push_back(e);
    }
}
