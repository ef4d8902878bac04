// The clusters an NTFS volume's $Bitmap gives to files, read in pieces as
// they are asked for: deleted files are checked against it, and a volume of
// many clusters is not read whole for a few deleted files.
#pragma once

#include "fs/ntfs/NtfsLastUsedCluster.h"
#include "fs/ntfs/NtfsRunList.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class CNTFSMftRuns;
class IStorageDevice;

class NtfsVolumeBitmap {
public:
    // Bytes of the bitmap read at a time (the bits of 512 Ki clusters).
    static constexpr std::int64_t kChunkBytes = 64 * 1024;

    // Finds record 6's runs; Loaded() tells whether it did and they all lie
    // inside the volume. The bitmap is
    // read `chunkBytes` at a time (a positive multiple of 8).
    NtfsVolumeBitmap(IStorageDevice& device, const CNTFSMftRuns& mft, const NtfsVolumePlace& place,
                     std::int64_t chunkBytes = kChunkBytes);

    bool Loaded() const { return loaded_; }
    // Clusters from `first` on, `count` of them, that the bitmap marks in
    // use (clusters past the volume's count are no file's to give: in use).
    // Nothing when a piece of the bitmap they need does not read, or its run
    // lies outside the volume: the bitmap cannot tell of them.
    std::optional<std::int64_t> CountInUse(std::int64_t first, std::int64_t count);

private:
    bool RunsInsideVolume() const;
    // The chunk's bytes (empty when it did not read).
    const std::vector<std::uint8_t>& Chunk(std::int64_t index);

    IStorageDevice& device_;
    NtfsVolumePlace place_;
    std::int64_t chunkBytes_;
    CNTFSRunList runs_;
    bool loaded_ = false;
    std::unordered_map<std::int64_t, std::vector<std::uint8_t>> chunks_;
};
