// Stitching the log records of $LogFile across its pages: every record is
// handed out once, whole or (when longer than the carry buffer) with its first
// bytes, including the record that wraps from the last page to the first
// record page. Records spanning three or more pages are never handed out.
#pragma once

#include "fs/ntfs/NtfsLayout.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// bytes: the record from its header on, at most kLogCarryBytes of it when it
// was stitched, never more than totalSize; totalSize: 48 + client data length.
using NtfsLogRecordVisit = std::function<void(ntfs::Bytes bytes, std::uint64_t totalSize)>;

// Longest stitched record kept: later bytes of longer records are not needed
// (record images lie in the first 1112 bytes, log entries are shorter).
inline constexpr std::size_t kLogCarryBytes = 4096;

// log: the whole $LogFile, pages already fixed up. Walks record pages 4 to the
// last one, starting with the record the last page leaves unfinished.
void WalkNTFSLogRecords(ntfs::Bytes log, const NtfsLogRecordVisit& visit);
