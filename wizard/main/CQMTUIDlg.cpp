/*
 * Runs the wizard's main window by turning commands, window messages and close requests into page
 * changes and calls on the pages. OnCommand passes a command and its sender to OnClickCmd, which
 * picks the next page; SwitchTo shows it and records it in current_, which also decides what
 * Return presses and what the exit question says. Device notices become messages the dialog posts
 * to itself, or a pending mark while the location page is hidden. Closing ends in Shutdown, which
 * closed_ lets run only once. OnInitDialog creates the child windows, so it comes before any of
 * this.
 */
#include "wizard/main/CQMTUIDlg.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolTip>
#include <tinyxml.h>
#include <unistd.h>

#include "app/CountText.h"
#include "app/ResourceManager.h"
#include "app/ResourceXml.h"
#include "app/about/AboutDlg.h"
#include "app/advert/ShowAdDlg.h"
#include "app/scan/RecoveryGraph.h"
#include "app/settings/LanguageSettings.h"
#include "app/settings/Settings.h"
#include "app/skin/QMTMessageBox.h"
#include "app/skin/WebPageLink.h"
#include "app/skin/ItemFocus.h"
#include "app/update/CheckUpdate.h"
#include "platform/os/Log.h"
#include "platform/os/Paths.h"
#include "platform/os/Profile.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/CloseDialogs.h"
#include "platform/ui/DeviceChangeMonitor.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Shell.h"
#include "wizard/main/MainDialogHooks.h"
#include "wizard/pages/WizardShared.h"
#include "wizard/progress/ProgressHost.h"
#include "wizard/recovery/RecoveryFlow.h"

namespace UiCtrl {

using namespace platform::ui;

namespace {

constexpr int kDialogWidth = 900;
constexpr int kDialogHeight = 600;
constexpr int kStepBarHeight = 70;

// Usage events of the main dialog.
constexpr int kUsageBack = 8454;
constexpr int kUsageScan = 8455;
constexpr int kUsageHome = 8467;
constexpr int kUsageHomeText = 3584;
constexpr int kUsageLanguage = 8711;
constexpr int kUsageHelp = 8713;
constexpr int kUsageAbout = 8716;
constexpr int kUsageImport = 8717;

// Menu commands.
constexpr int kMenuAbout = 1;
constexpr int kMenuHelp = 2;
constexpr int kMenuUpdate = 8;
constexpr int kMenuLink = 9;
// The language entries use the Ids 100 to 199, both ends included; the Id less 100 is the index
// into the language files, so 103 means index 3.
constexpr int kMenuFirstLanguage = 100;
constexpr int kMenuLastLanguage = 199;

// Skin items live in client coordinates; child windows in the widget's,
// which start at the caption strip.
constexpr int ToWidgetY(int clientY) { return clientY + HomeBaseDialog::kCaptionHeight; }

}  // namespace

// Only stores the driver and the device source; the child windows and the device watch are made in
// OnInitDialog.
CQMTUIDlg::CQMTUIDlg(RecoveryGraph* graph, std::unique_ptr<IDeviceChangeSource> devices)
    : HomeBaseDialog(kMainTemplate, nullptr),
      graph_(graph),
      deviceSource_(std::move(devices)),
      fileTypes_(graph),
      reason_(graph),
      location_(graph),
      results_(graph) {}

CQMTUIDlg::~CQMTUIDlg() {
    Shutdown();
    // The handler set in OnInitDialog captures this dialog, so it must be replaced before the
    // object is gone.
    SetProgressToolTipHandler({});
}

// A null graph_ is resolved to the process-wide driver at each call, so the members that need the
// driver go through here instead of reading graph_.
RecoveryGraph* CQMTUIDlg::Graph() const { return graph_ != nullptr ? graph_ : RecoveryGraph::GetInstance(); }

bool CQMTUIDlg::OnInitDialog() {
    HomeBaseDialog::OnInitDialog();
    // The guard's callback holds the driver's pointer and not the dialog. It asks for a stop and
    // returns true only when a scan is running.
    exitGuard_ = std::make_unique<ExitGuard>([graph = Graph()] {
        if (!graph->IsScanRunning()) return false;
        graph->RequestStop();
        return true;
    });
    // The size is set before ClientRect is read, because the bounds of all pages are worked out
    // from that rectangle.
    resize(kDialogWidth, kDialogHeight);
    // Every page's controls fit the restored size and no smaller one: the
    // window manager may not shrink the window below it.
    setMinimumSize(kDialogWidth, kDialogHeight);
    const Rect client = ClientRect();
    stepBar_.Create(this, 2, ToWidgetY(0), 901, ToWidgetY(kStepBarHeight), WS_VISIBLE);
    // Pages start below the step bar, at client y 70, and keep a margin of 2 at the other edges.
    // ToWidgetY then adds the caption height, since child windows are placed from the top of the
    // widget.
    const Rect pages{client.left + 2, kStepBarHeight, client.right - 2, client.bottom - 2};
    // The file types page is the only page created visible, and current_ must name it so that the
    // first SwitchTo hides it.
    fileTypes_.Create(this, pages.left, ToWidgetY(pages.top), pages.right, ToWidgetY(pages.bottom), WS_VISIBLE);
    current_ = &fileTypes_;
    reason_.Create(this, pages.left, ToWidgetY(pages.top), pages.right, ToWidgetY(pages.bottom), 0);
    location_.Create(this, pages.left, ToWidgetY(pages.top), pages.right, ToWidgetY(pages.bottom), 0);
    // The results page covers the step bar's band as well.
    results_.Create(this, pages.left, ToWidgetY(0), pages.right, ToWidgetY(pages.bottom), 0);
    results_.hide();
    // The caption may have no import item, so each later use of this pointer tests it for null.
    importButton_ = FindCaptionItem(kMainImport);
    // The source is moved into the monitor, so deviceSource_ is empty from here on. Without a
    // source, monitor_ stays null and no changes are watched.
    if (deviceSource_ != nullptr)
        monitor_ = std::make_unique<DeviceChangeMonitor>(std::move(deviceSource_), this);
    SetProgressToolTipHandler([this](int x, int y, bool show, const std::string& text) {
        ShowToolTip(x, y, show, text.c_str(), false);
    });
    // The advert loads beside the dialog and shows itself once its page is in.
    if (const MainDialogHooks hooks = GetMainDialogHooks(); hooks.openAdvert) advert_ = hooks.openAdvert(this);
    return true;
}

// Hides the tip when show is false or the text is null or empty; otherwise shows at most the first
// 259 bytes. A caption tip ignores y and sits 12 below the window's top edge, while another tip is
// placed 30 below the given y, so 400 becomes 430.
bool CQMTUIDlg::ShowToolTip(int x, int y, bool show, const char* text, bool atCaption) {
    if (!show || text == nullptr || *text == '\0') {
        toolTipText_.clear();
        QToolTip::hideText();
        return true;
    }
    toolTipText_ = std::string(text).substr(0, 259);
    const int shownY = atCaption ? mapToGlobal(QPoint(0, 12)).y() : y + 30;
    QToolTip::showText(QPoint(x, shownY), QString::fromStdString(toolTipText_), this);
    return true;
}

// Only the results page is resized here; the other pages keep the bounds they were created with. A
// client width of 1920 gives the page a width of 1916, and the lower limit of 0 keeps a tiny
// client area from giving a negative size.
int CQMTUIDlg::OnMaximized(bool) {
    const Rect client = ClientRect();
    results_.setGeometry(2, ToWidgetY(1), std::max(client.right - 4, 0), std::max(client.bottom - 4, 0));
    return 0;
}

bool CQMTUIDlg::PreTranslateMessage(unsigned msg, WParam wParam, LParam lParam) {
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
        // A Return no control of the page took: the page's default button.
        PressPageDefault();
        return true;
    }
    // Escape is swallowed before the base class sees it, so it cannot act on the dialog from here.
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) return true;
    return HomeBaseDialog::PreTranslateMessage(msg, wParam, lParam);
}

bool CQMTUIDlg::PressPageDefault() {
    // The step bar shows the items of its step when it paints.
    stepBar_.repaint();
    // Stays null when the reason page or no page is current, since neither has a default button
    // here.
    UiItem* item = nullptr;
    if (current_ == &fileTypes_) item = stepBar_.NextItem();
    else if (current_ == &location_) item = stepBar_.ScanItem();
    else if (current_ == &results_) item = results_.Strip().Item(kStripRecover);
    return ItemFocus::PressItem(item);
}

// Passes on lParam unchanged, because OnClickCmd compares it with the pages to learn which one
// sent the command. Returning false leaves the command to others.
bool CQMTUIDlg::OnCommand(WParam wParam, LParam lParam) {
    const int id = static_cast<int>(LowWord(wParam));
    switch (id) {
        case kMainExit:
        case kMainMenu:
        case kMainNext:
        case kMainBack:
        case kMainScan:
        case kMainHome:
        case kMainDeepScan:
        case kMainRecover:
        case kMainImport: OnClickCmd(id, lParam); return true;
        default: return false;  // caption commands (maximise, restore, minimise)
    }
}

LResult CQMTUIDlg::OnMessage(unsigned msg, WParam wParam, LParam lParam) {
    switch (msg) {
        case WM_COMMAND:
            if (LowWord(wParam) == kFrameworkHelp) return 1;
            break;
        case kMsgRefreshDevices:
            platform::ui::SendMessage(static_cast<QWidget*>(&location_), WM_COMMAND, static_cast<WParam>(kCmdRefresh), 0);
            return 0;
        case kMsgVolumeRemoved:
        // Only the low byte of wParam is passed on; both messages are posted with 0 by
        // OnDeviceChange.
        case kMsgDevNodesChanged: results_.LostDevice(static_cast<int>(wParam & 0xFF)); return 0;
        case WM_DEVICECHANGE: return OnDeviceChange(static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
        // Shutdown runs before the base class handles the close, so a close event that follows
        // finds closed_ set and does not ask a second time.
        case WM_CLOSE: Shutdown(); break;
        // Suppose the question about a running scan is open and the scan ends with 12 files found:
        // ExitQuestion now gives another text, so the open box is marked stale and closed, and
        // ConfirmExit asks again. A question that still fits is left open.
        case kMsgResultsScanEnded:
            // A question about a running scan does not fit its results.
            if (!openExitQuestion_.empty() && openExitQuestion_ != ExitQuestion()) {
                exitQuestionStale_ = true;
                platform::ui::CloseDialogsOver(this);
            }
            return 0;
        default: break;
    }
    return HomeBaseDialog::OnMessage(msg, wParam, lParam);
}

void CQMTUIDlg::closeEvent(QCloseEvent* event) {
    // The window manager's close (Alt+F4, the task bar) asks as the close
    // button does; a second close while the question is open waits for it.
    if (!closed_ && (!openExitQuestion_.empty() || !ConfirmExit())) {
        event->ignore();
        return;
    }
    Shutdown();
    HomeBaseDialog::closeEvent(event);
}

// Marks the dialog closed before anything else, so a call that arrives during the steps below
// returns at once. The device monitor goes before the results page is told to quit, and the driver
// is marked as closing before that too.
void CQMTUIDlg::Shutdown() {
    if (closed_) return;
    closed_ = true;
    exitGuard_.reset();
    advert_.reset();
    monitor_.reset();
    QToolTip::hideText();
    Graph()->SetClosing(true);
    results_.Tip2Quit();
}

void CQMTUIDlg::SwitchTo(QWidget* page, bool switched) {
    // Lets OnClickCmd call this after every command: a command that chose no page, or the page
    // already shown, changes nothing.
    if (page == nullptr || page == current_) return;
    if (switched) DrawCaption();
    if (current_ != nullptr) current_->hide();
    page->show();
    page->raise();
    current_ = page;
    page->update();
    for (QWidget* child : page->findChildren<QWidget*>()) child->update();
}

// Each case may fill next and switched, and the SwitchTo at the end acts on them. lParam holds the
// sending widget's pointer, or 0 when the sender does not matter.
int CQMTUIDlg::OnClickCmd(int id, LParam lParam) {
    QWidget* next = nullptr;
    bool switched = false;
    QWidget* sender = reinterpret_cast<QWidget*>(lParam);
    switch (id) {
        case kMainNext:
            LogRunTo("CQMTUIDlg::OnClickCmd", kMainNext);
            // From the file types page the step bar moves two steps, here and at the end of the
            // case, because the reason page is passed over. Any other sender moves it one.
            if (sender == &fileTypes_) stepBar_.StepForward();
            if (importButton_ != nullptr) importButton_->Enable(false);
            next = &location_;
            switched = true;
            location_.ResetSelection();
            // Device changes seen while the location page was hidden leave only this mark, so
            // several of them lead to a single refresh. It is cleared before the refresh is
            // posted.
            if (deviceChangePending_ != 0) {
                deviceChangePending_ = 0;
                LogRunTo("CQMTUIDlg::OnClickCmd", kCmdRefresh);
                platform::ui::PostMessage(static_cast<QWidget*>(&location_), WM_COMMAND, static_cast<WParam>(kCmdRefresh), 0);
            }
            stepBar_.StepForward();
            break;
        case kMainBack:
            // Back from the location page undoes both steps of Next and returns to the file types
            // page. From another sender only the step bar moves, as next stays null.
            if (sender == &location_) {
                stepBar_.StepBack();
                next = &fileTypes_;
                if (importButton_ != nullptr) importButton_->Enable(true);
                switched = true;
            }
            stepBar_.StepBack();
            platform::SendUsageEvent(kUsageBack);
            break;
        case kMainScan:
            if (sender == &location_) {
                stepBar_.hide();
                next = &results_;
                // The results page is shown before the scan starts. The SwitchTo at the end of the
                // method then finds it current and returns at once.
                SwitchTo(next, true);
                results_.StartScan(Graph()->ScanChoice());
                ExitGuard::Rearm();  // the browser's and the scan's statics are made by now
            }
            ToggleMaxRestoreButtons();
            switched = true;
            platform::SendUsageEvent(kUsageScan);
            break;
        case kMainHome: {
            results_.hide();
            // Two steps back match the two that Next made from the file types page; show undoes
            // the hide done when the scan was started.
            stepBar_.StepBack();
            stepBar_.StepBack();
            stepBar_.show();
            next = &fileTypes_;
            if (importButton_ != nullptr) importButton_->Enable(true);
            switched = true;
            fileTypes_.ResetToAll();
            reason_.ResetReason();
            // OnMaximized resizes only the results page, so the window goes back to its restored
            // size before the file types page is shown.
            if (IsMaximised()) OnCaptionCommand(kRestore);
            ToggleMaxRestoreButtons();
            platform::SendUsageEvent(kUsageHome);
            // A recovery reported its own start; otherwise the visit ends here.
            if (!TakeRecoveryReported()) {
                const std::string table = platform::ProfileGetString(platform::ConfigDir() / "kivrot.ini",
                                                                     "UserExperience", "ExtendTable", "");
                platform::SendUsageText(kUsageHomeText, table.substr(0, 260).c_str());
                platform::SendUsagePair(3, 100);
            }
            break;
        }
        case kMainDeepScan:
        // These commands belong to the results page and are handed on with their number; next
        // stays null, so the page does not change.
        case kMainRecover: platform::ui::SendMessage(static_cast<QWidget*>(&results_), WM_COMMAND, static_cast<WParam>(id), 0); break;
        case kMainExit: OnExit(); break;
        case kMainMenu: OnClickMenu(); break;
        case kMainImport:
            // The import sets next only when the scan was loaded; after a cancel or a failure the
            // current page stays.
            if (OnImportScanResult(&next) == 0) switched = true;
            break;
        default: break;
    }
    SwitchTo(next, switched);
    return 0;
}

// Does nothing while a question is open or after Shutdown, so repeated clicks cannot stack boxes.
// A Yes posts WM_CLOSE, whose handler runs Shutdown.
int CQMTUIDlg::OnExit() {
    if (!openExitQuestion_.empty() || closed_) return 0;
    if (ConfirmExit()) PostMessage(WM_CLOSE, 0, 0);
    return 0;
}

std::string CQMTUIDlg::ExitQuestion() const {
    // Leaving during a scan, or with results not saved, loses what was
    // found: the question says so.
    if (results_.Strip().IsRunning()) return LoadLangString("ExitDuringScan");
    // Found files count only while the results page is shown; on any other page the plain question
    // is used.
    const int unsaved = current_ == &results_ ? results_.UnsavedFoundFiles() : 0;
    if (unsaved <= 0) return LoadLangString("ExitNow");
    std::string question = LoadCountString("ExitWithResults", unsaved);
    // Only the first %d is replaced, so 12 unsaved files put "12" in its place; a text without the
    // mark is used as it stands.
    if (const std::size_t at = question.find("%d"); at != std::string::npos)
        question.replace(at, 2, std::to_string(unsaved));
    return question;
}

bool CQMTUIDlg::ConfirmExit() {
    for (;;) {
        // The text doubles as the sign that a box is open, which OnExit, closeEvent and OnMessage
        // test, so it is set before the box and cleared right after.
        openExitQuestion_ = ExitQuestion();
        exitQuestionStale_ = false;
        const int answer = ShowMessageBox(this, openExitQuestion_.c_str(), nullptr, MB_YESNO | MB_ICONQUESTION);
        openExitQuestion_.clear();
        // An answer to a stale question is thrown away, because the user did not choose it for the
        // present state; the loop then asks the question that fits now.
        if (!exitQuestionStale_) return answer == IDOK;
    }
}

// A volume removed while the results page is shown sets the pending mark for the location page and
// also posts kMsgVolumeRemoved. Other events change nothing, and the return value is 1 in every
// case.
int CQMTUIDlg::OnDeviceChange(unsigned event, unsigned deviceType) {
    if (event == kDevNodesChanged || event == kDeviceArrival || event == kDeviceRemoveComplete) {
        if (location_.isVisible())
            PostMessage(kMsgRefreshDevices, 0, 0);
        else
            deviceChangePending_ = 1;
    }
    // Volumes have no drive letters here: a removed volume is named by 0, and
    // the results page checks its own device.
    if (event == kDeviceRemoveComplete && deviceType == kDevTypeVolume) PostMessage(kMsgVolumeRemoved, 0, 0);
    if (event == kDevNodesChanged) PostMessage(kMsgDevNodesChanged, 0, 0);
    return 1;
}

// Lowers only the letters A to Z, so the result does not depend on the locale. "Disk.RSF" passes,
// and "rsf" is too short to be compared.
bool CQMTUIDlg::HasScanResultExtension(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return tail == ".rsf";
}

int CQMTUIDlg::OnImportScanResult(QWidget** pageOut) {
    platform::SendUsageEvent(kUsageImport);
    const std::optional<std::string> chosen =
        GetPrompts().OpenFileName(nullptr, LoadLangString("caption"), LoadLangString("rsfDesc"));
    if (!chosen) return -1;
    // Only the extension is compared without case; the path stays as chosen.
    if (!HasScanResultExtension(*chosen)) {
        ShowMessageBox(nullptr, LoadLangString("InvalidRsf").c_str(), nullptr, MB_ICONWARNING);
        return -2;
    }
    // With no load hook installed, loaded and cancelled are both false, so the user gets the same
    // failure message as for a file that could not be read.
    bool cancelled = false;
    const MainDialogHooks hooks = GetMainDialogHooks();
    const bool loaded = hooks.loadScan && hooks.loadScan(this, *chosen, &cancelled);
    if (loaded) {
        ToggleMaxRestoreButtons();
        if (pageOut != nullptr) *pageOut = &results_;
        if (importButton_ != nullptr) importButton_->Enable(false);
        return 0;
    }
    if (!cancelled) ShowMessageBox(nullptr, LoadLangString("ImportFailed").c_str(), nullptr, MB_ICONWARNING);
    // Runs after a cancel as well as a failure, so nothing from a partly done load stays in the
    // results page.
    results_.ClearResultsForImport();
    return -3;
}

void StyleMainMenu(QMenu& menu) {
    // A style sheet that sets the background alone leaves the highlighted
    // item's text in the palette's highlight colour, drawn on that colour.
    menu.setStyleSheet(
        "QMenu { background: white; color: black; }"
        "QMenu::item { padding: 4px 24px 4px 24px; }"
        "QMenu::item:selected { background: #3375d7; color: white; }"
        "QMenu::item:disabled { color: #8c8c8c; }");
}

int CQMTUIDlg::OnClickMenu() {
    // The pointer position is taken before the menu is built, so moving the mouse meanwhile does
    // not shift the menu.
    const QPoint at = QCursor::pos();
    const TiXmlElement* menuElement = GetResourceXmlNode("MenuItem");
    if (menuElement == nullptr) return 0;
    const bool canSwitch =
        platform::ProfileGetInt(settings::ConfigFilePath(), "register", "CanSwitchLanguage", 1) != 0;
    const int currentLanguage = LanguageSettings::GetInstance()->GetLanguage();
    std::vector<std::string> languageFiles;
    QMenu menu(this);
    StyleMainMenu(menu);
    // A missing or malformed number reads as 0, which the loops below treat as no Id and skip.
    auto intAttribute = [](const TiXmlElement* e, const char* name) {
        int value = 0;
        return e->QueryIntAttribute(name, &value) == TIXML_SUCCESS ? value : 0;
    };
    for (const TiXmlElement* e = menuElement->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const std::string name = e->Value() ? e->Value() : "";
        if (canSwitch && name.find("Language") != std::string::npos) {
            QMenu* sub = menu.addMenu(QString::fromStdString(LoadLangString(name.c_str())));
            for (const TiXmlElement* l = e->FirstChildElement(); l != nullptr; l = l->NextSiblingElement()) {
                const int id = intAttribute(l, "Id");
                const char* caption = l->Attribute("caption");
                const char* file = l->Attribute("file");
                if (id == 0 || caption == nullptr || file == nullptr) continue;
                // The size before the file is added is this entry's own index. Skipped entries are
                // not counted, so the Ids in the resource must run in the order of the usable
                // entries, starting at 100.
                const bool current = static_cast<int>(languageFiles.size()) == currentLanguage;
                languageFiles.emplace_back(file);
                QAction* action = sub->addAction(QString::fromStdString(LoadLangString(caption)));
                action->setData(id);
                // The language in use cannot be chosen again.
                action->setCheckable(current);
                action->setChecked(current);
                action->setEnabled(!current);
            }
            continue;
        }
        const int id = intAttribute(e, "Id");
        const char* caption = e->Attribute("caption");
        if (id == 0 || caption == nullptr) continue;
        menu.addAction(QString::fromStdString(LoadLangString(caption)))->setData(id);
    }
    const QAction* picked = menu.exec(at + QPoint(0, 16));
    // A menu closed without a choice gives a null action and so 0, which matches no command. The
    // Id is read here while the menu, which owns the actions, still exists.
    const int chosen = picked != nullptr ? picked->data().toInt() : 0;
    WriteLog("%s click %d\r\n", "CQMTUIDlg::OnClickMenu", chosen);
    switch (chosen) {
        case kMenuAbout: {
            AboutDlg about(this);
            about.DoModal();
            platform::SendUsageEvent(kUsageAbout);
            break;
        }
        case kMenuHelp:
        case kMenuLink: {
            const std::string url = LoadLangString(chosen == kMenuHelp ? "helpUrl" : "TBUrlMenu");
            const bool opened = OpenWebPageOrTell(this, url);
            WriteLog("[%s:%d] goto %s\r\n", "CQMTUIDlg::OnClickMenu", opened ? 1 : 0, url.c_str());
            if (chosen == kMenuHelp) platform::SendUsageEvent(kUsageHelp);
            break;
        }
        case kMenuUpdate: {
            CheckUpdate check(this);
            check.DoModal();
            break;
        }
        default:
            if (chosen >= kMenuFirstLanguage && chosen <= kMenuLastLanguage)
                SwitchLanguage(chosen - kMenuFirstLanguage, languageFiles);
            break;
    }
    return 0;
}

// Refuses an index outside the list before anything is changed. The new language is set first,
// because the captions, the title and the pages reload their texts after it.
int CQMTUIDlg::SwitchLanguage(int index, const std::vector<std::string>& files) {
    if (index < 0 || index >= static_cast<int>(files.size())) return -1;
    const std::string& file = files[static_cast<std::size_t>(index)];
    ResourceManager::GetInstance()->SetLanguage(index, file.c_str());
    LanguageSettings::GetInstance()->SetLanguage(index, file.c_str());
    for (auto& [id, item] : SkinItems()) item->ReloadCaption();
    for (const auto& [id, item] : CaptionItems()) item->ReloadCaption();
    ReloadWindowTitle();
    stepBar_.OnLanguageChanged();
    fileTypes_.OnLanguageChanged();
    reason_.OnLanguageChanged();
    location_.OnLanguageChanged();
    results_.OnLanguageChanged();
    if (advert_ != nullptr) advert_->OnLanguageChanged();
    // Makes the next Next command refresh the location page, just as a device change seen while it
    // was hidden would.
    deviceChangePending_ = 1;
    if (current_ != nullptr) current_->update();
    platform::SendUsageEvent(kUsageLanguage);
    return 0;
}

}  // namespace UiCtrl
