// The last file an analyser family sized, so that a later candidate of that
// family which starts inside it (a member header or a page that happens to
// begin a sector) is taken for a piece of it and not walked again: records
// that chain into one another would otherwise each cost a walk over every
// later one. The file is known by its first sector's bytes, read back through
// the device a candidate comes with, so one memory serves the raw search's
// read-ahead window and the scan's own device alike, and never holds for
// another device's bytes. Scan thread only, like the analysers.
#pragma once

#include <cstdint>
#include <vector>

class IStorageDevice;

class LastCarvedFile {
public:
    // Whether `startSector` lies after the start of the file remembered and
    // before its end, on a device whose sector at that start still holds the
    // file's first sector.
    bool Holds(IStorageDevice* device, std::int64_t startSector) const;
    // The file at `startSector` of `bytes` length; a file of no bytes, or one
    // whose first sector cannot be read, leaves nothing remembered.
    void Remember(IStorageDevice* device, std::int64_t startSector, std::uint64_t bytes);

private:
    std::int64_t start_ = -1;
    std::uint64_t sectors_ = 0;
    std::vector<std::uint8_t> firstSector_;
};
