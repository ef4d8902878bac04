/*
 * Decodes the mapping pairs of non-resident attributes into run lists, and estimates the cluster
 * size by dividing an attribute's bytes by its clusters. For a whole record, the unnamed $DATA
 * attributes are visited in turn, optionally checked against their VCN range, and appended to one
 * list. Estimates depend on a process-wide sector size, so that should be set before they are
 * asked for.
 */
#include "fs/ntfs/NtfsDataRuns.h"

#include "fs/ntfs/NtfsRecord.h"

#include <atomic>
#include <cmath>

using Attr = CNTFSFileRecordDataRunsAttribute;

namespace {

// Zero means not set; RoundSectorsPerCluster then counts in sectors of 512 bytes.
std::atomic<std::uint32_t> g_sectorSize{0};

// The smallest of 1, 2, ..., 128 that is at least bytes / clusters / sector
// size rounded up; 0 when that is below 1 or above 128, or clusters is not
// positive (no divisor).
std::uint8_t RoundSectorsPerCluster(std::int64_t bytes, std::int64_t clusters) {
    if (clusters <= 0) return 0;
    std::uint32_t s = GetNTFSSectorSize();
    if (s == 0 || s % 512 != 0) s = 512;
    // For example, 1000000 bytes in 245 clusters are about 7.97 sectors of 512 each, which rounds
    // up to 8. A result of 9 would go on to 16, the next power of two.
    const double n = std::ceil(static_cast<double>(bytes) / static_cast<double>(clusters) / s);
    // The upper bound also protects the doubling loop below: past 128 the 8-bit value would wrap
    // to 0 and the loop would never end.
    if (!(n >= 1.0) || n > 128.0) return 0;
    std::uint8_t p = 1;
    while (p < n) p = static_cast<std::uint8_t>(p * 2);
    return p;
}

}  // namespace

void SetNTFSSectorSize(std::uint32_t bytes) { g_sectorSize = bytes; }
std::uint32_t GetNTFSSectorSize() { return g_sectorSize; }

bool DecodeNTFSNonResidentRuns(ntfs::Bytes attribute, CNTFSRunList& list) {
    const auto pairs = Attr::GetMappingPairs(attribute);
    // Checked before decoding, so malformed pairs leave `list` untouched.
    if (!CheckNTFSMappingPairs(pairs)) return false;
    DecodeNTFSDataRuns(pairs, list);
    return true;
}

std::int64_t GetNTFSAttributeClusterCount(ntfs::Bytes attribute) {
    const auto pairs = Attr::GetMappingPairs(attribute);
    // -1 tells malformed pairs from a true count of zero; the estimate below refuses both with one
    // test.
    if (!CheckNTFSMappingPairs(pairs)) return -1;
    return SumNTFSMappingPairLengths(pairs);
}

std::uint8_t EstimateNTFSSectorsPerClusterFromAttribute(ntfs::Bytes attribute) {
    const std::int64_t initialized = Attr::GetInitializedSize(attribute);
    const std::int64_t clusters = GetNTFSAttributeClusterCount(attribute);
    if (initialized <= 0 || clusters <= 0) return 0;
    return RoundSectorsPerCluster(initialized, clusters);
}

void DecodeNTFSAttributeRuns(ntfs::Bytes attribute, std::int64_t& outDataSize, std::int64_t& outLowestVcn,
                             CNTFSRunList& list) {
    // A named or invalid attribute leaves the outputs as the caller set them, so callers must
    // preset values they can recognise.
    if (Attr::IsNamed(attribute) || !IsValidNTFSAttribute(attribute)) return;
    outLowestVcn = Attr::GetLowestVcn(attribute);
    const auto pairs = Attr::GetMappingPairs(attribute);
    if (pairs.empty()) {
        outDataSize = 0;
        return;
    }
    // The lowest VCN goes along with the pairs because a long file's $DATA may be split over
    // several attributes, each mapping its own stretch.
    list.AppendDecoded(pairs, outLowestVcn);
    outDataSize = Attr::GetDataSize(attribute);
}

// Succeeds when the attributes run out, so a record without unnamed $DATA gives true and an
// unchanged list. An unnamed resident $DATA or a length mismatch gives false, and runs appended
// from earlier attributes then stay in `list`.
bool DecodeNTFSRecordDataRuns(const CNTFSRecordView& view, CNTFSRunList& list, bool checkLengths,
                              std::int64_t* outFirstDataSize) {
    if (!view.IsValid()) return false;
    for (int i = 0;; ++i) {
        const auto a = view.FindAttribute(ntfs::kAttrData, i);
        if (!a) return true;
        if (a->bytes.size() == 0) return false;
        if (Attr::IsNamed(a->bytes)) continue;
        if (!Attr::IsNonResident(a->bytes)) return false;
        if (checkLengths && !Attr::IsCompressed(a->bytes)) {
            // VCNs are inclusive, so 0 to 99 spans 100 clusters, and a highest VCN of -1 with
            // lowest 0 spans none. Unsigned arithmetic keeps damaged values from causing signed
            // overflow.
            const auto span = static_cast<std::int64_t>(static_cast<std::uint64_t>(Attr::GetHighestVcn(a->bytes)) -
                                                        static_cast<std::uint64_t>(Attr::GetLowestVcn(a->bytes)) + 1);
            if (SumNTFSMappingPairLengths(Attr::GetMappingPairs(a->bytes)) != span) return false;
        }
        std::int64_t dataSize = 0, lowestVcn = -1;
        DecodeNTFSAttributeRuns(a->bytes, dataSize, lowestVcn, list);
        // Only the piece starting at VCN 0 holds the size of the whole stream. The preset of -1
        // keeps an attribute that was skipped as invalid from passing for that piece.
        if (lowestVcn == 0 && outFirstDataSize) *outFirstDataSize = dataSize;
    }
}

bool DecodeNTFSRecordDataRuns(ntfs::Bytes image, CNTFSRunList& list, bool checkLengths,
                              std::int64_t* outFirstDataSize) {
    CNTFSRecordView view(image);
    return DecodeNTFSRecordDataRuns(view, list, checkLengths, outFirstDataSize);
}

bool EstimateNTFSSectorsPerCluster(const CNTFSRecordView& view, std::uint8_t& out) {
    CNTFSRunList runs;
    std::int64_t firstDataSize = 0;
    out = 0;
    if (!DecodeNTFSRecordDataRuns(view, runs, true, &firstDataSize)) return false;
    // A record without an unnamed non-resident $DATA has no clusters to divide by.
    const std::int64_t clusters = runs.GetTotalClusters();
    if (clusters <= 0) return false;
    // The size stays 0 when no piece starts at VCN 0, and the estimate is then 0 although the
    // answer is true; callers must check `out` as well.
    out = RoundSectorsPerCluster(firstDataSize, clusters);
    return true;
}

bool EstimateNTFSSectorsPerCluster(ntfs::Bytes image, std::uint8_t& out) {
    CNTFSRecordView view(image);
    return EstimateNTFSSectorsPerCluster(view, out);
}
