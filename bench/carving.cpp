// Signature-carving throughput in sectors per second, for four kinds of data:
// all zeros, random bytes, text, and a JPEG header at the start of every
// sector. "Match" runs the raw search over 4 MiB batches of a memory device
// (the magic map's first-byte table, then the slow-path analysers); "Analyse"
// sizes one record per sector with its analyser of the all-analyser list,
// as the carved-file tree does. "Store" fills the carved-file store with
// millions of records and finds each again, with the peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/search/CRAWSearchController.h"
#include "engine/search/CRawFileInfo.h"
#include "engine/search/DeepBlock.h"
#include "engine/search/CRawFileStore.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

constexpr std::int64_t kBatch = 8192;
constexpr std::int64_t kBatches = 4;
constexpr std::int64_t kSectors = kBatch * kBatches;

enum Kind : int { kZeros, kRandom, kText, kHeaders };

std::vector<std::uint8_t> Data(int kind) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kSectors) * 512, 0);
    std::mt19937 random(7);
    const char text[] = "The quick brown fox jumps over the lazy dog.\r\n";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (kind == kRandom) bytes[i] = static_cast<std::uint8_t>(random());
        if (kind == kText) bytes[i] = static_cast<std::uint8_t>(text[i % (sizeof text - 1)]);
    }
    if (kind == kHeaders) {
        const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
        for (std::size_t at = 0; at < bytes.size(); at += 512) std::memcpy(&bytes[at], jpeg, sizeof jpeg);
    }
    return bytes;
}

void Match(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = Data(static_cast<int>(state.range(0)));
    CMemoryStorageDevice device(bytes);
    // One search for all iterations, as in a scan.
    CRawFileStore store;
    CRAWSearchController search;
    search.Attach({&device, nullptr, &store});
    const ScanContext context;
    search.BeginSearch(context);
    const platform::Bytes all(bytes);
    DeepBlock block;
    for (auto _ : state) {
        for (std::int64_t b = 0; b < kBatches; ++b) {
            const std::size_t at = static_cast<std::size_t>(b * kBatch) * 512;
            const platform::Bytes next = b + 1 < kBatches ? all.subspan(at + kBatch * 512, kBatch * 512) : platform::Bytes();
            block.Set(b * kBatch, 512, all.subspan(at, kBatch * 512), next);
            search.AnalyzeBlock(block);
        }
        benchmark::DoNotOptimize(store.GetCount());
    }
    search.EndSearch();
    state.SetItemsProcessed(state.iterations() * kSectors);
}

void Analyse(benchmark::State& state) {
    CMemoryStorageDevice device(Data(static_cast<int>(state.range(0))));
    const AnalyserList& all = RawAnalyserRegistry::GetInstance().GetAnalyserList(true);
    for (auto _ : state) {
        for (std::int64_t s = 0; s < kSectors; ++s) {
            CRawFileInfo record;
            record.SetStartSector(s);
            IRawFileAnalyser& analyser = *all[static_cast<std::size_t>(s) % all.size()];
            analyser.Analyse(&record, &device);
            benchmark::DoNotOptimize(record.GetSize());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSectors);
}

// A disk full of small files leaves millions of records in the store, all
// kept until the scan ends; the directory-entry evidence looks each one up.
void Store(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    for (auto _ : state) {
        CRawFileStore store;
        store.SetLimit(count);
        for (std::int64_t i = 0; i < count; ++i) {
            auto record = std::make_unique<CRawFileInfo>();
            record->SetStartSector(i * 8);
            store.Add(std::move(record));
        }
        std::int64_t found = 0;
        for (std::int64_t i = 0; i < count; ++i) found += store.FindByStartSector(i * 8) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(Store)->Arg(4'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(Match)->ArgName("zeros0_random1_text2_headers3")->DenseRange(kZeros, kHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(Analyse)->ArgName("zeros0_random1_text2_headers3")->DenseRange(kZeros, kHeaders)->Unit(benchmark::kMillisecond);
