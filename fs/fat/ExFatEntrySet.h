// The record one exFAT file entry set (file, stream extension and name
// entries) is gathered into by the exFAT searches.
#pragma once

#include <cstdint>
#include <string>

struct ExFatEntrySet {
    std::uint64_t dataLength = 0;        // stream DataLength
    // Stream ValidDataLength: the bytes past it were never written. A set
    // whose stream entry was not read keeps the whole length valid.
    std::uint64_t validDataLength = UINT64_MAX;
    std::uint32_t firstCluster = 0;      // stream FirstCluster
    std::uint8_t noFatChain = 0;         // stream flag bit 1
    std::uint8_t inUse = 0;              // bit 7 of the file entry's type
    std::uint16_t attributes = 0;        // 0x10 directory
    std::uint32_t createTimestamp = 0;
    std::uint8_t create10ms = 0;         // hundredths of a second past the timestamp's 2-s step, 0..199
    std::uint32_t lastModifiedTimestamp = 0;
    std::uint32_t lastAccessedTimestamp = 0;
    std::uint64_t position = 0;          // sector locating the set (the search says which)
    std::string name;                    // 8-bit text, at most kMaxNameBytes bytes
    std::uint8_t nameLength = 0;         // stream NameLength, kept but not used to cut
    std::uint8_t clipped = 0;            // DataLength ran past the device and was cut at its end

    // Gathering state.
    std::uint8_t entriesTaken = 0;
    std::uint8_t secondariesExpected = 0;
    std::uint64_t entriesSeen = 0;

    static constexpr std::size_t kMaxNameBytes = 511;
};
