// The results page over a scan driver with the engine's own controllers: a
// scan runs from the page as the program runs it, and what the page tells the
// user at its end is recorded. For the tests of the results page's notes.
#pragma once

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "app/scan/RecoveryGraph.h"
#include "app/settings/Settings.h"
#include "engine/ScanSettings.h"
#include "engine/controller/IRecoveryController.h"
#include "platform/ui/PumpingWait.h"
#include "storage/CDiskDevice.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/results/RecoveryGraphWnd.h"
#include "wizard/results/ResultsPageHooks.h"

namespace wiztest {

// The language files in the order of the language menu.
struct LanguageFile {
    int index;
    const char* file;
};
inline constexpr LanguageFile kLanguageFiles[] = {{0, "English.dat"}, {1, "Japanese.dat"}, {2, "Deutsch.dat"},
                                                  {3, "French.dat"},  {4, "Spanish.dat"},  {5, "Portuguesa(Br).dat"}};

// A driver's options with the engine's controllers, a deep search for every
// file system and no pause at the end of a short scan.
inline ScanDriverOptions EngineScanOptions() {
    ScanDriverOptions options;
    options.createController = [](int mode) { return CreateRecoveryController(mode, ScanSettings::Instance().rawSearch != 0); };
    options.filterFile = QV_SOURCE_DIR "/FileFilter.xml";
    options.shortScanPauseMs = 0;
    options.reportUsage = [](int, std::int64_t) {};
    options.prepareScan = [] { ScanSettings::Instance().PrepareForScan(settings::ConfigFilePath()); };
    options.deepSearchServes = [](FileSystemTypeCode) { return true; };
    return options;
}

// Waits until the page's scan has ended and is still over once the
// messages posted at its end were handled: the strip tells the page of the
// end by a posted message, and the page may then start the next pass (a
// deep scan after a quick one that found nothing), which has to end too.
// A page destroyed between the two would leave that pass reporting into it.
inline bool WaitPageScanEnd(UiCtrl::RecoveryGraphWnd& page, RecoveryGraph& graph, int timeoutMs) {
    const auto ended = [&] { return !page.Strip().IsRunning() && !page.Strip().HasClock() && !graph.IsScanRunning(); };
    for (int pass = 0; pass < 4; ++pass) {
        if (!platform::ui::WaitWhilePumping(ended, timeoutMs)) return false;
        Deliver();
        if (ended()) return true;
    }
    return false;
}

// Starts a scan of `mode` from a results page over `graph` and waits until
// it (and any pass the page starts after it) has ended; the texts the page
// told the user meanwhile. Empty with a failure when the scan did not end.
// `atEnd` sees the page once the scan has ended.
inline std::vector<std::string> ScanFromResultsPage(
    RecoveryGraph& graph, int mode, const std::function<void(UiCtrl::RecoveryGraphWnd&)>& atEnd = {}) {
    RecordingPrompts prompts;
    UiCtrl::SetResultsPageHooks({});
    CommandRecorder parent;
    parent.resize(900, 600);
    auto page = std::make_unique<UiCtrl::RecoveryGraphWnd>(&graph);
    page->Create(&parent, 2, 0, 898, 563, platform::ui::WS_VISIBLE);
    parent.show();
    Deliver();
    EXPECT_EQ(page->StartScan(mode), 0);
    EXPECT_TRUE(WaitPageScanEnd(*page, graph, 60000));
    if (atEnd) atEnd(*page);
    page.reset();
    return prompts.texts;
}

// Chooses disk 0 (the image the disk-images variable names), whole, as the
// scan's one target, with `label` and the file-system type given.
inline void ChooseDiskZero(RecoveryGraph& graph, const char* label, FileSystemTypeCode type = FsType::kUnknown) {
    PartitionEntry entry;
    auto disk = std::make_shared<CDiskDevice>(0);
    ASSERT_TRUE(disk->IsOpen());
    entry.extents.push_back(PartitionExtent{0, 0, disk});
    entry.device = disk;
    entry.fileSystemType = type;
    entry.label = label;
    graph.AddScanPartition(&entry, 0);
}

}  // namespace wiztest
