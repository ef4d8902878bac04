// One ZIP member as its local header, data and data descriptor give it, and
// the reading of those: what the archive check compares the central
// directory with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "carving/check/CheckedBytes.h"

struct ZipLocalMember {
    std::int64_t at = 0;       // the local header's offset
    std::int64_t end = 0;      // past its data (and descriptor)
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t packed = 0;  // compressed size
    std::uint64_t size = 0;    // uncompressed size
    std::string name;
    bool checkable = true;     // its data was checked (stored or deflated, not encrypted)
};

struct ZipMemberRead {
    enum class Outcome : std::uint8_t { kChecks, kBroken, kReadFault, kNoEnd };
    Outcome outcome = Outcome::kChecks;
    std::int64_t at = -1;  // kBroken: where it stops checking
    ZipLocalMember member;
};

// Reads and checks the member whose local header is at `at`: its CRC over
// its data, its sizes against the header or descriptor. kNoEnd: its data's
// end cannot be found (a method other than stored or deflated, or
// encrypted, with its sizes only in a descriptor).
ZipMemberRead ReadZipMember(CheckedBytes& bytes, std::int64_t at);

// The ZIP64 sizes in an extra field: the uncompressed and compressed sizes
// (and the local header offset) that stand at all ones in the fixed
// fields, in that order. False when the field is missing or short.
struct Zip64Wanted {
    std::uint64_t* size = nullptr;
    std::uint64_t* packed = nullptr;
    std::uint64_t* offset = nullptr;
};
bool ReadZip64Extra(platform::Bytes extra, Zip64Wanted wanted);
