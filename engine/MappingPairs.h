// The NTFS mapping-pairs run encoding, used for every packed run list: per run
// a header byte (high nibble: bytes of the start difference, low nibble: bytes
// of the length), the length, then the signed difference from the previous
// non-sparse start; a difference width of 0 marks a sparse run; a 0 byte ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/IDataRunList.h"

// Fewest bytes (1 to 8) that hold `value` as a two's-complement number.
int GetSignedByteCount(std::int64_t value);

// Appends one pair: header, `lengthBytes` of length, `deltaBytes` of delta.
void AppendMappingPair(std::vector<std::uint8_t>& out, std::int64_t length, int lengthBytes,
                       std::int64_t delta, int deltaBytes);

// Encodes the runs of a list, ending with the 0 byte; empty for an empty list.
std::vector<std::uint8_t> EncodeMappingPairs(const std::vector<DataRun>& runs);

enum class MappingPairsEnd {
    Terminator,  // a 0 header byte, or the end of the bytes exactly at a pair boundary
    Malformed,   // a field width above 8, or a pair running past the bytes
};

// Calls `onRun` for each run of the array, never reading outside `bytes`.
MappingPairsEnd DecodeMappingPairsTo(std::span<const std::uint8_t> bytes,
                                     const std::function<void(const DataRun&)>& onRun);
