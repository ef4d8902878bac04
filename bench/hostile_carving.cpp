// The signature search and the carved-file tree over images whose every
// sector begins a record of one format that chains into the next sector's,
// claims a huge size or has no end (tests/support/HostileImages.h), at 8, 16
// and 32 MiB per kind (ZIP end records at 4 to 128 MiB): the time of the whole pass, which must grow with the
// image and not with its square, and the bytes the listed files add up to
// (counter "carved_per_image": carved bytes over image bytes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/search/CRAWSearchController.h"
#include "carving/tree/CLostFileTree.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/builder/NullTreeBuilder.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/DeepBlockFeed.h"
#include "engine/search/ScanContext.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/support/HostileImages.h"

namespace {

class CarvedBytes final : public NullTreeBuilder {
public:
    AddNodeResult AddFoundNode(FileNodePtr node, CSearchedPartitionInfo*) override {
        const IFileProperties* p = node->GetProperties();
        if (p && !p->IsFolder()) total += p->GetFileSize();
        return AddNodeResult::Taken();
    }
    std::int64_t total = 0;
};

void BM_HostileDeepCarving(benchmark::State& state) {
    const auto kind = static_cast<qvtest::HostileImage>(state.range(0));
    const std::int64_t sectors = state.range(1) * ((1 << 20) / qvtest::kHostileSectorBytes);
    const std::vector<std::uint8_t> image = qvtest::MakeHostileImage(kind, static_cast<std::uint64_t>(sectors));
    const std::int64_t imageBytes = static_cast<std::int64_t>(image.size());
    std::int64_t carved = 0;
    for (auto _ : state) {
        ScanContext context;
        CMemoryStorageDevice device(image);
        RawAnalyserRegistry registry;
        CRawFileStore store;
        CRAWSearchController search(registry);
        search.Attach({&device, nullptr, &store});
        search.BeginSearch(context);
        AnalyzeInBlocks(device, CCompleteRecoveryController::BlockSectors(qvtest::kHostileSectorBytes), {&search});
        search.EndSearch();
        CarvedBytes builder;
        CLostFileTree tree(registry);
        tree.SetScanContext(context);
        tree.AddRawFiles(&device, store.GetIterator(), &builder, nullptr, nullptr);
        carved = builder.total;
    }
    state.SetLabel(qvtest::HostileImageName(kind));
    state.counters["carved_per_image"] = static_cast<double>(carved) / static_cast<double>(imageBytes);
}

void AllKinds(benchmark::internal::Benchmark* b) {
    for (const qvtest::HostileImage kind : qvtest::AllHostileImages())
        if (kind != qvtest::HostileImage::ZipEnds)
            for (const int mib : {8, 16, 32}) b->Args({static_cast<int>(kind), mib});
}

// A ZIP local header and an end record in every sector: every archive's end
// is searched for over the records after it, which must cost the disk once,
// not once per archive. Up to 128 MiB, to show the growth is linear.
void ZipEnds(benchmark::internal::Benchmark* b) {
    for (const int mib : {4, 16, 32, 128}) b->Args({static_cast<int>(qvtest::HostileImage::ZipEnds), mib});
}

}  // namespace

BENCHMARK(BM_HostileDeepCarving)->Apply(AllKinds)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HostileDeepCarving)->Apply(ZipEnds)->Unit(benchmark::kMillisecond)->Iterations(1);
