// The browser's node model filing 1,000,000 found records from a worker
// thread, as a deep scan hands them over: reports records per second and the
// model's own memory per record (the engine's records are not counted).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "browser/model/CFileVirtualNodeManager.h"
#include "bench/BrowserBenchTree.h"

namespace {

using benchtree::kRecords;
using benchtree::MakeTree;

std::filesystem::path FileTypeXml() {
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "Res" / "FileType.xml";
}

void BM_BrowserInsertFromWorker(benchmark::State& state) {
    // The model logs its insertions: keep the log out of the user's folders.
    static const bool stateMoved = setenv("XDG_STATE_HOME", std::filesystem::temp_directory_path().c_str(), 1) == 0;
    (void)stateMoved;
    static FileNodeTreePtr tree = MakeTree();
    double bytesPerRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<FileSelCtrl::CFileVirtualNodeManager>();
        manager->CreateRoots(FileTypeXml(), *platform::FileTimeToLocal(platform::NowFileTime()));
        const std::size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        std::thread scan([&] { manager->AddFileSystemNode(tree.get(), nullptr, nullptr, true); });
        scan.join();
        state.PauseTiming();
        bytesPerRecord = static_cast<double>(mallinfo2().uordblks - before) / kRecords;
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["nodes_per_s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_node"] = bytesPerRecord;
}

}  // namespace

BENCHMARK(BM_BrowserInsertFromWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
