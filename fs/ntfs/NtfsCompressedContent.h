// Writing an NTFS-compressed file: its runs cut into compression units of 16
// clusters, each unit written as LZNT1 chunks expanded, as zeros, or as it is
// stored. Clusters of at most 4096 bytes (8 sectors) only.
#pragma once

#include <cstdint>

class IContentTarget;
class IDataRunList;

namespace ntfs {

inline constexpr std::uint32_t kMaxCompressedClusterBytes = 4096;
inline constexpr std::int32_t kMaxCompressedSectorsPerCluster = 8;

// Writes fileSize bytes of the file whose runs these are. A RecoverResult;
// a damaged unit keeps the bytes before the damage and zeros after it, and
// the units after it stay in place.
int WriteCompressedFile(IContentTarget& target, const IDataRunList& runs, std::int64_t fileSize);

}  // namespace ntfs
