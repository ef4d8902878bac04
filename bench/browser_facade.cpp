// 1,000,000 found records handed to the browser facade by a worker thread, as
// a deep scan does, while the user-interface thread shows them in the path
// and file-type tree windows: reports the time until the last one is shown.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/BrowserBenchTree.h"
#include "browser/control/CFileSelCtrl.h"
#include "browser/control/CFileSelCtrlContainer.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/views/CFileTreeCtrl.h"
#include "platform/ui/PumpingWait.h"

namespace {

using benchtree::kRecords;
using benchtree::MakeTree;

void BM_FacadeToVisibleTrees(benchmark::State& state) {
    static FileNodeTreePtr tree = MakeTree();
    for (auto _ : state) {
        state.PauseTiming();
        FileSelCtrl::CFileSelCtrl* facade = FileSelCtrl::CFileSelCtrl::GetInstance();
        auto page = std::make_unique<QWidget>();
        page->resize(800, 600);
        facade->Create(page.get(), QRect(0, 0, 800, 600));
        page->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        std::atomic<bool> done{false};
        std::thread scan([&] {
            facade->SetBusy(1);
            facade->AddFileTree(tree.get(), 1);
            facade->SetBusy(0);
            done = true;
        });
        platform::ui::WaitWhilePumping([&] { return done.load(); });
        scan.join();
        // New tree items reach the views in batches: until the last batch is
        // shown, the last node is not.
        FileSelCtrl::CWndLeftView& left = facade->Container()->LeftView();
        platform::ui::WaitWhilePumping(
            [&] { return !left.PathTree().Model().HasPending() && !left.TypeTree().Model().HasPending(); });
        QCoreApplication::processEvents();  // what was posted last is shown too

        state.PauseTiming();
        FileSelCtrl::CFileSelCtrl::DestroyInstance();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["nodes_per_s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_FacadeToVisibleTrees)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The model logs its insertions: keep the log out of the user's folders.
    setenv("XDG_STATE_HOME", std::filesystem::temp_directory_path().c_str(), 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
