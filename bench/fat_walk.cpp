// The FAT quick search's directory walk over a FAT32 volume of 200,000 files
// (long names, a quarter of them deleted) in 200 folders two levels deep,
// built byte by byte in memory; the nodes handed over are counted and freed.
// Reports directory entries walked per second.
#ifndef QV_SOURCE_DIR
#define QV_SOURCE_DIR ""  // the shared test helpers name the fixture folder with it
#endif

#include "bench/GoOnProgress.h"
#include "engine/CFileNode.h"
#include "engine/builder/NullTreeBuilder.h"
#include "fs/fat/CFATQuickSearch.h"
#include "fs/fat/FatFileSystems.h"
#include "tests/fs/fat/SyntheticFat32.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kTopFolders = 20;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 1000;  // 20 x 10 x 1000 = 200,000 files
constexpr std::uint32_t kSpc = 8;
constexpr std::uint32_t kTotalSectors = 460'000 * kSpc;

class CountingBuilder : public NullTreeBuilder {
public:
    AddNodeResult AddRootNode(FileNodePtr root) override {
        this->root = std::move(root);
        return AddNodeResult::Taken();
    }
    // Takes each node and lets it go at once.
    AddNodeResult AddNode(FileNodePtr, TreeKind, int* error) override {
        *error = 0;
        ++nodes;
        return AddNodeResult::Taken();
    }

    std::int64_t nodes = 0;
    FileNodePtr root;
};

using bench_support::GoOn;

struct Volume {
    fat_test::SyntheticFat32 fat{kTotalSectors, kSpc};
    std::unique_ptr<fat_test::ZeroTailDevice> device;
};

Volume& TheVolume() {
    static Volume* v = [] {
        auto* volume = new Volume;
        auto& f = volume->fat;
        int serial = 0;
        for (int t = 0; t < kTopFolders; ++t) {
            const auto top = f.AddFolder(fat_test::SyntheticFat32::kRoot, u"top level folder " + std::u16string(1, u'A' + t));
            for (int s = 0; s < kSubFolders; ++s) {
                const auto sub = f.AddFolder(top, u"sub folder " + std::u16string(1, u'a' + s));
                for (int i = 0; i < kFilesPerFolder; ++i, ++serial) {
                    std::string digits = std::to_string(serial);
                    f.AddFile(sub, u"photo from the trip " + std::u16string(digits.begin(), digits.end()) + u".jpg",
                              500 + serial % 3500, nullptr, serial % 4 == 0);
                }
            }
        }
        volume->device = std::make_unique<fat_test::ZeroTailDevice>(f.Image(), kTotalSectors);
        return volume;
    }();
    return *v;
}

void BM_FatQuickWalk(benchmark::State& state) {
    RegisterFatFileSystems();
    Volume& v = TheVolume();
    std::int64_t handed = 0;
    for (auto _ : state) {
        CountingBuilder builder;
        GoOn progress;
        CFATQuickSearch search;
        search.SetTreeBuilder(&builder);
        if (search.Search(v.device.get(), &progress) != 0) state.SkipWithError("search failed");
        handed = builder.nodes;
    }
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(v.fat.EntriesWritten()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["entries"] = static_cast<double>(v.fat.EntriesWritten());
    state.counters["nodes"] = static_cast<double>(handed);
}

}  // namespace

BENCHMARK(BM_FatQuickWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
