// What the check of deleted files' clusters costs in an NTFS quick search: a
// 2 GiB volume (4 KiB clusters) made by mkntfs and filled through an ntfs-3g
// mount with 1,500 files in 15 folders, 500 of them deleted and then 10 files
// of 1 MiB written over their clusters. BM_NtfsQuickSearch is the whole quick
// search (the check included), BM_HeldClusterCheck the check alone over the
// files it found, the first clusters of deleted files whose claims nothing
// orders read as the search reads them; the second should stay within 5 % of
// the first. Reads come
// from the page cache after the first round. Skipped without the tools.
#include "bench/GoOnProgress.h"
#include "engine/CFileNode.h"
#include "engine/builder/NullTreeBuilder.h"
#include "carving/RegisterCarving.h"
#include "engine/search/ClusterStartReader.h"
#include "engine/search/HeldClusterCheck.h"
#include "fs/ntfs/NtfsQuickSearch.h"
#include "fs/ntfs/NtfsVolumeBitmap.h"
#include "storage/IStorageDevice.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/Tool.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 15;
// File i goes to folder i % 15 and every third file is deleted later, so the 500 deletions (0, 3,
// ... 1497) all fall in dir0, dir3, dir6, dir9 and dir12 and empty them; the other ten folders
// lose nothing.
constexpr int kFiles = 1500;

// The image file, read with pread.
class ImageFileDevice : public IStorageDevice {
public:
    // sectors_ stays 0 when the open fails, and the division drops a tail shorter than a sector.
    explicit ImageFileDevice(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0) sectors_ = static_cast<std::int64_t>(fs::file_size(path) / 512);
    }
    ~ImageFileDevice() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // Answers 1 only if one pread delivers the whole range; a short read counts as failure and is
    // not continued.
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (fd_ < 0 || first < 0 || count < 0 || first + count > sectors_) return 0;
        const auto bytes = static_cast<std::size_t>(count * 512);
        return ::pread(fd_, buffer, bytes, static_cast<off_t>(first * 512)) == static_cast<ssize_t>(bytes);
    }
    std::int64_t GetSectorCount() override { return sectors_; }
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return fd_ >= 0; }
    int Close() override { return 1; }
    bool Ok() const { return fd_ >= 0; }

private:
    int fd_;
    std::int64_t sectors_ = 0;
};

// A linear congruential generator, wrapping modulo 2^32, gives the same bytes for the same seed on
// each run. The byte comes from bits 16 to 23 because the low bits of such a generator repeat
// after short periods.
std::vector<char> Content(std::size_t size, unsigned seed) {
    std::vector<char> out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return out;
}

bool Write(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Returns an empty string on success, otherwise the reason to skip. Once the volume is mounted, ok
// carries the first failure: the later steps are passed over, but umount still runs, so a failed
// write does not leave the volume mounted.
std::string Fill(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mkntfs", "ntfs-3g", "umount"}); !missing.empty()) return missing;
    if (!qvtest::MakeSparseFile(image, 2ull << 30)) return "cannot make the image file";
    // -F lets mkntfs work on a plain file instead of a block device, and -f skips zeroing the
    // volume, which keeps the sparse file small.
    if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-f", "-c", "4096", image.string()}).Ok()) return "mkntfs failed";
    const fs::path mnt = work / "mnt";
    fs::create_directory(mnt);
    if (!qvtest::RunTool({"ntfs-3g", image.string(), mnt.string()}).Ok()) return "ntfs-3g could not mount the image";
    bool ok = true;
    auto name = [&](int i) { return mnt / ("dir" + std::to_string(i % kFolders)) / ("file" + std::to_string(i)); };
    for (int d = 0; ok && d < kFolders; ++d) ok = fs::create_directory(mnt / ("dir" + std::to_string(d)));
    // Sizes run from 4096 to at most 64,095 bytes: file 8 has 4096 + 63,352 % 60,000 = 7448. The
    // lower bound matters, since content small enough to fit in its MFT record would own no
    // clusters to overwrite.
    for (int i = 0; ok && i < kFiles; ++i) ok = Write(name(i), Content(4096 + (i * 7919) % 60000, i));
    std::error_code ec;
    for (int i = 0; ok && i < kFiles; i += 3) ok = fs::remove(name(i), ec);
    // Written after the deletions, so that the allocator can hand out freed clusters again; the
    // seeds from 9000 up differ from those of files 0 to 1499.
    for (int i = 0; ok && i < 10; ++i) ok = Write(mnt / ("large" + std::to_string(i)), Content(1u << 20, 9000 + i));
    const bool unmounted = qvtest::RunTool({"umount", mnt.string()}).Ok();
    return ok && unmounted ? std::string() : std::string("filling the mounted volume failed");
}

// Keeps the properties of every node the search hands over.
class KeepingBuilder : public NullTreeBuilder {
public:
    AddNodeResult AddRootNode(FileNodePtr) override { return AddNodeResult::Taken(); }
    AddNodeResult AddNode(FileNodePtr node, TreeKind, int* error) override {
        if (error) *error = 0;
        // SharedProperties adds an owner, so the properties outlive the node, which is freed on
        // return; BM_HeldClusterCheck relies on this after its search is done.
        if (node && node->GetProperties()) files.push_back(node->SharedProperties());
        return AddNodeResult::Taken();
    }
    std::vector<FilePropertiesRef> files;
};

using bench_support::GoOn;

const qvtest::MadeImage& TheImage() {
    return qvtest::CachedImage("bench: ntfs 2 GiB, 1500 files, 500 deleted, 10 MiB written after", Fill);
}

void BM_NtfsQuickSearch(benchmark::State& state) {
    const qvtest::MadeImage& made = TheImage();
    if (!made.Ok()) return state.SkipWithError(made.skipReason.c_str());
    ImageFileDevice device(made.path);
    GoOn progress;
    ScanContext context;
    context.carving = MakeCarvingServices();
    std::size_t files = 0;
    for (auto _ : state) {
        KeepingBuilder builder;
        CNTFSQuickSearch search;
        search.SetTreeBuilder(&builder);
        search.SetScanContext(context);
        if (search.Search(&device, &progress) != 0) state.SkipWithError("search failed");
        files = builder.files.size();
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_NtfsQuickSearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_HeldClusterCheck(benchmark::State& state) {
    const qvtest::MadeImage& made = TheImage();
    if (!made.Ok()) return state.SkipWithError(made.skipReason.c_str());
    ImageFileDevice device(made.path);
    GoOn progress;
    KeepingBuilder builder;
    // The search runs once, outside the timed loop, and then only supplies its results: the file
    // properties kept by builder, the volume's place and the runs of the $MFT.
    CNTFSQuickSearch search;
    search.SetTreeBuilder(&builder);
    if (search.Search(&device, &progress) != 0) return state.SkipWithError("search failed");
    const CarvingServices carving = MakeCarvingServices();
    std::size_t marked = 0;
    for (auto _ : state) {
        // check is handed bare pointers, which builder.files keeps valid. The product is the
        // cluster size in bytes, 8 * 512 = 4096 here, widened to 64 bits before multiplying.
        HeldClusterCheck check(std::int64_t{search.GetVolumePlace().sectorsPerCluster} * 512);
        for (const FilePropertiesRef& p : builder.files) check.Add(p.get());
        const NtfsVolumePlace place = search.GetVolumePlace();
        check.ReadStarts(
            ClusterStartReader(device, place.clusterBase, place.sectorsPerCluster, place.clusterCount, carving));
        // Built inside the loop so that loading $Bitmap counts towards the check's time. Mark then
        // asks it, through the lambda, how many clusters of a range are in use.
        NtfsVolumeBitmap bitmap(device, search.GetMftRuns(), search.GetVolumePlace());
        if (!bitmap.Loaded()) return state.SkipWithError("no $Bitmap");
        marked = check.Mark([&bitmap](std::int64_t first, std::int64_t count) {
                           return bitmap.CountInUse(first, count);
                       }).marked;
    }
    state.counters["marked"] = static_cast<double>(marked);
}
BENCHMARK(BM_HeldClusterCheck)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
