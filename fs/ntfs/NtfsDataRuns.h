// Decoding the $DATA runs of MFT records and estimating the cluster size from
// them: the attribute-level and record-level steps above the mapping-pair codec.
#pragma once

#include "fs/ntfs/NtfsAttribute.h"
#include "fs/ntfs/NtfsRunList.h"

#include <cstdint>

class CNTFSRecordView;

// The process-wide NTFS sector size (0 at start), set by the deep search to its
// device's sector size; it only feeds the cluster-size estimate.
void SetNTFSSectorSize(std::uint32_t bytes);
std::uint32_t GetNTFSSectorSize();

// Attribute level (attribute: the attribute's own bytes).
bool DecodeNTFSNonResidentRuns(ntfs::Bytes attribute, CNTFSRunList& list);
std::int64_t GetNTFSAttributeClusterCount(ntfs::Bytes attribute);  // -1 when the pairs fail the check
std::uint8_t EstimateNTFSSectorsPerClusterFromAttribute(ntfs::Bytes attribute);
// Appends an unnamed, valid attribute's extents at its lowest VCN.
void DecodeNTFSAttributeRuns(ntfs::Bytes attribute, std::int64_t& outDataSize, std::int64_t& outLowestVcn,
                             CNTFSRunList& list);

// Record level: every unnamed non-resident $DATA of the record. A resident one
// fails; with checkLengths, each uncompressed attribute's pair lengths must
// cover exactly lowest..highest VCN.
bool DecodeNTFSRecordDataRuns(const CNTFSRecordView& view, CNTFSRunList& list, bool checkLengths,
                              std::int64_t* outFirstDataSize);
bool DecodeNTFSRecordDataRuns(ntfs::Bytes image, CNTFSRunList& list, bool checkLengths,
                              std::int64_t* outFirstDataSize);

// Sectors per cluster from the $DATA size and its cluster count (a power of
// two from 1 to 128, or 0 when it does not come out as one). False when the
// runs do not decode or hold no cluster.
bool EstimateNTFSSectorsPerCluster(const CNTFSRecordView& view, std::uint8_t& out);
bool EstimateNTFSSectorsPerCluster(ntfs::Bytes image, std::uint8_t& out);
