// The file views over a million-row store: one page scrolled and painted in
// the report list and in the icon view, and one picture decoded straight to
// its thumbnail size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BrowserBenchTree.h"
#include "browser/cache/CFileListData.h"
#include "browser/cache/ThumbnailImage.h"
#include "browser/lists/CFileIconCtrl.h"
#include "browser/lists/CFileListCtrl.h"

namespace {

// A million rows over a thousand records, made once.
FileSelCtrl::CFileListData& MillionRows() {
    static std::vector<CFileNode*> records;
    static FileSelCtrl::CFileListData store;
    // The first call fills the store, and later calls find records and return at once. ScrollPages
    // calls this before its timed loop, so the filling is not measured.
    if (records.empty()) {
        for (int i = 0; i < 1000; ++i) {
            CFileNode* node = CFileNode::Create().release();
            node->SetProperties(platform::MakeRef<benchtree::BenchProperties>("picture_" + std::to_string(i) + ".jpg", 0, 132'223'104'000'000'000ull));
            records.push_back(node);
        }
        // Row i shows record i % 1000, so rows 234 and 1234 share a node and a million rows cost
        // only a thousand nodes.
        for (int i = 0; i < 1'000'000; ++i) store.AddFileRow(records[static_cast<std::size_t>(i % 1000)]);
    }
    return store;
}

// View needs a Model() with SetStore and Stats, an Attach and Detach pair, and the scroll area's
// scroll bar and viewport.
template <class View>
void ScrollPages(benchmark::State& state) {
    View view;
    view.Model().SetStore(&MillionRows());
    view.resize(900, 600);
    view.show();
    view.Attach();
    // Lets the pending show and layout events run first, because the loop divides by the scroll
    // bar's maximum, which must not be zero.
    QApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        // Moves one page down and wraps near the end: with a maximum of 1000 and a page of 300,
        // 900 goes to 200.
        bar->setValue((bar->value() + bar->pageStep()) % bar->maximum());
        // repaint() paints before it returns, so the cost falls inside this iteration; update()
        // would only queue it.
        view.viewport()->repaint();
    }
    // The model's total is divided by the number of iterations; nothing here resets it before the
    // loop.
    state.counters["fetches/page"] =
        benchmark::Counter(static_cast<double>(view.Model().Stats().fetches), benchmark::Counter::kAvgIterations);
    view.Detach();
}

void BM_ReportListPage(benchmark::State& state) { ScrollPages<FileSelCtrl::CFileListCtrl>(state); }
void BM_IconViewPage(benchmark::State& state) { ScrollPages<FileSelCtrl::CFileIconCtrl>(state); }

void BM_DecodeThumbnail(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("photo.jpg")).toStdString();
    // The 12-megapixel source is written once, outside the timed loop; each iteration decodes it
    // again from its path.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 200));
    photo.save(QString::fromStdString(path), "JPEG", 90);
    for (auto _ : state) benchmark::DoNotOptimize(FileSelCtrl::DecodeThumbnail(path));
}

}  // namespace

BENCHMARK(BM_ReportListPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconViewPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeThumbnail)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so this must come first; a value the
    // user has set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("XDG_STATE_HOME", std::filesystem::temp_directory_path().c_str(), 1);
    // Must exist before the benchmarks run, since they create widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
