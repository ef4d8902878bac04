// Disk and volume images made with the Debian tools: a sparse file of a
// size, formatted by mkfs.fat, mkfs.exfat, mkntfs..., optionally partitioned
// by sfdisk or sgdisk first. An image is made once and shared by every test
// that asks for the same recipe: once per ctest run in the folder ctest names
// in QV_TEST_IMAGE_CACHE (ctest starts each test as a process of its own),
// else once per test program in a folder of the process removed at exit. A
// test that changes an image works on a CopyImage of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// A volume: a sparse file of `bytes`, formatted by `format` (the tool and
// its options; the file's path is appended), then filled by `fill` when set.
struct VolumeRecipe {
    std::uint64_t bytes = 0;
    std::vector<std::string> format;
    // Writes files into the formatted image (mcopy, ntfscp...), using `work`
    // for its own inputs; answers why it failed, or nothing.
    std::function<std::string(const std::filesystem::path& image, const std::filesystem::path& work)> fill;
    std::string fillName;  // tells fills apart in the cache; required with `fill`
};

struct ToolPartition {
    std::uint64_t start = 0;  // in 512-byte sectors
    std::uint64_t size = 0;
    std::string type;         // "83", "5" for MBR; the type GUID for GPT
};

struct ToolTable {
    std::string label;  // "dos", "gpt", ...; empty when sfdisk found no table
    std::vector<ToolPartition> partitions;
};

// A disk: a sparse file of `bytes` partitioned by an sfdisk input script or,
// with `gpt`, by sgdisk arguments separated by blanks; then each volume
// copied to the start of a data partition (extended containers left out),
// in the order sfdisk lists them.
struct DiskRecipe {
    std::uint64_t bytes = 0;
    bool gpt = false;
    std::string script;
    std::vector<VolumeRecipe> volumes;
};

struct MadeImage {
    std::filesystem::path path;                // empty when it could not be made
    std::vector<ToolPartition> partitions;     // data partitions of a disk, as sfdisk lists them
    std::string skipReason;                    // why not: a tool missing or failing
    // When the tools ran: the times they wrote into the image lie between.
    std::chrono::system_clock::time_point madeFrom, madeUntil;
    bool Ok() const { return !path.empty(); }
};

// The image of the recipe, made on first use. The file is shared: read it,
// never change it (take a CopyImage for that).
const MadeImage& Volume(const VolumeRecipe& recipe);
const MadeImage& Disk(const DiskRecipe& recipe);

// Any image made by `make` into the file it is given (`work` is a scratch
// folder), cached under `key`; `make` answers why it failed, or nothing.
using ImageMake = std::function<std::string(const std::filesystem::path& image, const std::filesystem::path& work)>;
const MadeImage& CachedImage(const std::string& key, const ImageMake& make);

// A private copy for a test that changes the image: a reflink clone where
// the file system shares blocks, else a copy that keeps the holes.
bool CopyImage(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes `file` a sparse file of `bytes` (replacing what was there).
bool MakeSparseFile(const std::filesystem::path& file, std::uint64_t bytes);

// Writes `volume` into `disk` from byte `offset` on, skipping its holes.
bool PlaceVolume(const std::filesystem::path& volume, const std::filesystem::path& disk, std::uint64_t offset);

// What `sfdisk -J` says about an image; nothing when sfdisk is missing.
std::optional<ToolTable> SfdiskTable(const std::filesystem::path& image);

// A folder of this test process, removed when it exits.
const std::filesystem::path& ProcessFolder();

}  // namespace qvtest
