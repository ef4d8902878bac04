// File-system type codes carried by partitions, volumes and scan results.
#pragma once

#include <cstdint>
#include <optional>

// The numbers are stored (saved scans, partition rows, language and resource
// tables, qvscan output): they never change. Other numberings of the same file
// systems (TreeKind, SearchKind) come from FileSystemTable.
enum class FileSystemTypeCode : std::int32_t {
    kFat12 = 0,
    kFat16 = 1,
    kFat32 = 2,
    kNtfs = 3,
    kExt2 = 4,
    kExt3 = 5,
    kRaw = 6,
    kExFat = 7,
    kUnallocated = 8,  // an unallocated gap: what it holds is not known
    kUnknown = 9,
};
using FsType = FileSystemTypeCode;

// The number a code is stored and shown as.
constexpr std::int32_t ToStoredCode(FileSystemTypeCode code) { return static_cast<std::int32_t>(code); }

// The code a stored number names; no value for a number outside the codes
// (a damaged file or one from a later version).
constexpr std::optional<FileSystemTypeCode> TypeCodeFromStored(std::int32_t stored) {
    if (stored < ToStoredCode(FsType::kFat12) || stored > ToStoredCode(FsType::kUnknown)) return std::nullopt;
    return static_cast<FileSystemTypeCode>(stored);
}

// FAT12, FAT16 or FAT32.
constexpr bool IsFatTypeCode(FileSystemTypeCode code) {
    return code == FsType::kFat12 || code == FsType::kFat16 || code == FsType::kFat32;
}
