// What one recovery writes in all is bounded by the disk it reads: a disk
// of N bytes holds no more than N bytes of files, so when the files of a
// recovery claim more (lengths that lie, many deleted files claiming the
// same free clusters), they cannot all be what their records say. The files
// the scan found nothing wrong with (present files, and deleted ones not
// marked damaged) are written in full whatever they take; the damaged ones
// share what is left of the disk's bytes in the order given, each cut where
// its share ends, none of them refused for what the others claim.
#pragma once

#include "engine/writer/TargetRoom.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CFileNode;
class CFileSystemNode;
class IStorageDevice;

namespace writer {

class IFileClusterLocator;

// For each of `files`, in order, the bytes of it the recovery writes at
// most: its size, or less for a damaged file past the disk's `sourceBytes`
// (0: none of it), all of them read from one disk of `sectorBytes` sectors.
// A damaged file takes no more of the disk than its runs cover (the
// locator gives their cluster size): the rest of its size is missing anyway.
std::vector<std::int64_t> BytesWithinSource(const std::vector<FileToWrite>& files, std::int64_t sourceBytes,
                                            std::int64_t sectorBytes, IFileClusterLocator& locator);

// Sets each of `files`' bytes written at most (BytesWithinSource) by what
// `disk` holds; a disk that tells no size bounds nothing.
void BoundBySource(std::vector<FileToWrite>& files, IStorageDevice* disk, IFileClusterLocator& locator);

// Every checked file below `roots`, in the order the recovery writes them,
// with the device it is read through and the bytes of it written at most.
std::vector<FileToWrite> CheckedFilesToWrite(const std::vector<CFileSystemNode*>& roots, IStorageDevice* disk,
                                             IFileClusterLocator& locator);

// The bytes written at most of each file of `files` that a bound cuts.
using ByteLimits = std::unordered_map<const CFileNode*, std::int64_t>;
ByteLimits CutFiles(const std::vector<FileToWrite>& files);

}  // namespace writer
