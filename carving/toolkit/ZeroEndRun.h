// The sectors the last walk for a sector ending in zeros passed over, so that
// a later walk that starts among them goes to the same end without reading
// them again. Streams that end only where a sector ends in zeros (gzip
// members) lie back to back on a disk full of compressed files, and each one
// found at a sector start would walk once more over every later one to the
// same sector; remembered, each sector is tested once. The run is known by
// its first sector's bytes, read back through the device a walk comes with,
// as LastCarvedFile knows its file, so it never holds for another device's
// bytes. Scan thread only, like the analysers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class IStorageDevice;
class SectorWindow;

class ZeroEndRun {
public:
    // Where a walk from `sector` reaches without reading: `next` is the first
    // sector not known to go on (a later walk tests it), unless `endsInZeros`,
    // when `next` is the sector found ending in zeros.
    struct Reach {
        std::int64_t next = 0;
        bool endsInZeros = false;
    };

    // The run's reach from `sector` when the sector lies in it on this
    // device; nothing otherwise.
    std::optional<Reach> From(IStorageDevice* device, std::int64_t sector) const;
    // The sectors [first, next) do not end in zeros; `next` does when
    // `endsInZeros`, and is untested otherwise (a limit or a failed read
    // stopped the walk there). An empty run, or one whose first sector
    // cannot be read, leaves nothing remembered.
    void Remember(IStorageDevice* device, std::int64_t first, Reach reach);

    // The walk over `window`, a file starting at sector `fileStart` of
    // `device`: tests its sectors from `firstTested` (counted from the file's
    // start) for `zeros` zero bytes at their end and answers the file's
    // length in sectors, up to the end of the first sector that ends in
    // zeros, or up to the first sector that could not be read, or up to the
    // first at or past `limitSectors`. Uses the run remembered and remembers
    // the one it passed.
    std::int64_t Walk(SectorWindow& window, IStorageDevice* device, std::int64_t fileStart,
                      std::int64_t firstTested, std::int64_t limitSectors, std::uint64_t zeros);

private:
    std::int64_t first_ = -1;
    std::uint64_t zeros_ = 0;  // the zero bytes the run's walk tested for
    Reach reach_;
    std::vector<std::uint8_t> firstSector_;
};
