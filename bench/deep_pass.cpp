// Deep-pass throughput over a 2 GiB image of real files in the page cache
// (the files below /usr, concatenated; made once in the temporary folder and
// kept for later runs), read as a disk through the program's disk device:
// - the read-ahead device alone, every block loaded and no search attached,
//   beside a plain sequential read of the same file in blocks of the same size;
// - the whole deep pass through the deep controller with every deep search the
//   program registers (the file systems' and the signature search with every
//   analyser); with each of those searches alone; and with one search that
//   only tests the first byte of every sector, the floor of the per-sector
//   cost;
// - the same searches over the first 256 MiB of the image in memory, handed
//   block after block with no read-ahead device: what they cost without the
//   reading (the memory they read was not just written by another thread);
// - the NTFS evidence steps alone (boot sector and restart-page tests, the
//   record step, the $AttrDef and $UpCase image tests, the log-page scan) over
//   the first 64 MiB of the image in memory, and over sectors that all hit the
//   image tests, the worst case of those tests.
// Figures are bytes/second (and sectors/second for the NTFS steps).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "carving/RegisterCarving.h"
#include "carving/RegisterFileSystems.h"
#include "engine/ScanSettings.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/scan/IDirectoryTree.h"
#include "engine/scan/IProgress.h"
#include "engine/scan/IRecoveryFilter.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/DeepBlock.h"
#include "engine/search/FileSystemSearches.h"
#include "engine/search/IFileSystemSearchController.h"
#include "fs/ntfs/NtfsAttrDefImage.h"
#include "fs/ntfs/NtfsDeepEvidence.h"
#include "fs/ntfs/NtfsUpCaseImage.h"
#include "platform/os/BlockDeviceCatalogue.h"
#include "storage/CDiskDevice.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/CStorageDeviceWithCache.h"
#include "tools/qvscan/DeepScanSinks.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kImageBytes = 2ull << 30;
constexpr std::size_t kBlockBytes = 4u << 20;

// The image: real files of every kind back to back, as a formatted disk full
// of data would hold them.
const std::string& ImagePath() {
    static const std::string path = [] {
        const fs::path p = fs::temp_directory_path() / "qv-bench-deep-2g.img";
        std::error_code ec;
        if (fs::exists(p, ec) && fs::file_size(p, ec) == kImageBytes) return p.string();
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        std::vector<char> buffer(1 << 20);
        std::uintmax_t written = 0;
        while (written < kImageBytes) {
            const std::uintmax_t before = written;
            for (auto it = fs::recursive_directory_iterator("/usr", fs::directory_options::skip_permission_denied, ec);
                 it != fs::recursive_directory_iterator() && written < kImageBytes; it.increment(ec)) {
                if (ec || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
                std::ifstream in(it->path(), std::ios::binary);
                while (in && written < kImageBytes) {
                    in.read(buffer.data(), static_cast<std::streamsize>(
                                               std::min<std::uintmax_t>(buffer.size(), kImageBytes - written)));
                    out.write(buffer.data(), in.gcount());
                    written += static_cast<std::uintmax_t>(in.gcount());
                }
            }
            if (written == before) break;  // nothing readable below /usr
        }
        out.close();
        fs::resize_file(p, kImageBytes, ec);
        return p.string();
    }();
    return path;
}

// Reads the whole image once so that every run finds it in the page cache.
void WarmImage() {
    const int fd = ::open(ImagePath().c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(kBlockBytes);
    while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
}

// The image as disk 0, through the program's own disk device.
std::unique_ptr<CDiskDevice> OpenImageDisk() {
    ::setenv(platform::kDiskImagesVariable, ImagePath().c_str(), 1);
    return std::make_unique<CDiskDevice>(0);
}

void BM_PlainSequentialRead(benchmark::State& state) {
    WarmImage();
    std::vector<char> buffer(kBlockBytes);
    for (auto _ : state) {
        const int fd = ::open(ImagePath().c_str(), O_RDONLY | O_CLOEXEC);
        std::int64_t total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kImageBytes));
}

void BM_CachedDeviceRead(benchmark::State& state) {
    WarmImage();
    auto disk = OpenImageDisk();
    for (auto _ : state) {
        CStorageDeviceWithCache cache(disk.get());
        cache.SetBlockSize(static_cast<std::uint32_t>(CCompleteRecoveryController::BlockSectors(disk->GetSectorSize())));
        cache.StartReadAhead(0);
        for (std::int64_t b = 0; cache.LoadBlock(b); ++b)
            benchmark::DoNotOptimize(cache.WindowBytes(b * cache.GetBlockSize(), 1));
        cache.StopReadAhead();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kImageBytes));
}

// The floor of a search: one test of the first byte of every sector.
class FirstByteSearch : public ICompleteFileSystemSearchController {
public:
    void Attach(const DeepSearchSetup&) override {}
    void BeginSearch(const ScanContext&) override {}
    void AnalyzeBlock(const DeepBlock& block) override {
        const platform::Bytes bytes = block.Bytes();
        const std::uint32_t size = block.SectorSize();
        for (std::int64_t i = 0; i < block.Count(); ++i) hits_ += bytes[static_cast<std::size_t>(i) * size] == 0xFF;
        benchmark::DoNotOptimize(hits_);
    }
    SearchKind GetFileSystemKind() override { return SearchKind::kNone; }

private:
    std::int64_t hits_ = 0;
};

class NoSink : public IDirectoryTree {
public:
    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode*, int) override {}
    void RemoveFileTree(CFileNode*) override {}
    void SetBusy(int) override {}
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode*) override {}
};

using qvscan::EveryFile;
using GoOn = qvscan::ToolProgress;

constexpr int kEverySearch = -2;
constexpr int kFirstByteOnly = -1;

// The registered deep searches of one kind, or all of them for kEverySearch.
CCompleteRecoveryController::DeepSearches RegisteredSearches(bool raw, int kind) {
    CCompleteRecoveryController::DeepSearches searches = CreateDeepSearches(raw);
    if (kind != kEverySearch)
        std::erase_if(searches, [kind](const auto& s) { return static_cast<int>(s->GetFileSystemKind()) != kind; });
    return searches;
}

std::string KindLabel(int kind) {
    switch (static_cast<SearchKind>(kind)) {
        case SearchKind::kNtfs: return "NTFS search only";
        case SearchKind::kFat: return "FAT search only";
        case SearchKind::kSignature: return "signature search only";
        case SearchKind::kExFat: return "exFAT search only";
        default: return "kind " + std::to_string(kind);
    }
}

// The deep pass over the image with the registered searches of `kind` (all
// of them for kEverySearch), or only the first-byte walk for kFirstByteOnly.
void RunDeepPass(benchmark::State& state, int kind) {
    const bool registered = kind != kFirstByteOnly;
    if (registered) RegisterFileSystems();
    WarmImage();
    auto disk = OpenImageDisk();
    // The context the program gives a scan: its settings and the carving.
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    context.carving = MakeCarvingServices();
    const bool raw = context.switches.rawSearch;
    if (kind == kEverySearch) state.SetLabel(std::to_string(RegisteredSearches(raw, kind).size()) + " registered searches");
    else state.SetLabel(registered ? KindLabel(kind) : "first-byte walk only");
    if (registered && RegisteredSearches(raw, kind).empty()) state.SkipWithError("no search of this kind registered");
    for (auto _ : state) {
        auto* controller = new CCompleteRecoveryController([raw, kind, registered] {
            CCompleteRecoveryController::DeepSearches searches;
            if (registered) searches = RegisteredSearches(raw, kind);
            else searches.push_back(std::make_unique<FirstByteSearch>());
            return searches;
        });
        EveryFile filter;
        NoSink sink;
        GoOn progress;
        controller->SetRecoveryFilter(&filter);
        controller->SetScanContext(context);
        if (controller->DoScan(disk.get(), &progress, &sink, "bench", 0) != 0) state.SkipWithError("deep scan failed");
        controller->Release();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kImageBytes));
}

void BM_FirstByteDeepPass(benchmark::State& state) { RunDeepPass(state, kFirstByteOnly); }
void BM_WholeDeepPass(benchmark::State& state) { RunDeepPass(state, kEverySearch); }
// One registered search at a time (the argument is its kind): the cost of
// each search on top of the pass.
void BM_OneSearchDeepPass(benchmark::State& state) { RunDeepPass(state, static_cast<int>(state.range(0))); }

// The registered searches of one kind (every one for kEverySearch) over the
// image's first 256 MiB in memory, in blocks of the deep pass's size.
void BM_SearchesInMemory(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    RegisterFileSystems();
    std::vector<std::uint8_t> sectors(256u << 20);
    std::ifstream in(ImagePath(), std::ios::binary);
    in.read(reinterpret_cast<char*>(sectors.data()), static_cast<std::streamsize>(sectors.size()));
    sectors.resize(static_cast<std::size_t>(in.gcount()) / 512 * 512);
    // The blocks are views of the device's own bytes: the image is held once.
    CMemoryStorageDevice device(std::move(sectors));
    const std::vector<std::uint8_t>& bytes = device.Bytes();
    const auto count = static_cast<std::int64_t>(bytes.size() / 512);
    const std::int64_t block = static_cast<std::int64_t>(kBlockBytes / 512);
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    context.carving = MakeCarvingServices();
    state.SetLabel(kind == kEverySearch ? "every search" : KindLabel(kind));
    for (auto _ : state) {
        DirectoryTreeBuilderPtr builder = CreateDirectoryTreeBuilder();
        CRawFileStore store;
        CCompleteRecoveryController::DeepSearches searches = RegisteredSearches(true, kind);
        for (const auto& search : searches) {
            search->Attach({&device, builder.get(), &store});
            search->BeginSearch(context);
        }
        for (std::int64_t first = 0; first < count; first += block) {
            const std::int64_t n = std::min(block, count - first);
            const DeepBlock view(first, 512,
                                 platform::Bytes(bytes.data() + first * 512, static_cast<std::size_t>(n) * 512), {});
            for (const auto& search : searches) search->AnalyzeBlock(view);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The NTFS evidence steps over `sectors` in blocks of the deep pass's size,
// each sector seen through its window of at most 16 sectors.
void RunNtfsEvidence(benchmark::State& state, const std::vector<std::uint8_t>& sectors) {
    const auto count = static_cast<std::int64_t>(sectors.size() / 512);
    const std::int64_t block = static_cast<std::int64_t>(kBlockBytes / 512);
    for (auto _ : state) {
        NtfsDeepEvidence evidence({count, 512});
        for (std::int64_t first = 0; first < count; first += block) {
            const std::int64_t n = std::min(block, count - first);
            const ntfs::Bytes bytes(sectors.data() + first * 512, static_cast<std::size_t>(n) * 512);
            for (std::int64_t s = first; s < first + n; ++s)
                evidence.AnalyzeSector(s, bytes.subspan((s - first) * 512, std::min<std::int64_t>(16, first + n - s) * 512));
            evidence.AnalyzeBlock(bytes, first, n);
        }
        evidence.Finish();
        benchmark::DoNotOptimize(evidence.candidates.Size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sectors.size()));
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_NtfsEvidencePerSector(benchmark::State& state) {
    std::vector<std::uint8_t> sectors(64u << 20);
    std::ifstream in(ImagePath(), std::ios::binary);
    in.read(reinterpret_cast<char*>(sectors.data()), static_cast<std::streamsize>(sectors.size()));
    sectors.resize(static_cast<std::size_t>(in.gcount()) / 512 * 512);
    RunNtfsEvidence(state, sectors);
}

void BM_NtfsEvidenceAllImageHits(benchmark::State& state) {
    // 16 MiB of $UpCase copies, each sector also a row search for $AttrDef,
    // then 16 MiB of $AttrDef copies.
    std::vector<std::uint8_t> sectors;
    while (sectors.size() < (16u << 20)) {
        const ntfs::Bytes upCase = GetNTFSUpCaseImage();
        sectors.insert(sectors.end(), upCase.begin(), upCase.end());
    }
    while (sectors.size() < (32u << 20)) {
        const ntfs::Bytes attrDef = GetNTFSAttrDefImage();
        sectors.insert(sectors.end(), attrDef.begin(), attrDef.end());
    }
    RunNtfsEvidence(state, sectors);
}

// One run for each kind of search the program registers.
void EachSearchKind(benchmark::internal::Benchmark* b) {
    for (const SearchKind kind : {SearchKind::kNtfs, SearchKind::kFat, SearchKind::kSignature, SearchKind::kExFat})
        b->Arg(static_cast<int>(kind));
}

}  // namespace

BENCHMARK(BM_NtfsEvidencePerSector)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NtfsEvidenceAllImageHits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CachedDeviceRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstByteDeepPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeDeepPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneSearchDeepPass)->Apply(EachSearchKind)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchesInMemory)->Arg(kEverySearch)->Apply(EachSearchKind)->Unit(benchmark::kMillisecond)->UseRealTime();
