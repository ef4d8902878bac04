// File-system type codes carried by partitions, volumes and scan results.
#pragma once

#include <cstdint>

enum FileSystemTypeCode : std::int32_t {
    kFsFat12 = 0,
    kFsFat16 = 1,
    kFsFat32 = 2,
    kFsNtfs = 3,
    kFsExt2 = 4,
    kFsExt3 = 5,
    kFsRaw = 6,
    kFsExFat = 7,
    kFsUnallocated = 8,  // an unallocated gap: what it holds is not known
    kFsUnknown = 9,
};
