/*
 * Builds disk images for carving tests by running system tools and copying their results into
 * sparse files. MakeJpegCopiesDisk calls MakeDisk once and keeps the outcome; MakeDisk makes a
 * photo, formats each volume in its own file, then places the volumes into the partitioned disk.
 * Failures travel as text, where an empty string means success, and end up as the skip reason.
 * MakeHeaderImage is independent and needs no tools.
 */
#include "tests/support/CarvedRecordImages.h"

#include <fstream>
#include <iterator>

#include "tests/support/ImageMaker.h"
#include "tests/support/Tool.h"

namespace qvtest {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSector = 512;
// The partitions lie back to back: 2048 + 32768 = 34816 and 34816 + 32768 = 67584. Swap ends at
// 67584 + 16384 = 83968, below the free copy at 100000, and the disk has 131072 sectors.
constexpr std::uint64_t kFatStart = 2048, kExtStart = 34816, kSwapStart = 67584;
constexpr std::uint64_t kPartitionSectors = 32768, kSwapSectors = 16384;
constexpr std::uint64_t kFreeCopySector = 100000;  // behind the last partition
constexpr std::uint64_t kDiskBytes = 64ull << 20;

bool WriteAt(const fs::path& file, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    // Opening for both input and output keeps the existing content; output alone would truncate
    // the image. The file must already exist.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string Run(const std::vector<std::string>& args, const ToolInput& input = {}) {
    const ToolRun run = RunTool(args, input);
    return run.Ok() ? std::string() : args.front() + " failed: " + run.Describe();
}

// Answers why the disk could not be made, or nothing.
std::string MakeDisk(const fs::path& dir, JpegCopiesDisk& out) {
    if (std::string missing = MissingTools({"convert", "sfdisk", "mkfs.fat", "mcopy", "mkfs.ext4", "mkswap"});
        !missing.empty())
        return missing;
    const fs::path photoDir = dir / "photo";
    fs::create_directories(photoDir);
    const fs::path photo = photoDir / "photo.jpg";
    if (auto why = Run({"convert", "-size", "320x200", "gradient:red-blue", "-quality", "90", photo.string()});
        !why.empty())
        return why;
    std::ifstream in(photo, std::ios::binary);
    out.jpeg.assign(std::istreambuf_iterator<char>(in), {});
    if (out.jpeg.empty()) return "convert wrote no photo";

    const fs::path disk = dir / "disk.img", fat = dir / "fat.img", ext = dir / "ext.img", swap = dir / "swap.img";
    if (!MakeSparseFile(disk, kDiskBytes) || !MakeSparseFile(fat, kPartitionSectors * kSector) ||
        !MakeSparseFile(ext, kPartitionSectors * kSector) || !MakeSparseFile(swap, kSwapSectors * kSector))
        return "cannot make the image files";
    const std::string table = "label: dos\nstart=" + std::to_string(kFatStart) + ", size=" +
                              std::to_string(kPartitionSectors) + ", type=6\nstart=" + std::to_string(kExtStart) +
                              ", size=" + std::to_string(kPartitionSectors) + ", type=83\nstart=" +
                              std::to_string(kSwapStart) + ", size=" + std::to_string(kSwapSectors) + ", type=82\n";
    // The list is built in full before the loop starts, so all five commands run, in this order,
    // even if an early one fails; the first failure is the one reported. mcopy needs the file
    // system mkfs.fat has just made.
    for (const auto& why : {Run({"sfdisk", "--no-reread", "--no-tell-kernel", disk.string()}, {table, {}}),
                            Run({"mkfs.fat", fat.string()}),
                            Run({"mcopy", "-i", fat.string(), photo.string(), "::PHOTO.JPG"}),
                            Run({"mkfs.ext4", "-q", "-F", "-d", photoDir.string(), ext.string()}),
                            Run({"mkswap", swap.string()})})
        if (!why.empty()) return why;
    // The photo must go into the swap image before that image is placed on the disk; the || chain
    // keeps this order and stops at the first failure.
    if (!WriteAt(swap, 1u << 20, out.jpeg) || !PlaceVolume(fat, disk, kFatStart * kSector) ||
        !PlaceVolume(ext, disk, kExtStart * kSector) || !PlaceVolume(swap, disk, kSwapStart * kSector) ||
        !WriteAt(disk, kFreeCopySector * kSector, out.jpeg))
        return "cannot place the volumes";
    out.copies = 4;
    out.image = disk;
    return {};
}

}  // namespace

const JpegCopiesDisk& MakeJpegCopiesDisk() {
    // A static local is initialised once even with several threads, so a failure is remembered too
    // and not tried again in this process.
    static const JpegCopiesDisk made = [] {
        JpegCopiesDisk disk;
        const fs::path dir = ProcessFolder() / "jpeg-copies";
        fs::create_directories(dir);
        disk.skipReason = MakeDisk(dir, disk);
        if (!disk.skipReason.empty()) disk.image.clear();
        return disk;
    }();
    return made;
}

bool MakeHeaderImage(const fs::path& image, const std::vector<std::uint8_t>& header, std::uint64_t bytes,
                     std::uint64_t first, bool everySector) {
    if (!MakeSparseFile(image, bytes)) return false;
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    // Only sectors that fit whole are written: 1300 bytes hold sectors 0 and 1, since sector 2
    // would end at 1536. If `first` lies past the end, nothing is written and the result can still
    // be true.
    for (std::uint64_t sector = first; (sector + 1) * kSector <= bytes; ++sector) {
        out.seekp(static_cast<std::streamoff>(sector * kSector));
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        if (!everySector) break;
    }
    return static_cast<bool>(out);
}

}  // namespace qvtest
