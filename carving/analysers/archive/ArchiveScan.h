// Small pieces the archive analysers share: the bytes a device holds from a carved file's start
// on, a test of a sector's last bytes and a plain text search in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "carving/analysers/IRawFileAnalyser.h"

class IStorageDevice;

// Bytes from the start of sector `startSector` to the device's end; 0 for no
// device or a start outside it.
std::uint64_t DeviceBytesFrom(IStorageDevice* device, std::int64_t startSector);
// Whether the last `count` bytes of the sector that `sector` starts with are
// all zero; nothing when the view is shorter than a sector.
std::optional<bool> SectorEndsInZeros(SectorView sector, std::uint32_t sectorSize, std::size_t count);
// Whether `text` occurs in `bytes` (a plain byte search).
bool ContainsText(SectorView bytes, std::string_view text);
// The first place `pattern` starts in `bytes`, if any.
std::optional<std::size_t> FindPattern(SectorView bytes, SectorView pattern);
