// The display label of a scan target: "<label> (<place>:<file system>)",
// where the place is the mount path, or "*" for a volume that is not mounted.
#pragma once

#include <cstdint>
#include <string>

#include "storage/volumes/FileSystemTypes.h"

struct PartitionEntry;

// The descriptor's name of the type code ("FAT12", "NTFS", ...), except the
// unrecognised file system's, shown as "UNKONWN" (as the results have always
// shown it), and an unallocated gap's, the language's word for unknown
// ("UNKNOWN" in English); "" for a code no descriptor answers.
std::string ScanFileSystemName(FileSystemTypeCode type);

// At most 259 bytes, cut at a character boundary.
std::string MakeScanLabel(const PartitionEntry& entry);

// A label made by MakeScanLabel in any of the languages, as the language now
// in use words it: a lost partition's name ("<lost partition>-<n>"), a whole
// disk's without partitions and the unknown file system take the current
// language's words; everything else stays as it is.
std::string ShownScanLabel(const std::string& label);
