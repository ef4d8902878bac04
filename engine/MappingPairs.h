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

// The one walk over a pair array that every reader of the encoding uses. The
// readers differ only in the widest length or delta field they accept: the
// packed run lists of saved results hold any 64-bit value (8 bytes), while a
// run list on an NTFS volume is trusted only with fields of at most 4 bytes
// (fs/ntfs/NtfsRunList.h), a stricter check for bytes read from a damaged disk.
inline constexpr int kWidestMappingPairField = 8;

enum class MappingPairsWalk {
    ZeroByte,    // ended at a 0 header byte inside the bytes
    EndOfBytes,  // the bytes ended exactly at a pair boundary, without a 0 byte
    Malformed,   // a field wider than allowed, or a pair running past the bytes
};

// Calls `onRun` (when set) for each run before the end, never reading outside
// `bytes`; a field wider than `widestField` bytes (at most 8) ends the walk
// as Malformed.
MappingPairsWalk WalkMappingPairs(std::span<const std::uint8_t> bytes, int widestField,
                                  const std::function<void(const DataRun&)>& onRun);

enum class MappingPairsEnd {
    Terminator,  // a 0 header byte, or the end of the bytes exactly at a pair boundary
    Malformed,   // a field width above 8, or a pair running past the bytes
};

// The walk with fields of up to 8 bytes, for packed run lists: calls `onRun`
// for each run of the array, never reading outside `bytes`.
MappingPairsEnd DecodeMappingPairsTo(std::span<const std::uint8_t> bytes,
                                     const std::function<void(const DataRun&)>& onRun);
