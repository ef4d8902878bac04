// The bounded byte helpers every analyser family uses: a text at an offset,
// a pattern search in the first bytes of a loaded view, the test of a
// sector's last bytes, and
// the bytes a device holds from a carved file's first sector to its end.
// Each answers "no" (or nothing) for bytes the view does not hold instead of
// reading past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"

class IStorageDevice;

// Whether the view holds `text` at `offset` (a signature, a name, a tag);
// without `exact`, ASCII letters compare regardless of case. False for an
// empty text. Inline: the signature search asks it of nearly every sector,
// several times.
inline bool HasText(SectorView bytes, std::uint64_t offset, std::string_view text, bool exact = true) {
    if (text.empty() || offset > bytes.size() || text.size() > bytes.size() - offset) return false;
    const auto lower = [](std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t have = bytes[static_cast<std::size_t>(offset) + i];
        const auto want = static_cast<std::uint8_t>(text[i]);
        if (exact ? have != want : lower(have) != lower(want)) return false;
    }
    return true;
}
// Where `pattern` first starts wholly within the first `length` bytes of
// `bytes` (fewer when the view is shorter); nothing for an empty pattern.
std::optional<std::size_t> FindBytes(SectorView bytes, std::size_t length, SectorView pattern);
std::optional<std::size_t> FindBytes(SectorView bytes, std::size_t length, std::string_view pattern);
// Whether the last `count` bytes of the sector that `sector` starts with are
// all zero; nothing when the view is shorter than a sector or the count
// larger than one.
std::optional<bool> SectorEndsInZeros(SectorView sector, std::uint64_t sectorSize, std::uint64_t count);
// Bytes from the start of `startSector` to the device's end (0 for a start
// outside it; the largest 64-bit number when the product does not fit);
// nothing for no device or one that tells no size.
std::optional<std::uint64_t> BytesToDeviceEnd(IStorageDevice* device, std::int64_t startSector);
// The bytes of one sector of `device`; empty for no device, a sector outside
// it or a failed read.
std::vector<std::uint8_t> ReadDeviceSector(IStorageDevice* device, std::int64_t sector);
