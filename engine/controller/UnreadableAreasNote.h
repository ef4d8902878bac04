// The note a scan, quick or deep, gives when its reads met sectors that did
// not read: how many, in how many areas, and how many beside them were
// stepped over.
#pragma once

#include "storage/IStorageDevice.h"

#include <string>

// What a disk's record of its damage holds (`ReadDamage`, each sector once),
// and that the disk stopped answering when it did; empty when it holds
// nothing.
std::string UnreadableAreasNote(const ReadDamage& met);

// What a device found at the path of a disk that stopped answering was:
// another disk, or one that cannot be told from another; both not read.
// Empty when none was found there, and for one that cannot be told when
// nothing of the disk had read (nothing to compare it with).
std::string DiskAtPathText(const ReadDamage& met);

// The note of a deep scan that a disk no longer answering ended after
// `scanned` of the target's `total` sectors.
std::string SilentDiskScanNote(std::int64_t scanned, std::int64_t total);

// The note of a deep scan stopped during a failing read: the sectors
// [first, end) it was reading were not read.
std::string StopCutReadNote(std::int64_t first, std::int64_t end);

// The note of a quick search that could not read `records` of the volume's
// file records; empty for none.
std::string UnreadRecordsNote(std::int64_t records);

// The note of a search whose volume's allocation map could not tell about
// the clusters of `files` deleted files; empty for none. A deep scan, which
// may rebuild several volumes, names the volume by its first sector
// (`volumeStart` >= 0).
std::string UncheckedFilesNote(std::int64_t files, std::int64_t volumeStart = -1);

// The note of a quick search whose folders did not read (`count`, the root
// folder among them when `root`); empty for none.
std::string UnreadFoldersNote(std::int64_t count, bool root);
