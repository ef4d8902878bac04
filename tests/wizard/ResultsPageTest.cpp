// The results page over a driver with fake controllers: what follows the end
// of a quick pass (deep pass started at once when nothing was found, offered
// once when files were found, neither after a user stop, nothing when no deep
// controller exists), the home command, the selected-file tip and the
// freeze, search and device-loss paths; found nodes outlive a picture being
// loaded from them, Home asks before unsaved results go, and the stop
// question goes when the scan ends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "app/CountText.h"
#include "app/ResourceManager.h"
#include "app/common/ResultsBusyFlag.h"
#include "app/skin/UiBtnWithoutWnd.h"
#include "browser/control/CFileSelCtrl.h"
#include "browser/model/FileList_Item.h"
#include "browser/preview/PreviewLoader.h"
#include "browser/search/SearchDlg.h"
#include "platform/ui/PumpingWait.h"
#include "tests/wizard/FakeScanSupport.h"
#include "tests/wizard/ModalBoxes.h"
#include "tests/wizard/ResultsPageScan.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/results/RecoveryGraphWnd.h"
#include "wizard/results/ResultsPageHooks.h"
#include "wizard/results/SelectionTip.h"

namespace {

using namespace UiCtrl;
using platform::ui::WM_COMMAND;
using platform::ui::WS_VISIBLE;

// The strip has shown the end of the scan, the driver's thread is gone and
// nothing the page started at the end runs.
bool WaitEnded(RecoveryGraphWnd& page, RecoveryGraph& graph) { return wiztest::WaitPageScanEnd(page, graph, 20000); }

struct Fixture {
    explicit Fixture(wiztest::FakeScan scan) : graph(wiztest::MakeFakeGraph(scan, log)) {
        // No hooks an earlier test may have left behind.
        SetResultsPageHooks({});
        parent.resize(900, 600);
        page = std::make_unique<RecoveryGraphWnd>(graph.get());
        page->Create(&parent, 2, 0, 898, 563, WS_VISIBLE);
        parent.show();
        wiztest::Deliver();
    }
    int Offers() const {
        int n = 0;
        for (const auto& t : prompts.texts) n += t == LoadLangString("canDeepScan") ? 1 : 0;
        return n;
    }

    std::shared_ptr<wiztest::ScanLog> log = std::make_shared<wiztest::ScanLog>();
    wiztest::RecordingPrompts prompts;
    std::unique_ptr<RecoveryGraph> graph;
    wiztest::CommandRecorder parent;
    std::unique_ptr<RecoveryGraphWnd> page;
};

TEST(ResultsPage, WhatFollowsTheEndOfAQuickPass) {
    struct Case {
        const char* name;
        wiztest::FakeScan scan;
        bool stopByUser;
        int deepScans;
        int offers;
        std::int64_t foundAtEnd;
    } cases[] = {
        {"nothing found: deep pass at once", {0, 5, true}, false, 1, 0, 5},
        {"files found: deep pass offered once", {3, 5, true}, false, 0, 1, 3},
        {"stopped by the user: neither", {0, 5, true}, true, 0, 0, 0},
        {"no deep controller: the quick results stay", {0, 5, false}, false, 0, 0, 0},
        {"no deep controller, files found: nothing offered", {3, 5, false}, false, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.scan);
        if (c.stopByUser) f.log->gate.Reset();
        ASSERT_EQ(f.page->StartScan(0), 0);
        if (c.stopByUser) {
            ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->blocked.load() == 1; }, 10000));
            // The strip's stop button, confirmed in the question it asks.
            f.page->Strip().SendMessage(WM_COMMAND, kStripStop, 0);
            EXPECT_TRUE(f.page->Strip().IsUserStopped());
            f.log->gate.Set();
        }
        // A deep pass started by the page runs to its own end as well.
        ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
        EXPECT_EQ(f.log->Count(kScanQuick), 1);
        EXPECT_EQ(f.log->Count(kScanDeep), c.deepScans);
        EXPECT_EQ(f.page->DeepScansStarted(), c.deepScans);
        EXPECT_EQ(f.Offers(), c.offers);
        EXPECT_EQ(f.graph->GetFoundFiles(), c.foundAtEnd);
        EXPECT_EQ(f.graph->GetScanMode(), c.deepScans ? kModeDeepScan : kModeQuickScan);
        // The deep pass ended: its end neither offers nor starts another.
        wiztest::Deliver();
        EXPECT_EQ(f.log->Count(kScanDeep), c.deepScans);
        if (c.deepScans) {
            EXPECT_EQ(f.page->Strip().QuickDisplay(), 0);
        }
        // Without a deep controller the strip offers no deep pass either.
        if (!c.scan.deepExists) {
            UiItem* deepButton = f.page->Strip().Item(kStripDeepScan);
            ASSERT_NE(deepButton, nullptr);
            EXPECT_FALSE(deepButton->IsVisible());
            EXPECT_EQ(f.page->DoDeepScan(), -1);
        }
    }
}

// The page goes (the program closes) while its scan runs or just after its
// target loop: the scan is stopped and its thread waited for to its last
// step, which tells the strip that the scan ended, so nothing reports into a
// strip that is gone; no deep pass starts from the end of the quick one.
TEST(ResultsPage, APageThatGoesWaitsForItsScanThreadToEnd) {
    struct Case {
        const char* name;
        bool held;  // the scan waits at the gate when the page goes
    } cases[] = {
        {"the scan is held in its target loop", true},
        {"the target loop has ended, the last step runs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({0, 5, true, 300});
        if (c.held) f.log->gate.Reset();
        ASSERT_EQ(f.page->StartScan(0), 0);
        if (c.held) {
            ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->blocked.load() == 1; }, 10000));
        } else {
            ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !f.graph->IsScanRunning(); }, 10000));
            ASSERT_TRUE(f.graph->IsScanThreadBusy()) << "the end step takes its time";
        }
        f.page.reset();
        EXPECT_FALSE(f.graph->IsScanThreadBusy()) << "the page went before its scan's thread ended";
        f.log->gate.Set();
        wiztest::Deliver();
        EXPECT_EQ(f.log->Count(kScanDeep), 0);
    }
}

TEST(ResultsPage, ADeepChoiceWithoutDeepControllerScansQuickly) {
    Fixture f({2, 5, false});
    ASSERT_EQ(f.page->StartScan(1), 0);
    ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
    EXPECT_EQ(f.log->Count(kScanQuick), 1);
    EXPECT_EQ(f.graph->GetFoundFiles(), 2);
}

// A deep pass chosen from the start has read every sector: its end offers no
// deep scan.
TEST(ResultsPage, TheEndOfADeepPassOffersNoDeepScan) {
    Fixture f({2, 5, true});
    ASSERT_EQ(f.page->StartScan(1), 0);
    ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
    wiztest::Deliver();
    ASSERT_EQ(f.log->Count(kScanDeep), 1);
    ASSERT_EQ(f.graph->GetFoundFiles(), 5);
    UiItem* deepButton = f.page->Strip().Item(kStripDeepScan);
    ASSERT_NE(deepButton, nullptr);
    EXPECT_FALSE(deepButton->IsVisible());
    EXPECT_TRUE(f.page->Strip().LayOutEndTexts().tipShown.empty()) << "no \"try a deep scan\" hint";
    EXPECT_EQ(f.Offers(), 0);
}

TEST(ResultsPage, TheOfferedDeepPassReplacesTheQuickResults) {
    Fixture f({3, 7, true});
    f.page->StartScan(0);
    ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
    ASSERT_EQ(f.Offers(), 1);
    // The strip's deep-scan button asks the page for the deep pass.
    f.page->Strip().SendMessage(WM_COMMAND, kStripDeepScan, 0);
    ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
    EXPECT_EQ(f.log->Count(kScanDeep), 1);
    EXPECT_EQ(f.graph->GetFoundFiles(), 7);
    EXPECT_EQ(f.Offers(), 1);
}

TEST(ResultsPage, HomeClearsTheChoicesAndAsksTheDialog) {
    Fixture f({3, 5, true});
    f.page->StartScan(0);
    ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
    f.page->Strip().SendMessage(WM_COMMAND, kStripHome, 0);
    wiztest::Deliver();
    EXPECT_FALSE(f.graph->GetScanTarget().has_value());
    EXPECT_EQ(f.graph->DeviceLossHandled(), 1);
    // The previous results go on a release thread of their own.
    EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return f.graph->GetRootNodes().empty(); }, 10000));
    EXPECT_EQ(f.page->Strip().QuickDisplay(), 1);
    ASSERT_EQ(f.parent.Count(kPageGoHome), 1);
    EXPECT_EQ(f.parent.commands.back().second, reinterpret_cast<platform::ui::LParam>(static_cast<QWidget*>(f.page.get())));
}

TEST(ResultsPage, OtherCommandsGoToTheDialog) {
    Fixture f({0, 0, false});
    f.page->SendMessage(WM_COMMAND, 177, 0);
    wiztest::Deliver();
    EXPECT_EQ(f.parent.Count(177), 1);
    // Recovery and saving without their flows refuse instead of guessing.
    EXPECT_EQ(f.page->SendMessage(WM_COMMAND, kPageRecover, 0), -1);
    EXPECT_EQ(f.page->SendMessage(WM_COMMAND, kPageSaveScan, 0), -1);
}

TEST(ResultsPage, RecoveryGoesThroughTheInstalledHook) {
    Fixture f({0, 0, false});
    CFileNode* asked = reinterpret_cast<CFileNode*>(1);
    SetResultsPageHooks(ResultsPageHooks{.recover = [&](RecoveryGraphWnd& page, CFileNode* node) {
        EXPECT_EQ(&page, f.page.get());
        asked = node;
        page.MarkRecoveryStarted();
        return 0;
    }});
    EXPECT_EQ(f.page->SendMessage(WM_COMMAND, kPageRecover, 0), 0);
    EXPECT_EQ(asked, nullptr);
    SetResultsPageHooks({});
}

TEST(ResultsPage, FreezeAndUnfreezeOnlyChangeWhatTheyMust) {
    Fixture f({0, 0, false});
    f.page->SendMessage(kMsgFreezeResults, 1, 42);
    EXPECT_EQ(f.page->BusyFlag(), 1);
    EXPECT_EQ(ResultsBusyFlag().load(), 0);
    f.page->SendMessage(kMsgFreezeResults, 1, 42);  // a second request does nothing
    EXPECT_EQ(f.page->BusyFlag(), 1);
    // A search is refused while the results are frozen.
    const std::string text = "found";
    EXPECT_EQ(f.page->SendMessage(kMsgDoSearch, reinterpret_cast<platform::ui::WParam>(&text), 0), -3);
    f.page->SendMessage(kMsgFreezeResults, 0, 0);
    EXPECT_EQ(f.page->BusyFlag(), 0);
    f.page->SendMessage(kMsgFreezeResults, 0, 0);  // unfreeze when not frozen
    EXPECT_EQ(f.page->BusyFlag(), 0);
    EXPECT_EQ(f.page->SendMessage(kMsgDoSearch, 0, 0), -1);
}

// The notice about a lost disk says a scan was stopped: it comes only when
// one ran, and once.
TEST(ResultsPage, DeviceLossActsOncePerScanAndSpeaksOfAScanOnlyWhenOneRan) {
    wiztest::FakeSource source;
    Fixture f({0, 0, false});
    source.ready = true;
    EXPECT_EQ(f.page->LostDevice(0), 0);
    EXPECT_TRUE(f.prompts.texts.empty());
    source.ready = false;
    f.page->hide();
    EXPECT_EQ(f.page->LostDevice(0), -4);
    f.page->show();
    EXPECT_EQ(f.page->LostDevice(0), 0);
    EXPECT_TRUE(f.prompts.texts.empty()) << "no scan ran: none was stopped";

    f.log->gate.Reset();
    f.page->StartScan(0);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->blocked.load() == 1; }, 10000));
    EXPECT_EQ(f.page->LostDevice(0), 0);
    EXPECT_FALSE(f.graph->IsScanRunning());
    ASSERT_EQ(f.prompts.texts.size(), 1u);
    EXPECT_EQ(f.prompts.texts[0], LoadLangString("LostDevice"));
    EXPECT_EQ(f.page->LostDevice(0), 0);
    EXPECT_EQ(f.prompts.texts.size(), 1u);
    f.log->gate.Set();
    f.graph->AddScanPartition(nullptr, 0);
    EXPECT_EQ(f.page->LostDevice(0), -2);
}

// The tip that a lost partition is read sector by sector tells of the scan
// that runs: it goes when that scan ends, whatever it found.
TEST(ResultsPage, TheScanTipGoesWhenTheScanEnds) {
    for (int found : {0, 3}) {
        SCOPED_TRACE(found);
        Fixture f({0, found, true});
        ASSERT_EQ(f.page->StartScan(1), 0);
        EXPECT_EQ(f.page->TipBubble().Key(), "TipLostPartitonScan");
        ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
        wiztest::Deliver();
        EXPECT_FALSE(f.page->TipBubble().isVisible());
    }
}

TEST(ResultsPage, QuitStopsTheScanAndReleasesTheBrowserOnce) {
    Fixture f({0, 0, false});
    f.log->gate.Reset();
    f.page->StartScan(0);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->blocked.load() == 1; }, 10000));
    EXPECT_EQ(f.page->Tip2Quit(), 0);
    EXPECT_FALSE(f.graph->IsScanRunning());
    EXPECT_EQ(f.page->Browser(), nullptr);
    EXPECT_EQ(f.graph->GetResultTree(), nullptr);
    EXPECT_EQ(f.page->Tip2Quit(), 0);
    f.log->gate.Set();
}

TEST(SelectionTip, UnitsAndTheCheckedFormat) {
    struct Case {
        std::int64_t bytes;
        const char* unit;
        double value;
    } cases[] = {
        {1536, "KB", 1.5},
        {(2LL << 20) + 1, "MB", 2.0},
        {1LL << 30, "MB", 1024.0},
        {(1LL << 30) + (1LL << 29), "GB", 1.5},
        {0, "KB", 0.0},
    };
    for (const Case& c : cases) {
        const SizeInUnit size = SelectionSize(c.bytes);
        EXPECT_STREQ(size.unit, c.unit) << c.bytes;
        EXPECT_NEAR(size.value, c.value, 0.001) << c.bytes;
    }
    EXPECT_EQ(FormatSelectionTip("%d files, %s %s", {3, 1536}), "3 files, 1.50 KB");
    // A language text whose conversions do not fit is shown as it stands.
    EXPECT_EQ(FormatSelectionTip("%s files, %d %d", {3, 1536}), "%s files, %d %d");
}

}  // namespace

namespace {

TEST(ResultsPage, SelectedFileTipCountsTheCheckedFilesOffTheUserThread) {
    Fixture f({3, 0, false});
    f.page->StartScan(0);
    ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
    // The browser reports its own check states as its trees settle; let
    // those reports pass before the test makes its own.
    platform::ui::WaitWhilePumping([] { return false; }, 300);
    const std::vector<CFileSystemNode*> roots = f.graph->GetRootNodes();
    ASSERT_EQ(roots.size(), 1u);
    // Every found file checked, as the engine hands them over.
    for (CFileNode* folder = roots[0]->GetFirstChild(); folder; folder = folder->GetNextSibling())
        for (CFileNode* file = folder->GetFirstChild(); file; file = file->GetNextSibling()) file->SetCheckState(2);
    const std::string expected = FormatSelectionTip(LoadLangString("SelectedFileTip"), SumCheckedFiles(roots));
    ASSERT_NE(expected.find('3'), std::string::npos);
    f.page->OnSelectionChanged(true);
    EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return f.page->SelectionText() == expected; }, 5000))
        << f.page->SelectionText();
    EXPECT_EQ(f.page->Strip().SecondText(), expected);
    f.page->OnSelectionChanged(false);
    EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return f.page->SelectionText().empty(); }, 5000));
    EXPECT_TRUE(f.page->Strip().SecondText().empty());
}

}  // namespace

namespace {

TEST(ResultsPage, SearchRunsOnItsOwnThreadWhileTheWaitHandlesEvents) {
    Fixture f({3, 0, false});
    f.page->StartScan(0);
    ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
    int waits = 0;
    SetResultsPageHooks(ResultsPageHooks{.waitDialog = [&](QWidget* owner, std::atomic<int>* watched, int number,
                                                           const char* key) {
        EXPECT_EQ(owner, f.page.get());
        EXPECT_EQ(number, -1);
        EXPECT_EQ(key, nullptr);
        ++waits;
        return platform::ui::WaitWhilePumping([watched] { return watched->load() == 0; }, 10000) ? 1 : 0;
    }});
    const std::string text = "found1";
    EXPECT_EQ(f.page->SendMessage(kMsgDoSearch, reinterpret_cast<platform::ui::WParam>(&text), 0), 0);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(f.page->BusyFlag(), 0);
    // The search dialog's start posts its text to this page.
    {
        FileSelCtrl::SearchDlg dialog(nullptr);
        dialog.Initialise();
        ASSERT_NE(dialog.Edit(), nullptr);
        dialog.Edit()->setText("found2");
        dialog.StartSearch();
        EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return waits == 2; }, 5000));
    }
    EXPECT_EQ(f.page->BusyFlag(), 0);
    SetResultsPageHooks({});
}

}  // namespace

namespace {

// The page is the browser's host sink: check reports from another thread
// reach the page through its queue, and previews read the scanned device.
TEST(ResultsPage, IsTheBrowsersHostSink) {
    Fixture f({3, 0, false});
    ASSERT_NE(f.page->Browser(), nullptr);
    IFileSelCtrlSink* sink = f.page->Browser()->GetSink();
    ASSERT_EQ(sink, static_cast<IFileSelCtrlSink*>(f.page.get()));
    ASSERT_EQ(f.page->StartScan(0), 0);
    ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
    std::thread([sink] { sink->OnSelectionChanged(true); }).join();
    EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return f.page->AnyChecked(); }, 5000));
    IStorageDevice* device = reinterpret_cast<IStorageDevice*>(1);
    EXPECT_EQ(sink->GetScanDevice(device), f.graph->GetScanDevice().get());
    EXPECT_EQ(device, f.graph->GetScanDevice().get());
}

}  // namespace

namespace {

using FileSelCtrl::PreviewJob;
using FileSelCtrl::PreviewLoader;

// Home while the preview pane's loader reads a found file: the found nodes go
// only once the read is over, and a load that starts after they went reads
// nothing.
TEST(ResultsPage, ClearedResultsWaitForAPictureBeingLoaded) {
    Fixture f({3, 0, false});
    f.page->StartScan(0);
    ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
    const std::vector<CFileSystemNode*> roots = f.graph->GetRootNodes();
    ASSERT_EQ(roots.size(), 1u);
    CFileNode* file = roots[0]->GetFirstChild()->GetFirstChild();
    ASSERT_NE(file, nullptr);
    const std::string name = file->GetProperties()->GetName();

    std::atomic<int> reads{0};
    std::atomic<bool> reading{false}, releasedWhileReading{false};
    std::string readName;
    PreviewLoader::SetPictureSource([&](CFileNode* record, const std::atomic<bool>&) {
        ++reads;
        reading = true;
        // Time enough for a release that does not wait for this read.
        for (int i = 0; i < 100 && f.log->nodeReleases.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (f.log->nodeReleases.load() != 0)
            releasedWhileReading = true;
        else
            readName = record->GetProperties()->GetName();
        reading = false;
        return QImage();
    });
    const auto ignore = [](const std::shared_ptr<PreviewJob>&, QImage) {};
    const FileSelCtrl::RowRef row = FileSelCtrl::RowRef::Adopt(new FileSelCtrl::FileList_Item(file, nullptr));
    auto late = std::make_shared<PreviewJob>(row);
    PreviewLoader::Start(std::make_shared<PreviewJob>(row), ignore);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return reading.load(); }, 10000));

    f.page->Strip().SendMessage(WM_COMMAND, kStripHome, 0);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->nodeReleases.load() == 1 && !reading; }, 10000));
    EXPECT_FALSE(releasedWhileReading);
    EXPECT_EQ(readName, name);

    PreviewLoader::Start(std::move(late), ignore);
    EXPECT_TRUE(PreviewLoader::WaitForJobs(10000));
    EXPECT_EQ(reads.load(), 1) << "a load for results that went read them";
    PreviewLoader::SetPictureSource({});
}

// Home takes Pause's place when a scan ends: it asks before results that were
// not saved are lost, with their count, and No keeps them.
TEST(ResultsPage, HomeAsksBeforeUnsavedResultsAreLost) {
    struct Case {
        const char* name;
        wiztest::FakeScan scan;
        bool saved;
        int answer;
        bool asked, wentHome;
    } cases[] = {
        {"unsaved, No: the results stay", {3, 0, false}, false, platform::ui::IDCANCEL, true, false},
        {"unsaved, Yes: home", {3, 0, false}, false, platform::ui::IDOK, true, true},
        {"saved: no question", {3, 0, false}, true, platform::ui::IDCANCEL, false, true},
        {"nothing found: no question", {0, 0, false}, false, platform::ui::IDCANCEL, false, true},
        {"one unsaved file, No: it stays", {1, 0, false}, false, platform::ui::IDCANCEL, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.scan);
        f.prompts.answer = c.answer;
        if (c.saved) SetResultsPageHooks(ResultsPageHooks{.saveScan = [](RecoveryGraphWnd&) { return 0; }});
        f.page->StartScan(0);
        ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
        if (c.saved) {
            ASSERT_EQ(f.page->SendMessage(WM_COMMAND, kPageSaveScan, 0), 0);
        }
        std::string question = LoadCountString("Sure2Home", c.scan.quickFiles);
        question.replace(question.find("%d"), 2, std::to_string(c.scan.quickFiles));
        if (c.scan.quickFiles == 1) {
            EXPECT_NE(question.find("The 1 file found"), std::string::npos) << question;
        }
        f.prompts.texts.clear();
        f.page->Strip().SendMessage(WM_COMMAND, kStripHome, 0);
        wiztest::Deliver();
        EXPECT_EQ(f.prompts.texts, c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
        EXPECT_EQ(f.parent.Count(kPageGoHome), c.wentHome ? 1 : 0);
        EXPECT_EQ(f.graph->GetScanTarget().has_value(), !c.wentHome);
        if (!c.wentHome) {
            EXPECT_EQ(f.graph->GetRootNodes().size(), 1u);
        }
        SetResultsPageHooks({});
    }
}

// "Deep scan >" starts from nothing: like Home it asks before results that
// were not saved are lost, and No keeps them and the offer.
TEST(ResultsPage, DeepScanAsksBeforeUnsavedResultsAreReplaced) {
    struct Case {
        const char* name;
        bool saved;
        int answer;
        bool asked, deep;
    } cases[] = {
        {"unsaved, No: the results stay", false, platform::ui::IDCANCEL, true, false},
        {"unsaved, Yes: the deep pass", false, platform::ui::IDOK, true, true},
        {"saved: no question", true, platform::ui::IDCANCEL, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({3, 5, true});
        if (c.saved) SetResultsPageHooks(ResultsPageHooks{.saveScan = [](RecoveryGraphWnd&) { return 0; }});
        f.page->StartScan(0);
        ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
        ASSERT_EQ(f.Offers(), 1);
        if (c.saved) {
            ASSERT_EQ(f.page->SendMessage(WM_COMMAND, kPageSaveScan, 0), 0);
        }
        f.prompts.texts.clear();
        f.prompts.answer = c.answer;
        f.page->Strip().SendMessage(WM_COMMAND, kStripDeepScan, 0);
        std::string question = LoadLangString("Sure2DeepScan");
        question.replace(question.find("%d"), 2, "3");
        EXPECT_EQ(f.prompts.texts, c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
        ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
        EXPECT_EQ(f.log->Count(kScanDeep), c.deep ? 1 : 0);
        EXPECT_EQ(f.graph->GetFoundFiles(), c.deep ? 5 : 3);
        EXPECT_EQ(f.page->Strip().QuickDisplay(), c.deep ? 0 : 1) << "the offer stays when declined";
        SetResultsPageHooks({});
    }
}

// The strip's save button runs the save of a finished scan (enabled only
// when something was found); while a scan runs there is neither the button
// nor a save, and after a save Home goes without a question.
TEST(ResultsPage, TheSaveButtonSavesAFinishedScan) {
    struct Case {
        const char* name;
        wiztest::FakeScan scan;
        bool enabled;
    } cases[] = {{"files found", {3, 0, false}, true}, {"nothing found", {0, 0, false}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.scan);
        int saves = 0;
        SetResultsPageHooks(ResultsPageHooks{.saveScan = [&](RecoveryGraphWnd&) {
            ++saves;
            return 0;
        }});
        f.log->gate.Reset();
        f.page->StartScan(0);
        ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->blocked.load() == 1; }, 10000));
        UiItem* save = f.page->Strip().Item(kStripSave);
        ASSERT_NE(save, nullptr);
        EXPECT_FALSE(save->IsVisible());
        EXPECT_EQ(f.page->SendMessage(WM_COMMAND, kPageSaveScan, 0), -1) << "a running scan is not saved";
        f.log->gate.Set();
        ASSERT_TRUE(WaitEnded(*f.page, *f.graph));
        EXPECT_EQ(saves, 0);

        EXPECT_TRUE(save->IsVisible());
        EXPECT_EQ(save->IsEnabled(), c.enabled);
        const auto* button = dynamic_cast<const UiBtnWithoutWnd*>(save);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Text(), LoadLangString("SaveScanBtn"));
        wiztest::Click(&f.page->Strip(), wiztest::Centre(save->GetRect()));
        EXPECT_EQ(saves, c.enabled ? 1 : 0);
        f.prompts.texts.clear();
        f.prompts.answer = platform::ui::IDCANCEL;
        f.page->Strip().SendMessage(WM_COMMAND, kStripHome, 0);
        wiztest::Deliver();
        EXPECT_TRUE(f.prompts.texts.empty()) << "saved or nothing found: Home asks nothing";
        EXPECT_EQ(f.parent.Count(kPageGoHome), 1);
        SetResultsPageHooks({});
    }
}

TEST(ResultsPage, TheStopQuestionClosesWhenTheScanEnds) {
    wiztest::ModalBoxes boxes;
    Fixture f({3, 0, false});
    platform::ui::SetPromptsOverride(&boxes);
    // The scan has made its last report (the question holds a scan that
    // still reports) and ends while the user has not answered yet.
    f.log->endGate.Reset();
    f.page->StartScan(0);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->atEnd.load() == 1; }, 10000));
    boxes.whileOpen = [&] { f.log->endGate.Set(); };
    f.page->Strip().SendMessage(WM_COMMAND, kStripStop, 0);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{LoadLangString("Sure2Stop")});
    EXPECT_EQ(boxes.leftOpen, 0) << "the question outlived the scan";
    EXPECT_FALSE(f.page->Strip().IsUserStopped());
    EXPECT_TRUE(WaitEnded(*f.page, *f.graph));
}

}  // namespace
