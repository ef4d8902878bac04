// The program's main window: the step bar and one wizard page at a time
// (file types, location, results). Pages never switch themselves; they send
// their command numbers here and this dialog decides what is shown. It also
// asks before quitting, loads a saved scan, runs the main menu and turns
// device arrivals and removals into messages for the location and results
// pages.
#pragma once

#include <memory>
#include <string>

#include "app/common/ExitGuard.h"
#include "app/skin/HomeBaseDialog.h"
#include "platform/ui/DeviceChangeSource.h"
#include "wizard/pages/SelDataLostPartitionWnd.h"
#include "wizard/pages/SelDataLostReasonWnd.h"
#include "wizard/pages/SelFileTypeWnd.h"
#include "wizard/pages/Tip3StepWnd.h"
#include "wizard/results/RecoveryGraphWnd.h"

class RecoveryGraph;
class ShowAdDlg;

namespace platform::ui {
class DeviceChangeMonitor;
}  // namespace platform::ui

class QMenu;

namespace UiCtrl {

// Commands of the main dialog.
inline constexpr int kMainExit = 148;
inline constexpr int kMainMenu = 177;
inline constexpr int kMainNext = 200;
inline constexpr int kMainBack = 201;
inline constexpr int kMainScan = 202;
inline constexpr int kMainHome = 203;
inline constexpr int kMainDeepScan = 204;
inline constexpr int kMainRecover = 205;
inline constexpr int kMainImport = 299;
inline constexpr int kFrameworkHelp = 57670;

// Device-change messages the dialog posts to itself.
inline constexpr unsigned kMsgRefreshDevices = 0x1C19;   // 7193
inline constexpr unsigned kMsgVolumeRemoved = 0x1C1A;    // 7194, wParam the drive letter (0: none)
inline constexpr unsigned kMsgDevNodesChanged = 0x1C1B;  // 7195

// The main menu's colours: dark text on white, white text on the highlight.
void StyleMainMenu(QMenu& menu);

class CQMTUIDlg : public HomeBaseDialog {
public:
    // The scan driver the pages share (null: the process-wide one) and the
    // source of device changes (null: none are watched).
    explicit CQMTUIDlg(RecoveryGraph* graph = nullptr,
                       std::unique_ptr<platform::ui::IDeviceChangeSource> devices = nullptr);
    ~CQMTUIDlg() override;

    bool ShowToolTip(int x, int y, bool show, const char* text, bool atCaption) override;
    int OnMaximized(bool maximised) override;
    LResult OnMessage(unsigned msg, WParam wParam, LParam lParam) override;

    int OnClickCmd(int id, LParam lParam);
    // Device-change notice: event 7, 0x8000 or 0x8004 and the device type.
    int OnDeviceChange(unsigned event, unsigned deviceType);
    // Command 148 and every other way of closing: asks the question that
    // fits what would be lost, and closes on Yes.
    int OnExit();
    // The exit question for the present state: a scan running, found files
    // not saved, or neither.
    std::string ExitQuestion() const;
    int OnClickMenu();
    // -1 cancelled, -2 not a scan-result file name, -3 load failed, 0 loaded.
    int OnImportScanResult(QWidget** pageOut);

    // Presses the current page's default button (Next, Scan, Recover), as
    // Return does when no control of the page takes it: false when it
    // cannot be pressed now.
    bool PressPageDefault();

    // The current page and the pages, for tests and the screenshot tool.
    QWidget* CurrentPage() const { return current_; }
    SelFileTypeWnd& FileTypePage() { return fileTypes_; }
    SelDataLostReasonWnd& ReasonPage() { return reason_; }
    SelDataLostPartitionWnd& LocationPage() { return location_; }
    Tip3StepWnd& StepBar() { return stepBar_; }
    RecoveryGraphWnd& ResultsPage() { return results_; }
    bool DeviceChangePending() const { return deviceChangePending_ != 0; }
    bool IsClosed() const { return closed_; }
    // The advert window opened at start-up (null: none wanted or no hook).
    ShowAdDlg* Advert() const { return advert_.get(); }

    // True for a path whose last four characters are ".rsf" in any case.
    static bool HasScanResultExtension(const std::string& path);
    // The menu's language switch: language `index` of the language files.
    int SwitchLanguage(int index, const std::vector<std::string>& files);

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    bool PreTranslateMessage(unsigned msg, WParam wParam, LParam lParam) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SwitchTo(QWidget* page, bool switched);
    // Closing steps: device watch off, scan stopped and waited for, browser
    // released. Only the first call does anything.
    void Shutdown();
    RecoveryGraph* Graph() const;
    // Asks ExitQuestion until the user answers one that still fits: a
    // question the end of a scan made stale is closed and the fitting one
    // asked instead. True on Yes.
    bool ConfirmExit();

    RecoveryGraph* graph_;
    std::unique_ptr<platform::ui::IDeviceChangeSource> deviceSource_;
    int deviceChangePending_ = 0;
    SelFileTypeWnd fileTypes_;
    SelDataLostReasonWnd reason_;
    SelDataLostPartitionWnd location_;
    Tip3StepWnd stepBar_;
    RecoveryGraphWnd results_;
    QWidget* current_ = nullptr;
    CaptionItem* importButton_ = nullptr;
    std::unique_ptr<platform::ui::DeviceChangeMonitor> monitor_;
    std::string toolTipText_;
    bool closed_ = false;
    // The exit question that is open (empty: none), and whether the end of a
    // scan closed it.
    std::string openExitQuestion_;
    bool exitQuestionStale_ = false;
    std::unique_ptr<ShowAdDlg> advert_;
    // From the dialog's start to its shutdown: an exit() meanwhile (the
    // display went away) stops the scan and ends the process, freeing nothing.
    std::unique_ptr<ExitGuard> exitGuard_;
};

}  // namespace UiCtrl
