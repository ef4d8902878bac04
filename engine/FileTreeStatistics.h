// Counters of one found-file subtree (files, sizes, compressed and 0x4000
// files, each also counted among the checked ones), and the accumulator of
// one walk over a subtree.
#pragma once

#include <cstdint>

struct FileTreeStatistics {
    std::int32_t fileCount = 0;
    std::int32_t checkedFileCount = 0;
    std::int64_t totalSize = 0;
    std::int64_t checkedSize = 0;
    std::int32_t compressedCount = 0;
    std::int32_t checkedCompressedCount = 0;
    std::int32_t count4000 = 0;
    std::int32_t checkedCount4000 = 0;

    friend bool operator==(const FileTreeStatistics&, const FileTreeStatistics&) = default;
};
static_assert(sizeof(FileTreeStatistics) == 40);

struct StatisticsWalk {
    FileTreeStatistics stats;
    int apply = 0;              // when set, every walked node gets `state`
    std::uint8_t state = 0;
};

inline void CopyFileTreeStatistics(FileTreeStatistics& to, const FileTreeStatistics& from) { to = from; }
