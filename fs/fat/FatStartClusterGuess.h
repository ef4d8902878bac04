// The estimate of a deleted FAT32 entry's start cluster whose high 16 bits
// were cleared: from the deleted entry of the same folder made just before
// it (its data ends where this file's may begin), else from the live
// neighbours nearest in creation time and the highest start cluster in use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct StartClusterSibling {
    bool deleted = false;      // state exactly "deleted"
    bool folder = false;
    std::optional<std::int64_t> time;  // seconds; none when the entry's time is unusable
    std::uint32_t startCluster = 0;
    // A file's size; a folder's extent: the bytes from its start cluster to
    // the end of the highest cluster of its chain (a folder that grew after
    // later files were written reaches past them).
    std::int64_t size = 0;
};

// The start cluster for an entry of `size` bytes whose start cluster reads
// `cluster` and whose creation time is `time`; `cluster` itself when its high
// half is set. Siblings without a time and of 4,194,304,010 bytes or more are
// passed over; the entry is among its own siblings.
std::int64_t ReconstructStartCluster(std::span<const StartClusterSibling> siblings, std::int64_t size,
                                     std::int64_t cluster, std::int64_t time, std::int64_t clusterBytes);

// Seconds of a FAT creation time (FILETIME) taken to its DOS date and time, as
// local calendar values (ordering is what matters); none for a time the DOS
// format cannot hold.
std::optional<std::int64_t> DosSeconds(std::uint64_t fileTime);
