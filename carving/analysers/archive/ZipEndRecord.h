// The end of central directory record of an archive whose record walk
// stopped before it (members written with data descriptors, whose local
// headers give no size): searched forward and taken only when it closes the
// archive that starts at the window's first byte, that is when its central
// directory ends where the record starts and begins with a central header.
#pragma once

#include <cstdint>
#include <optional>

class SectorWindow;

struct ZipEndRecord {
    std::uint64_t at = 0;               // the record's offset from the archive's start
    std::uint64_t length = 0;           // 22 bytes and its comment
    std::uint64_t directoryOffset = 0;  // where the central directory starts
};

// The first end record from `from` on that closes the archive, searched up to
// `bound` bytes from the archive's start; the search gives up at a whole
// sector of zeros (free space after a cut archive) or a failed read.
std::optional<ZipEndRecord> FindZipEndRecord(SectorWindow& window, std::uint64_t from, std::uint64_t bound);
