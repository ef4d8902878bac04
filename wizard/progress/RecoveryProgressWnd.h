// The 80-pixel strip across the top of the results page: while a scan runs it
// shows the state with the files found so far, the bar, the remaining time and
// the pause, continue and stop buttons; after the end the totals, the
// selected-file tip, the home and recover buttons and the deep-scan offer.
// It is the scan's progress interface: the scan thread reports into it and is
// held in WaitWhilePaused while the user pauses.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/common/WorkerHold.h"
#include "app/scan/DiskAgainQuestion.h"
#include "app/scan/IScanProgressSink.h"
#include "app/skin/UiSdkWndBase.h"
#include "platform/os/Event.h"
#include "wizard/progress/ProgressHost.h"
#include "wizard/progress/ProgressMeter.h"

namespace UiCtrl {

// Messages between the strip and the results page.
inline constexpr unsigned kMsgScanFinished = 0x1430;  // 5168: end of a scan
inline constexpr unsigned kMsgFreezeResults = 0x1433;  // 5171: wParam 1 freeze, 0 unfreeze
inline constexpr unsigned kMsgStripIdle = 5173;       // does nothing
inline constexpr unsigned kMsgAskDiskAgain = 5174;    // a reading thread waits for the disk question
inline constexpr unsigned kMsgSelectionChanged = 7168;

// Button ids of the strip.
inline constexpr int kStripStop = 400;
inline constexpr int kStripPause = 401;
inline constexpr int kStripDeepScan = 403;
inline constexpr int kStripContinue = 404;
inline constexpr int kStripRecover = 406;
inline constexpr int kStripHome = 407;
inline constexpr int kStripSave = 408;

// Commands the strip sends to the results page.
inline constexpr int kPageGoHome = 203;
inline constexpr int kPageDeepScan = 204;
inline constexpr int kPageRecover = 205;
inline constexpr int kPageSaveScan = 206;

class RecoveryProgressWnd : public UiSdkWndBase, public IScanProgressSink {
public:
    // Null host: the program's own.
    explicit RecoveryProgressWnd(IProgressHost* host = nullptr);
    ~RecoveryProgressWnd() override;

    int Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) override;
    int OnLanguageChanged() override;
    LResult WindowProc(unsigned msg, WParam wParam, LParam lParam) override;
    int OnMouseMove(WParam wParam, LParam lParam) override;
    int OnMouseLeave(WParam wParam, LParam lParam) override;
    int OnSize(WParam wParam, LParam lParam) override;
    // The strip itself; the base draws the buttons over it.
    int DrawBackground(Canvas& dc) override;
    int OnChar(WParam, LParam) { return 0; }

    // IProgress, on the scan thread.
    int OnProgress(const ProgressRecord* record) override;
    void WaitWhilePaused() override;
    bool IsStopped() override;
    int GetState() override;
    // The end of a scan, on the scan thread: posts 5168 to the strip itself.
    int OnScanFinished() override;
    // On the thread whose read met the silence: the question goes to the
    // strip's thread, the reader waits for the answer; a stopped scan asks
    // nothing.
    bool AskDiskAgain() override;

    // The rest on the user-interface thread.
    int DoStart();
    void DoPause() override;
    void DoContinue() override;
    // With ask, a running scan is stopped only once the user confirms: -1 when
    // declined. 0 otherwise.
    int DoStop(bool ask);
    // The browser has files checked (true) or none; recovering is offered
    // only when the scan also found files.
    void EnableRecover(bool enable);
    void SetSelectionText(const std::string& text);
    void ResetForHome();

    // Where the strip's commands and notices go; the parent by default.
    void SetResultsPage(QWidget* page) { resultsPage_ = page; }
    // The strip's window, stored by Create.
    static QWidget* GetWndHandle() { return handle_.load(); }

    // The 10 ms clock's work: animation, remaining-time text, late-percent
    // buttons, repaint of the moving part.
    void OnClock();

    // What the strip shows, for the page and tests.
    int Percent() const { return meter_.Percent(); }
    ProgressMeter::Snapshot Meter() const { return meter_.Get(); }
    bool IsRunning() const { return running_.load() != 0; }
    bool IsUserStopped() const { return userStopped_ != 0; }
    // The user answered Stop to the question about the silent disk.
    bool IsDiskStopped() const { return diskStopped_; }
    // The question about the silent disk waits for its answer: the scan's
    // reader holds the disk meanwhile.
    bool AskingAboutDisk() const { return diskQuestion_.Pending(); }
    bool HasClock() const { return HasTimer(kClockTimer); }
    int QuickDisplay() const { return quickDisplay_; }
    // The results page clears the mark when it starts a deep pass itself.
    void SetQuickDisplay(int mark) { quickDisplay_ = mark; }
    std::int64_t Estimate() const { return estimate_; }
    // The key of the state line ("Searching", "Pause", "ScanStopped",
    // "ScanStoppedDiskSilent", ...).
    std::string StateKey() const;
    // The picture of the ended strip: the finished one's tick, or the
    // stopped one's when the scan did not read the whole target.
    int EndPicture() const;
    // The state line as drawn (the stopped state says why and where).
    std::string StateLine() const { return StateText(); }
    // The lower line under the bar while running: the time left, or, while
    // the disk holds a read long (kSlowReadSaidAfterMs), where it is slow
    // and for how long.
    std::string LowerLine() const;
    // Where the bar is drawn; the percentage ends at its right edge.
    platform::ui::Rect BarRect() const { return bar_; }
    const std::string& FirstText() const { return firstText_; }
    const std::string& SecondText() const { return secondText_; }

    // Where the texts of the ended state go: the found totals, the selected
    // files beside them, the deep-scan question and its link, each measured
    // in its font and kept left of the home and recover buttons. A line whose
    // texts do not fit in the usual size (the installed face may be wide) is
    // drawn a pixel smaller at a time, down to kLeastTextPx; only a text that
    // does not fit even then is cut with an ellipsis.
    static constexpr int kTextPx = 15;
    static constexpr int kLeastTextPx = 11;
    struct EndLayout {
        Rect state, first, second, tip, link, arrow;
        std::string firstShown, secondShown, tipShown;
        int linePx = kTextPx;  // the totals and the selection
        int tipPx = kTextPx;   // the deep-scan question and its arrow
    };
    EndLayout LayOutEndTexts();

protected:
    void OnTimer(int id) override;

private:
    static constexpr int kClockTimer = 1;
    static constexpr int kClockMs = 10;

public:
    // How long the bar stays full at the end of a scan whose last report fell
    // short, before the ended state.
    static constexpr std::int64_t kFullBarMs = 1000;

private:

    int OnScanFinishedMsg();
    // Asks the user about the silent disk and answers the waiting reader.
    int OnAskDiskAgainMsg();
    // The ended state: buttons, totals, the page told.
    int ShowScanEnded();
    void LayoutButtons(int left, int top, int right, int bottom);
    void ShowItem(int id, bool show);
    void EnableItem(int id, bool enable);
    void PostToPage(unsigned msg, WParam wParam, LParam lParam);
    LResult SendCommandToPage(int id);
    std::int64_t SecondsSinceStart();
    std::string StateText() const;
    std::string FoundTotalsText() const;
    // Looks at the read the disk holds and words slowText_ for it.
    void LookAtHeldRead();
    bool MayRecover();

    IProgressHost* host_;
    ProgressMeter meter_;
    std::atomic<QWidget*> resultsPage_{nullptr};
    static std::atomic<QWidget*> handle_;

    int userStopped_ = 0;
    // The user answered Stop to the question about the silent disk, with the
    // bar where it was then.
    bool diskStopped_ = false;
    int diskStopPercent_ = 0;
    // The scan reported its building step, which froze the results page.
    std::atomic<bool> frozeForBuilding_{false};
    bool stopAsked_ = false;  // the stop question is open
    WorkerHold diskHold_;
    DiskAgainQuestion diskQuestion_{diskHold_};
    // Read by the scan thread in WaitWhilePaused, IsStopped and GetState.
    std::atomic<int> paused_{0};
    std::atomic<int> running_{0};
    int quickDisplay_ = 1;
    platform::Event runEvent_{true, true};
    std::int64_t estimate_ = 0;
    int frame_ = 0;
    bool tipShown_ = false;
    bool lateButtonsOff_ = false;
    // Set at the end of a pass that found files on a device.
    bool deepOfferAllowed_ = false;
    // What the browser said of its checks; the skin's button starts enabled.
    bool recoverChecked_ = true;
    // While the bar is shown full at a scan's end: when the ended state is due.
    std::int64_t fullBarDue_ = 0;
    platform::ui::Rect bar_{66, 38, 690, 46};
    // The read the disk holds (its serial), and when the strip's clock
    // places its start; 0 when none.
    std::uint64_t heldSerial_ = 0;
    std::int64_t heldSinceMs_ = 0;
    // Texts written and painted only on the user-interface thread.
    std::string slowText_;  // while a read is held long: where and how long
    std::string remainingText_;
    std::string firstText_;
    std::string secondText_;
};

}  // namespace UiCtrl
