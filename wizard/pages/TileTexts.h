// The texts of a location tile, made the same way when the tiles are filled
// and when a language switch asks for them again. A mount path stands where a
// drive letter would; a volume that is not mounted shows "*".
#pragma once

#include <string>

struct PartitionEntry;
struct WaitingDisk;

namespace UiCtrl {

enum class TileOrigin { kMounted, kNotMounted, kLost };

TileOrigin OriginOf(const PartitionEntry& entry, bool lostPartition);
// The row's label, or the text of "LocalDisk" for an unlabelled one.
std::string TileLabel(const PartitionEntry& entry);
// "<label> (<mount path>:<file system>)"; for a volume that is not mounted
// "<label> (*:)" and the disk it lies on ("TileOnDisk") when its number is
// known; for a lost partition its LostTileTitle.
std::string TileTitle(const PartitionEntry& entry, TileOrigin origin);
// A lost row in the language in use: "<LostDesc>-<n>" with the number of its
// label, or "WholeDiskDesc" for a disk without any partition, and the disk
// it lies on ("TileOnDisk") when its number is known; then a blank.
std::string LostTileTitle(const PartitionEntry& entry);
// Which disk the row lies on and where: "TileDisk" with the disk's number and
// description, then "TileWhere" with the first sector and the size. Tiles
// of unmounted partitions all read alike; this tells them apart.
std::string TileToolTip(const PartitionEntry& entry);
// A disk the enumeration waits for: "TileDisk" with its number and what the
// system calls it.
std::string WaitingDiskTitle(const WaitingDisk& disk);
// Free space of the mounted volume, else the row's size. 0, or -1 when
// neither can be told.
int TileFreeSpace(const PartitionEntry& entry, TileOrigin origin, std::string* text, float* usedPercent);

}  // namespace UiCtrl
