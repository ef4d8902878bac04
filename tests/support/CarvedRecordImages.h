// Images for the tests of carved records, made at test time (no large files
// in the repository): a disk that holds one JPEG in each of its partitions
// (FAT, ext4, swap) and in its unpartitioned space, and plain images with a
// file header at one sector or at every sector.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

struct JpegCopiesDisk {
    std::filesystem::path image;      // empty when it could not be made
    std::vector<std::uint8_t> jpeg;   // the photo every copy holds
    int copies = 0;                   // how many copies the disk holds
    std::string skipReason;           // why not: a tool missing or failing
    bool Ok() const { return !image.empty(); }
};

// A 64 MiB MBR disk: a FAT partition holding the photo as a file, an ext4
// partition holding it as a file (mkfs.ext4 -d), a swap partition with it
// 1 MiB in, and a copy in the unpartitioned space behind them. Made once per
// test process.
const JpegCopiesDisk& MakeJpegCopiesDisk();

// An image of `bytes` zeros with `header` at the start of sector `first`
// (512-byte sectors) and, with `everySector`, of every sector from there on.
bool MakeHeaderImage(const std::filesystem::path& image, const std::vector<std::uint8_t>& header, std::uint64_t bytes,
                     std::uint64_t first, bool everySector);

}  // namespace qvtest
