// The end of central directory record of an archive whose record walk
// stopped before it (members written with data descriptors, whose local
// headers give no size): searched forward and taken only when it closes the
// archive that starts at the window's first byte, that is when its central
// directory ends where the record starts (in a ZIP64 archive, where its ZIP64
// end record starts, right before the locator and the end record) and
// begins with a central header.
// The search goes a load of the window at a time, and remembers the run of
// the device it scanned last with the end signatures in it, each under the
// archive start it claims (its central directory's offset and size before
// it), so that the search of a later candidate inside that run tests only
// the records that claim that candidate's start instead of reading the run
// again (candidates that do not close sit one after another in the same
// bytes): each sector is read once per run, whatever the number of
// candidates in it. Scan thread only, like the analysers.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class IStorageDevice;
class SectorWindow;

struct ZipEndRecord {
    std::uint64_t at = 0;               // the record's offset from the archive's start
    std::uint64_t length = 0;           // 22 bytes and its comment
    std::uint64_t directoryOffset = 0;  // where the central directory starts
};

class ZipEndSearch {
public:
    // The most end signatures one run remembers; past them the run ends.
    static constexpr std::size_t kMostSignatures = 65536;

    // The first end record from `from` on that closes the archive at
    // `startSector` of `device` (whose sectors `window` reads from there),
    // searched up to `bound` bytes from the archive's start; the search gives
    // up at a whole sector of zeros (free space after a cut archive) or a
    // failed read.
    std::optional<ZipEndRecord> Find(SectorWindow& window, IStorageDevice* device, std::int64_t startSector,
                                     std::uint64_t from, std::uint64_t bound);
    // A new search: nothing scanned is remembered.
    void Forget();

private:
    // Whether the run remembered holds the byte `at` of the device (or ends
    // there), on a device whose sector at the run's start still holds the
    // bytes it held.
    bool Covers(IStorageDevice* device, std::uint64_t at) const;
    void BeginRun(IStorageDevice* device, std::uint64_t at);
    // An end signature at device byte `at`, with the device byte of the
    // archive start it claims (nothing: it can close none).
    void NoteSignature(std::uint64_t at, std::optional<std::uint64_t> closes);

    // Device bytes [start_, end_) scanned; the signatures found in them
    // (ascending); whether a sector of zeros begins at end_.
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
    std::vector<std::uint64_t> signatures_;
    // The signatures by the archive start they claim, ascending.
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> closing_;
    bool zeros_ = false;
    bool full_ = false;  // no more signatures fit: the run ends where it stands
    std::uint32_t sectorSize_ = 0;
    std::vector<std::uint8_t> firstSector_;  // the run's first sector, empty: no run
};
