// The main dialog over a driver with fake controllers and a made-up machine:
// page switching with the step bar, device changes (pending while the
// location page is hidden, a refresh when it is shown, a lost scan device),
// the exit question, the import's extension check, the menu's update entry,
// and the whole wizard from the file types to the results and home again by
// clicking.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <deque>

#include "app/ResourceManager.h"
#include "app/advert/ShowAdDlg.h"
#include "app/common/ProgramClosing.h"
#include "app/settings/Settings.h"
#include "app/update/CheckUpdate.h"
#include "platform/ui/DeviceChangeSource.h"
#include "platform/ui/PumpingWait.h"
#include "tests/support/KeyPress.h"
#include "tests/wizard/FakeScanSupport.h"
#include "tests/wizard/ModalBoxes.h"
#include "tests/support/TabWalk.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/main/CQMTUIDlg.h"
#include "wizard/main/MainDialogHooks.h"
#include "app/skin/UiCheckBtnWithoutWnd.h"
#include "wizard/pages/SelHardDiskWnd.h"
#include "wizard/results/ResultsPageHooks.h"
#include "browser/bars/CButtonEx.h"
#include "browser/bars/CWndRightCommand.h"
#include "browser/control/CFileSelCtrl.h"
#include "browser/control/CFileSelCtrlContainer.h"
#include "browser/control/CWndRightView.h"
#include "browser/bars/CFileIconCommand.h"
#include "browser/lists/CFileIconCtrl.h"
#include "browser/lists/CFileListCtrl.h"
#include "browser/views/CFileTreeCtrl.h"
#include "browser/views/CWndLeftView.h"
#include "browser/views/CWndTabCtrl.h"
#include <QDir>
#include <QImage>

namespace {

using namespace UiCtrl;
using namespace tabwalk;
using platform::ui::LParam;
using platform::ui::WM_DEVICECHANGE;

LParam From(QWidget* page) { return reinterpret_cast<LParam>(page); }

// Message boxes answered with a chosen button; an open-file answer.
class Answers : public platform::ui::Prompts {
public:
    int answer = platform::ui::IDOK;
    std::optional<std::string> openPath;
    std::vector<std::string> texts;
    Answers() { platform::ui::SetPromptsOverride(this); }
    ~Answers() override { platform::ui::SetPromptsOverride(nullptr); }
    int MessageBox(QWidget*, const std::string& text, const std::string&, int) override {
        texts.push_back(text);
        return answer;
    }
    std::optional<std::string> OpenFileName(QWidget*, const std::string&, const std::string&) override {
        return openPath;
    }
    std::optional<std::string> SaveFileName(QWidget*, const std::string&, const std::string&,
                                            const std::string&) override {
        return {};
    }
    std::optional<std::string> ChooseFolder(QWidget*, const std::string&, const std::string&) override { return {}; }
    int Count(const char* key) const {
        int n = 0;
        for (const auto& t : texts) n += t == LoadLangString(key) ? 1 : 0;
        return n;
    }
};

struct Fixture {
    explicit Fixture(wiztest::FakeScan scan = {}, MainDialogHooks mainHooks = {},
                     std::vector<PartitionEntry> partitions = {wiztest::Volume("System", "/", FsType::kNtfs)})
        : graph(wiztest::MakeFakeGraph(scan, log)) {
        // No hooks an earlier test may have left behind.
        SetResultsPageHooks({});
        SetMainDialogHooks(std::move(mainHooks));
        source.partitions = std::move(partitions);
        source.mounted = {{"/", {"1.00 GB free of 2.00 GB", 50.0f}}};
        dialog = std::make_unique<CQMTUIDlg>(graph.get());
        dialog->Initialise();
        dialog->show();
        WaitLocationIdle();
    }
    // The location page reads the machine on a timer; refreshes wait for it.
    void WaitLocationIdle() {
        ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !dialog->LocationPage().IsPolling(); }, 10000));
        wiztest::Deliver();
    }
    // Clicks an item of the step bar; its command goes through the page to
    // the dialog, which shows `expected`.
    void ClickStep(UiItem* item, QWidget* expected) {
        ASSERT_NE(item, nullptr);
        // The bar shows the items of its step when it paints (offscreen
        // windows are painted only when asked).
        dialog->StepBar().repaint();
        wiztest::Click(&dialog->StepBar(), wiztest::Centre(item->GetRect()));
        ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return dialog->CurrentPage() == expected; }, 5000));
    }
    ~Fixture() {
        dialog.reset();
        SetMainDialogHooks({});
        // The closing flag is process-wide; later tests start afresh.
        graph->SetClosing(false);
        ProgramClosing() = false;
    }
    // The scan has ended and what the page does at its end (a deep pass,
    // say) has run to its own end too.
    bool ScanEnded() {
        const auto ended = [&] {
            RecoveryProgressWnd& strip = dialog->ResultsPage().Strip();
            return !strip.IsRunning() && !strip.HasClock() && !graph->IsScanRunning();
        };
        for (int pass = 0; pass < 2; ++pass) {
            if (!platform::ui::WaitWhilePumping(ended, 20000)) return false;
            wiztest::Deliver();
        }
        return ended();
    }

    wiztest::FakeSource source;
    Answers prompts;
    std::shared_ptr<wiztest::ScanLog> log = std::make_shared<wiztest::ScanLog>();
    std::unique_ptr<RecoveryGraph> graph;
    std::unique_ptr<CQMTUIDlg> dialog;
};

TEST(MainDialog, NextBackScanAndHomeSwitchPagesAndSteps) {
    Fixture f({0, 4, true});
    CQMTUIDlg& d = *f.dialog;
    EXPECT_EQ(d.CurrentPage(), &d.FileTypePage());
    EXPECT_EQ(d.StepBar().Step(), 0);
    ASSERT_NE(d.FindCaptionItem(kMainImport), nullptr);

    d.OnClickCmd(kMainNext, From(&d.FileTypePage()));
    EXPECT_EQ(d.CurrentPage(), &d.LocationPage());
    EXPECT_EQ(d.StepBar().Step(), 2);
    EXPECT_TRUE(d.LocationPage().isVisible());
    EXPECT_FALSE(d.FileTypePage().isVisible());
    EXPECT_FALSE(d.FindCaptionItem(kMainImport)->IsEnabled());

    d.OnClickCmd(kMainBack, From(&d.LocationPage()));
    EXPECT_EQ(d.CurrentPage(), &d.FileTypePage());
    EXPECT_EQ(d.StepBar().Step(), 0);
    EXPECT_TRUE(d.FindCaptionItem(kMainImport)->IsEnabled());

    // Now by the step bar's items, as the user goes: Next, then Scan on the
    // system volume the location page selects by itself.
    f.ClickStep(d.StepBar().NextItem(), &d.LocationPage());
    f.WaitLocationIdle();
    const bool captionButtons = d.CaptionButtonsFlag();
    f.ClickStep(d.StepBar().ScanItem(), &d.ResultsPage());
    EXPECT_EQ(d.CurrentPage(), &d.ResultsPage());
    EXPECT_FALSE(d.StepBar().isVisible());
    EXPECT_NE(d.CaptionButtonsFlag(), captionButtons);
    ASSERT_TRUE(f.ScanEnded());
    // The quick pass found nothing: the deep pass ran by itself.
    EXPECT_EQ(f.log->Count(kScanDeep), 1);
    EXPECT_EQ(f.graph->GetFoundFiles(), 4);

    d.ResultsPage().Strip().SendMessage(platform::ui::WM_COMMAND, kStripHome, 0);
    wiztest::Deliver();
    EXPECT_EQ(d.CurrentPage(), &d.FileTypePage());
    EXPECT_TRUE(d.StepBar().isVisible());
    EXPECT_EQ(d.StepBar().Step(), 0);
    EXPECT_FALSE(d.ResultsPage().isVisible());
    EXPECT_EQ(d.CaptionButtonsFlag(), captionButtons);
}

// The window does not shrink below the size at which every page's controls
// fit: asked for less, it keeps that size, and the results strip's buttons
// stay inside it.
TEST(MainDialog, TheWindowKeepsTheSmallestSizeAtWhichEveryControlFits) {
    Fixture f({3, 4, true});
    CQMTUIDlg& d = *f.dialog;
    d.resize(500, 350);
    wiztest::Deliver();
    EXPECT_EQ(d.size(), QSize(900, 600));
    f.ClickStep(d.StepBar().NextItem(), &d.LocationPage());
    f.WaitLocationIdle();
    f.ClickStep(d.StepBar().ScanItem(), &d.ResultsPage());
    ASSERT_TRUE(f.ScanEnded());
    wiztest::Deliver();
    d.resize(640, 480);
    wiztest::Deliver();
    EXPECT_EQ(d.size(), QSize(900, 600));
    RecoveryProgressWnd& strip = d.ResultsPage().Strip();
    for (int id : {kStripSave, kStripHome, kStripRecover}) {
        UiItem* item = strip.Item(id);
        ASSERT_NE(item, nullptr) << id;
        const QPoint corner = strip.mapTo(&d, QPoint(item->GetRect().right, item->GetRect().bottom));
        EXPECT_TRUE(d.rect().contains(corner)) << id;
    }
}


// Every page's controls by the keyboard alone: Tab walks them with a frame
// drawn around the focused one, Space toggles a tile, Return presses Next and
// Scan and picks a volume.
TEST(MainDialog, TheKeyboardWalksAndPressesEveryPagesControls) {
    Fixture f({3, 4, true});
    CQMTUIDlg& d = *f.dialog;
    SelFileTypeWnd& types = d.FileTypePage();
    // The first page: Tab gives a tile the focus, and a frame shows it.
    const QImage unfocused = types.grab().toImage();
    qvtest::PressKey(&d, Qt::Key_Tab);
    const FocusStop first = FocusOf(d);
    ASSERT_NE(first.item, 0) << "Tab showed no focus";
    ASSERT_TRUE(TabTo(d, &types, 101));
    types.repaint();
    EXPECT_NE(types.grab().toImage(), unfocused) << "the focus is not seen";
    ASSERT_FALSE(types.CheckItem(101)->IsChecked());
    qvtest::PressKey(&d, Qt::Key_Space);
    wiztest::Deliver();
    EXPECT_TRUE(types.CheckItem(101)->IsChecked()) << "Space toggles the tile";
    // Every tile and Next are stops of the round.
    for (int id = 100; id <= 107; ++id) EXPECT_TRUE(TabTo(d, &types, id)) << id;
    ASSERT_TRUE(TabTo(d, &d.StepBar(), d.StepBar().NextItem()->Id()));
    qvtest::PressKey(&d, Qt::Key_Return);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return d.CurrentPage() == &d.LocationPage(); }, 5000));
    f.WaitLocationIdle();

    // The location page: a volume tile is a stop; Space picks it; Return scans.
    bool tileReached = false;
    for (int i = 0; i < 30 && !tileReached; ++i) {
        qvtest::PressKey(&d, Qt::Key_Tab);
        const FocusStop at = FocusOf(d);
        auto* host = dynamic_cast<ItemFocusHost*>(at.widget);
        tileReached = host != nullptr &&
                      dynamic_cast<SelHardDiskWnd::PartitionContainerWnd::VolumeItem*>(
                          FindItem(host->FocusItems(), at.item)) != nullptr;
    }
    ASSERT_TRUE(tileReached) << "no volume tile took the focus";
    // Space picks the focused tile; Return, with a tile picked, presses Scan.
    qvtest::PressKey(&d, Qt::Key_Space);
    wiztest::Deliver();
    ASSERT_NE(d.LocationPage().SelectedTile(), nullptr);
    qvtest::PressKey(&d, Qt::Key_Return);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return d.CurrentPage() == &d.ResultsPage(); }, 5000));
    ASSERT_TRUE(f.ScanEnded());
    wiztest::Deliver();

    // The results page: its strip's buttons are stops; Return on Home goes home.
    RecoveryProgressWnd& strip = d.ResultsPage().Strip();
    EXPECT_TRUE(TabTo(d, &strip, kStripSave));
    ASSERT_TRUE(TabTo(d, &strip, kStripHome));
    qvtest::PressKey(&d, Qt::Key_Return);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return d.CurrentPage() == &d.FileTypePage(); }, 5000));
}

TEST(MainDialog, DeviceChangesWaitForTheLocationPageOrRefreshIt) {
    Fixture f;
    CQMTUIDlg& d = *f.dialog;
    const int startsBefore = f.source.starts;
    d.SendMessage(WM_DEVICECHANGE, platform::ui::kDeviceArrival, 0);
    wiztest::Deliver();
    EXPECT_TRUE(d.DeviceChangePending());
    EXPECT_EQ(f.source.starts, startsBefore);

    // Next refreshes the location page once and clears the mark.
    d.OnClickCmd(kMainNext, From(&d.FileTypePage()));
    wiztest::Deliver();
    EXPECT_FALSE(d.DeviceChangePending());
    const int afterNext = f.source.starts;
    EXPECT_EQ(afterNext, startsBefore + 1);
    f.WaitLocationIdle();

    // While the location page is shown, a change refreshes it at once.
    d.SendMessage(WM_DEVICECHANGE, platform::ui::kDevNodesChanged, 0);
    wiztest::Deliver();
    EXPECT_FALSE(d.DeviceChangePending());
    EXPECT_EQ(f.source.starts, afterNext + 1);
}

TEST(MainDialog, ARemovedVolumeStopsTheScanOfALostDeviceOnce) {
    Fixture f({2, 4, true});
    CQMTUIDlg& d = *f.dialog;
    f.log->gate.Reset();
    f.ClickStep(d.StepBar().NextItem(), &d.LocationPage());
    f.WaitLocationIdle();
    f.ClickStep(d.StepBar().ScanItem(), &d.ResultsPage());
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->blocked.load() == 1; }, 10000));
    f.source.ready = false;
    d.SendMessage(WM_DEVICECHANGE, platform::ui::kDeviceRemoveComplete, platform::ui::kDevTypeVolume);
    d.SendMessage(WM_DEVICECHANGE, platform::ui::kDevNodesChanged, 0);
    ASSERT_TRUE(f.ScanEnded());
    wiztest::Deliver();
    EXPECT_EQ(f.prompts.Count("LostDevice"), 1);
    EXPECT_GE(f.log->stops.load(), 1);
    EXPECT_EQ(f.log->Count(kScanDeep), 0);
    f.log->gate.Set();
}

TEST(MainDialog, ExitAsksFirst) {
    struct Case {
        int answer;
        bool closes;
    } cases[] = {{platform::ui::IDCANCEL, false}, {platform::ui::IDOK, true}};
    for (const Case& c : cases) {
        Fixture f;
        f.prompts.answer = c.answer;
        f.dialog->OnClickCmd(kMainExit, 0);
        wiztest::Deliver();
        EXPECT_EQ(f.prompts.Count("ExitNow"), 1);
        EXPECT_EQ(f.dialog->IsClosed(), c.closes);
        EXPECT_EQ(f.dialog->ResultsPage().Browser() == nullptr, c.closes);
    }
    // During a scan the question says that what it found is lost.
    Fixture f;
    f.prompts.answer = platform::ui::IDCANCEL;
    f.log->gate.Reset();
    f.dialog->ResultsPage().StartScan(0);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->blocked.load() == 1; }, 10000));
    f.dialog->OnClickCmd(kMainExit, 0);
    EXPECT_EQ(f.prompts.Count("ExitDuringScan"), 1);
    EXPECT_EQ(f.prompts.Count("ExitNow"), 0);
    EXPECT_FALSE(f.dialog->IsClosed());
    f.log->gate.Set();
    EXPECT_TRUE(f.ScanEnded());
}

// The question that fits the dialog's state, with its count of files.
std::string WithCount(const char* key, int files) {
    std::string text = LoadLangString(key);
    text.replace(text.find("%d"), 2, std::to_string(files));
    return text;
}

// Shows the results page as Scan does and waits, with the scan held at its
// gate when `held`, or until it has ended.
void ScanFromTheLocationPage(Fixture& f, bool held) {
    if (held) f.log->gate.Reset();
    f.dialog->OnClickCmd(kMainScan, From(&f.dialog->LocationPage()));
    ASSERT_EQ(f.dialog->CurrentPage(), &f.dialog->ResultsPage());
    if (held) {
        ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->blocked.load() == 1; }, 10000));
    } else {
        ASSERT_TRUE(f.ScanEnded());
    }
}

// Every way of closing the main window asks first: the close button's
// command and the window manager's close (Alt+F4, the task bar), whatever
// the dialog shows; the question says what would be lost (nothing, the
// running scan, the files found and not saved) and No keeps everything.
TEST(MainDialog, EveryWayOfClosingAsksTheQuestionThatFits) {
    enum class State { Start, Scanning, Results, Saved };
    enum class Way { Button, WindowManager };
    struct Case {
        const char* what;
        State state;
        Way way;
        int answer;
    } cases[] = {
        {"start page, window manager, No", State::Start, Way::WindowManager, platform::ui::IDCANCEL},
        {"start page, window manager, Yes", State::Start, Way::WindowManager, platform::ui::IDOK},
        {"scan running, window manager, No", State::Scanning, Way::WindowManager, platform::ui::IDCANCEL},
        {"scan running, window manager, Yes", State::Scanning, Way::WindowManager, platform::ui::IDOK},
        {"results, window manager, No", State::Results, Way::WindowManager, platform::ui::IDCANCEL},
        {"results, close button, No", State::Results, Way::Button, platform::ui::IDCANCEL},
        {"results, close button, Yes", State::Results, Way::Button, platform::ui::IDOK},
        {"saved results, window manager, No", State::Saved, Way::WindowManager, platform::ui::IDCANCEL},
        {"saved results, close button, No", State::Saved, Way::Button, platform::ui::IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f({3, 0, false});
        std::string expected = LoadLangString("ExitNow");
        if (c.state == State::Scanning) {
            ScanFromTheLocationPage(f, true);
            expected = LoadLangString("ExitDuringScan");
        } else if (c.state != State::Start) {
            ScanFromTheLocationPage(f, false);
            expected = WithCount("ExitWithResults", 3);
            if (c.state == State::Saved) {
                SetResultsPageHooks(ResultsPageHooks{.saveScan = [](RecoveryGraphWnd&) { return 0; }});
                ASSERT_EQ(f.dialog->ResultsPage().SendMessage(platform::ui::WM_COMMAND, kPageSaveScan, 0), 0);
                // Saved: the plain question, as on any other page.
                expected = LoadLangString("ExitNow");
            }
        }
        f.prompts.texts.clear();
        f.prompts.answer = c.answer;
        if (c.way == Way::WindowManager) {
            ASSERT_NE(f.dialog->windowHandle(), nullptr);
            f.dialog->windowHandle()->close();
        } else {
            f.dialog->OnClickCmd(kMainExit, 0);
        }
        wiztest::Deliver();
        EXPECT_EQ(f.prompts.texts, std::vector<std::string>{expected});
        const bool closes = c.answer == platform::ui::IDOK;
        EXPECT_EQ(f.dialog->IsClosed(), closes);
        EXPECT_EQ(f.dialog->isVisible(), !closes);
        if (!closes && c.state == State::Scanning) {
            EXPECT_TRUE(f.dialog->ResultsPage().Strip().IsRunning()) << "No left the scan running";
        }
        if (!closes && c.state == State::Results) {
            EXPECT_EQ(f.graph->GetRootNodes().size(), 1u) << "No kept the results";
        }
        f.log->gate.Set();
        SetResultsPageHooks({});
    }
}

// An exit question asked while a scan runs does not outlive the scan: when
// it ends by itself the question closes and the one that fits its results
// is asked instead; No keeps them.
TEST(MainDialog, TheExitQuestionOfARunningScanChangesWhenTheScanEnds) {
    Fixture f({3, 0, false});
    ScanFromTheLocationPage(f, true);
    wiztest::ModalBoxes boxes;
    boxes.steps = {[&](QDialog&) { f.log->gate.Set(); }, [](QDialog& box) { box.reject(); }};
    f.dialog->OnClickCmd(kMainExit, 0);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{LoadLangString("ExitDuringScan"), WithCount("ExitWithResults", 3)}));
    EXPECT_EQ(boxes.leftOpen, 0) << "the question outlived the scan";
    EXPECT_FALSE(f.dialog->IsClosed());
    EXPECT_TRUE(f.ScanEnded());
    EXPECT_EQ(f.graph->GetRootNodes().size(), 1u);
}

// The title is painted in the window's own caption strip: what is on the
// screen right after a switch is what a fresh paint shows, the new title.
TEST(MainDialog, ALanguageSwitchRetitlesTheWindow) {
    const std::vector<std::string> files = {"English.dat", "Japanese.dat", "Deutsch.dat",
                                            "French.dat",  "Spanish.dat",  "Portuguesa(Br).dat"};
    Fixture f;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.dialog.get()));
    const QRect strip(0, 0, f.dialog->width(), HomeBaseDialog::kCaptionHeight);
    const auto onScreen = [&] {
        QCoreApplication::processEvents();
        return f.dialog->screen()
            ->grabWindow(f.dialog->winId(), 0, 0, strip.width(), strip.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto painted = [&] { return f.dialog->grab(strip).toImage().convertToFormat(QImage::Format_RGB32); };
    std::vector<QImage> shown = {onScreen()};
    const std::pair<int, const char*> switches[] = {{2, "Quarvelton Datenrettung"}, {0, "Quarvelton Data Recovery"}};
    for (const auto& [index, title] : switches) {
        SCOPED_TRACE(title);
        ASSERT_EQ(f.dialog->SwitchLanguage(index, files), 0);
        EXPECT_EQ(f.dialog->windowTitle().trimmed(), QString(title));
        shown.push_back(onScreen());
        EXPECT_EQ(shown.back(), painted());
    }
    EXPECT_NE(shown[1], shown[0]) << "the German title looks different";
}

// The menu's items, highlighted or not, show their text: enough pixels of
// each item differ clearly from the item's own background.
TEST(MainDialog, MenuItemsShowTheirTextHighlightedOrNot) {
    QMenu menu;
    StyleMainMenu(menu);
    QAction* about = menu.addAction("About Quarvelton");
    QAction* help = menu.addAction("Help and support");
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(about);
    QCoreApplication::processEvents();
    const QImage picture = menu.grab().toImage();
    for (QAction* action : {about, help}) {
        SCOPED_TRACE(action->text().toStdString());
        const QRect item = menu.actionGeometry(action).adjusted(2, 2, -2, -2);
        ASSERT_TRUE(picture.rect().contains(item));
        const QColor background = picture.pixelColor(item.left() + 1, item.top() + 1);
        int text = 0;
        for (int y = item.top(); y <= item.bottom(); ++y)
            for (int x = item.left(); x <= item.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                const int distance = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                                     std::abs(c.blue() - background.blue());
                text += distance > 200 ? 1 : 0;
            }
        EXPECT_GT(text, 30);
    }
    menu.close();
}

TEST(MainDialog, ImportTakesOnlyScanResultFilesAndKeepsThePath) {
    struct Case {
        const char* path;
        bool loads;
        int result;
    } cases[] = {
        {"/tmp/Saved Scans/Scan.RSF", true, 0},
        {"/tmp/scan.rsf", false, -3},
        {"/tmp/scan.rsf.bak", true, -2},
        {"rsf", true, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Fixture f;
        std::string loaded;
        SetMainDialogHooks(MainDialogHooks{.loadScan = [&](QWidget*, const std::string& path, bool*) {
            loaded = path;
            return c.loads;
        }});
        f.prompts.openPath = c.path;
        QWidget* page = nullptr;
        EXPECT_EQ(f.dialog->OnImportScanResult(&page), c.result);
        if (c.result == -2) {
            EXPECT_EQ(f.prompts.Count("InvalidRsf"), 1);
            EXPECT_TRUE(loaded.empty());
        } else {
            EXPECT_EQ(loaded, c.path);
        }
        EXPECT_EQ(page, c.result == 0 ? static_cast<QWidget*>(&f.dialog->ResultsPage()) : nullptr);
        EXPECT_EQ(f.prompts.Count("ImportFailed"), c.result == -3 ? 1 : 0);
        SetMainDialogHooks({});
    }
    Fixture f;
    f.prompts.openPath.reset();
    EXPECT_EQ(f.dialog->OnImportScanResult(nullptr), -1);
}

}  // namespace

TEST(MainDialog, OpensTheAdvertAtStartUpUnlessShowAdIsZero) {
    for (const std::string showAd : {"1", "0"}) {
        settings::WriteString("ShowAd", showAd);
        // An address the page refuses at once: no test asks an outside server.
        Fixture f({}, MainDialogHooks{.openAdvert = [](QWidget* owner) {
                      return OpenAdvertWindow(owner, ShowAdDlg::Options{.url = "file:///nothing"});
                  }});
        ShowAdDlg* advert = f.dialog->Advert();
        ASSERT_EQ(advert != nullptr, showAd == "1") << showAd;
        if (advert == nullptr) continue;
        EXPECT_EQ(advert->parentWidget(), f.dialog.get()) << "owned by the modal main dialog, so it takes input";
        wiztest::Deliver();
        EXPECT_FALSE(advert->isVisible());
        EXPECT_EQ(advert->GetState(), ShowAdDlg::State::Closed);
    }
    settings::WriteString("ShowAd", "1");
}

TEST(MainDialog, TheMenusUpdateEntryOpensTheUpdateCheck) {
    Fixture f;
    bool picked = false, opened = false, reported = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu != nullptr && !picked) {
            for (QAction* action : menu->actions())
                if (action->data().toInt() == 8) {
                    picked = true;
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
        }
        if (auto* check = dynamic_cast<CheckUpdate*>(QApplication::activeModalWidget()); check != nullptr) {
            opened = true;
            if (check->IsChecking()) return;
            // The program's site has an example name that resolves nowhere:
            // the check says the site could not be reached.
            reported = check->StatusText() == LoadLangString("UpdateSiteUnreachable");
            check->SendMessage(platform::ui::WM_COMMAND, CheckUpdate::kOkItem, 0);
        }
    });
    poll.start(20);
    QTimer::singleShot(15000, [] {
        if (QWidget* stuck = QApplication::activeModalWidget()) stuck->close();
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
    f.dialog->OnClickMenu();
    poll.stop();
    EXPECT_TRUE(picked) << "the menu has an update entry";
    EXPECT_TRUE(opened);
    EXPECT_TRUE(reported);
}

// ---- The keyboard on each page, by real key presses ----


// The first page: Space toggles the focused card, Return presses Next and
// leaves the card as it was.
TEST(MainDialogKeyboard, OnTheFirstPageReturnOnACardPressesNext) {
    Fixture f;
    CQMTUIDlg& d = *f.dialog;
    SelFileTypeWnd& types = d.FileTypePage();
    ASSERT_TRUE(TabTo(d, &types, 101));
    const bool before = types.CheckItem(101)->IsChecked();
    qvtest::PressKey(&d, Qt::Key_Space);
    wiztest::Deliver();
    ASSERT_NE(types.CheckItem(101)->IsChecked(), before) << "Space toggles the card";
    qvtest::PressKey(&d, Qt::Key_Return);
    wiztest::Deliver();
    EXPECT_NE(types.CheckItem(101)->IsChecked(), before) << "Return toggled the card back";
    EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return d.CurrentPage() == &d.LocationPage(); }, 5000))
        << "Return presses Next";
}

// The first page: Tab walks every card and the step bar's buttons in reading
// order, each with a visible focus.
TEST(MainDialogKeyboard, OnTheFirstPageTabWalksEveryControlInReadingOrder) {
    Fixture f;
    CQMTUIDlg& d = *f.dialog;
    const TabWalk walk = WalkTab(d, 60);
    ExpectReadableRound(d, walk);
    SelFileTypeWnd& types = d.FileTypePage();
    for (int id = 100; id <= 107; ++id)
        EXPECT_GE(IndexOf<SelFileTypeWnd>(walk, [&](const FocusStop& s, auto* w) { return w == &types && s.item == id; }), 0)
            << "card " << id;
    EXPECT_GE(IndexOf<QWidget>(walk, [&](const FocusStop& s, auto* w) { return w == &d.StepBar() && s.item == d.StepBar().NextItem()->Id(); }), 0)
        << "Next";
}

// The location page with two partitions: Tab reaches every stop with a
// visible focus, both rows among them (the first one too); Up and Down choose
// the row above and below; Return with a row chosen presses Scan for it.
TEST(MainDialogKeyboard, OnTheLocationPageTabReachesEveryRowAndReturnScansTheChosenOne) {
    Fixture f({3, 5, true}, {},
              {wiztest::Volume("System", "/", FsType::kNtfs), wiztest::Volume("Data", "/data", FsType::kNtfs)});
    CQMTUIDlg& d = *f.dialog;
    f.ClickStep(d.StepBar().NextItem(), &d.LocationPage());
    f.WaitLocationIdle();
    SelHardDiskWnd::PartitionContainerWnd* rows = d.LocationPage().HardDiskGroup().List();
    ASSERT_EQ(rows->GetCount(), 2);

    const TabWalk walk = WalkTab(d, 60);
    ExpectReadableRound(d, walk);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const int at = IndexOf<SelHardDiskWnd::PartitionContainerWnd>(walk, [&](const FocusStop& s, auto* w) {
            return w == rows && static_cast<UiItem*>(rows->Tile(row)) == rows->Item(s.item);
        });
        EXPECT_GE(at, 0) << "Tab never reached the row";
    }

    // Up and Down choose among the rows.
    ASSERT_TRUE(rows->FocusRow(0));
    wiztest::Deliver();
    ASSERT_EQ(d.LocationPage().SelectedTile(), rows->Tile(0));
    for (const auto& [key, row] : {std::pair{Qt::Key_Down, 1}, {Qt::Key_Down, 1}, {Qt::Key_Up, 0}, {Qt::Key_Down, 1}}) {
        qvtest::PressKey(&d, key);
        wiztest::Deliver();
        EXPECT_EQ(d.LocationPage().SelectedTile(), rows->Tile(row)) << (key == Qt::Key_Down ? "down" : "up");
        EXPECT_EQ(rows->FocusedRow(), row);
    }

    // Return with a row chosen: Scan, of that row.
    qvtest::PressKey(&d, Qt::Key_Return);
    EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return d.CurrentPage() == &d.ResultsPage(); }, 5000))
        << "Return presses Scan";
    const std::optional<PartitionEntry> target = f.graph->GetScanTarget();
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->label, "Data");
    EXPECT_TRUE(f.ScanEnded());
}

// The results page while the scan runs: Stop and Pause and the browser's
// controls in reading order, each with a visible focus.
TEST(MainDialogKeyboard, OnTheScanPageTabWalksEveryControlInReadingOrder) {
    Fixture f({3, 5, true});
    CQMTUIDlg& d = *f.dialog;
    f.log->gate.Reset();
    f.ClickStep(d.StepBar().NextItem(), &d.LocationPage());
    f.WaitLocationIdle();
    f.ClickStep(d.StepBar().ScanItem(), &d.ResultsPage());
    RecoveryProgressWnd& strip = d.ResultsPage().Strip();
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return f.log->blocked.load() == 1; }, 10000));
    wiztest::Deliver();
    const TabWalk walk = WalkTab(d, 80);
    ExpectReadableRound(d, walk);
    for (int id : {kStripPause, kStripStop})
        EXPECT_GE(IndexOf<RecoveryProgressWnd>(walk, [&](const FocusStop& s, auto* w) { return w == &strip && s.item == id; }), 0)
            << id;
    f.log->gate.Set();
    EXPECT_TRUE(f.ScanEnded());
}

// The results page after a scan whose top folder holds no file: Tab leaves
// the file list and reaches, in reading order, Save, Home, Recover, the Path
// and Type tabs, the search and view buttons, the folder tree, the list's
// select-all box and the file list, each with a visible focus (the empty list
// too). Return on the box or the tree presses Recover. In the icon view its own
// select-all box is a stop before the icons. With
// QV_SCREENSHOT_DIR set, the window is saved after each press.
TEST(MainDialogKeyboard, OnTheResultsPageTabReachesEveryControlWithAVisibleFocus) {
    Fixture f({3, 5, true});
    CQMTUIDlg& d = *f.dialog;
    f.ClickStep(d.StepBar().NextItem(), &d.LocationPage());
    f.WaitLocationIdle();
    f.ClickStep(d.StepBar().ScanItem(), &d.ResultsPage());
    ASSERT_TRUE(f.ScanEnded());
    RecoveryGraphWnd& page = d.ResultsPage();
    ASSERT_NE(page.Browser(), nullptr);
    FileSelCtrl::CFileSelCtrlContainer* container = page.Browser()->Container();
    ASSERT_NE(container, nullptr);
    FileSelCtrl::CFileListCtrl& list = container->RightView().ReportList();
    ASSERT_EQ(list.model()->rowCount(), 0) << "the list should show an empty folder";
    list.setFocus(Qt::TabFocusReason);
    wiztest::Deliver();
    ASSERT_TRUE(list.hasFocus());

    const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (!shots.isEmpty()) QDir().mkpath(shots);
    const TabWalk walk = WalkTab(d, 80, [&](int press) {
        if (shots.isEmpty()) return;
        const QString name = QStringLiteral("results-focus-tab-%1.png").arg(press + 1, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(d.grab().save(QDir(shots).filePath(name))) << name.toStdString();
    });
    ASSERT_GE(walk.stops.size(), 2u);
    EXPECT_NE(walk.stops[0].widget, &list) << "Tab leaves the file list";
    ExpectReadableRound(d, walk);

    const auto stripItem = [&](int id) {
        return IndexOf<RecoveryProgressWnd>(walk, [&](const FocusStop& s, auto* w) { return w == &page.Strip() && s.item == id; });
    };
    const auto button = [&](int id) {
        return IndexOf<FileSelCtrl::CButtonEx>(walk, [&](const FocusStop&, auto* w) { return w->Id() == id; });
    };
    const auto tab = [&](int id) {
        return IndexOf<FileSelCtrl::CWndTabCtrl>(walk, [&](const FocusStop& s, auto*) { return s.item == id; });
    };
    const std::pair<const char*, int> wanted[] = {
        {"Save", stripItem(kStripSave)},
        {"Home", stripItem(kStripHome)},
        {"Recover", stripItem(kStripRecover)},
        {"the Path tab", tab(FileSelCtrl::CWndLeftView::kPathTab)},
        {"the Type tab", tab(FileSelCtrl::CWndLeftView::kTypeTab)},
        {"the search", button(FileSelCtrl::CWndRightCommand::kSearch)},
        {"the icon view", button(FileSelCtrl::CWndRightCommand::kIconView)},
        {"the details view", button(FileSelCtrl::CWndRightCommand::kReportView)},
        {"the preview view", button(FileSelCtrl::CWndRightCommand::kPreviewView)},
        {"the folder tree", IndexOf<FileSelCtrl::CFileTreeCtrl>(walk, [](const FocusStop&, auto*) { return true; })},
        {"the list's select-all box", IndexOf<FileSelCtrl::CHeaderCtrlEx>(walk, [](const FocusStop&, auto*) { return true; })},
        {"the file list", IndexOf<FileSelCtrl::CFileListCtrl>(walk, [](const FocusStop&, auto*) { return true; })},
    };
    for (const auto& [name, index] : wanted) {
        SCOPED_TRACE(name);
        EXPECT_GE(index, 0) << "Tab never reached it";
    }
    const int box = wanted[10].second, fileList = wanted[11].second;
    EXPECT_EQ(box + 1, fileList) << "the select-all box comes right before the list it heads";

    // Return on the box is not the box's: the page's Recover.
    // So is Return on the folder tree.
    int recoveries = 0;
    SetResultsPageHooks({.recover = [&](RecoveryGraphWnd&, CFileNode* node) {
        recoveries += node == nullptr ? 1 : 100;
        return 0;
    }});
    QWidget* tree = walk.stops[static_cast<std::size_t>(wanted[9].second)].widget;
    for (QWidget* stop : {static_cast<QWidget*>(&list.Header()), tree}) {
        SCOPED_TRACE(Describe(d, {stop, 0}));
        recoveries = 0;
        ASSERT_TRUE(TabTo(d, stop, 0));
        qvtest::PressKey(&d, Qt::Key_Return);
        EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return recoveries != 0; }, 5000));
        EXPECT_EQ(recoveries, 1) << "Return did not press Recover (of the checked files)";
    }
    SetResultsPageHooks({});

    // Space on the focused Type tab shows the type tree.
    FileSelCtrl::CWndLeftView& left = container->LeftView();
    ASSERT_TRUE(TabTo(d, &left.Tabs(), FileSelCtrl::CWndLeftView::kTypeTab));
    qvtest::PressKey(&d, Qt::Key_Space);
    EXPECT_EQ(left.Tabs().SelectedId(), FileSelCtrl::CWndLeftView::kTypeTab);
    EXPECT_TRUE(left.TypeTree().isVisible());
    EXPECT_FALSE(left.PathTree().isVisible());

    // The icon view, chosen by the keyboard: its select-all box is a stop
    // with a visible focus, right before the icons it checks.
    FileSelCtrl::CWndRightView& right = container->RightView();
    ASSERT_TRUE(TabTo(d, &right.CommandStrip().Button(FileSelCtrl::CWndRightCommand::kIconView), 0));
    qvtest::PressKey(&d, Qt::Key_Space);
    ASSERT_TRUE(right.IconView().isVisible());
    const TabWalk icons = WalkTab(d, 80);
    ExpectReadableRound(d, icons);
    const int selectAll = IndexOf<FileSelCtrl::CFileIconCommand>(icons, [](const FocusStop&, auto*) { return true; });
    EXPECT_GE(selectAll, 0) << "Tab never reached the icon view's select-all box";
    EXPECT_EQ(selectAll + 1, IndexOf<FileSelCtrl::CFileIconCtrl>(icons, [](const FocusStop&, auto*) { return true; }));
}
