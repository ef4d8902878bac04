// The results page: the progress strip across its top and the result browser
// below. It starts the quick or deep scan through the scan driver, starts the
// deep pass by itself when a quick pass found nothing (and offers it once when
// one found files), freezes the results while the engine builds them, runs
// the name search, hands recoveries and saving to their hooks, goes home,
// shuts the scan down when the program quits, and stops the scan when its
// device goes away.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/skin/UiSdkWndBase.h"
#include "browser/model/IFileSelCtrlSink.h"
#include "engine/search/UnreadFolders.h"
#include "platform/os/Event.h"
#include "storage/IStorageDevice.h"
#include "wizard/pages/TipInfoWnd.h"
#include "wizard/progress/RecoveryProgressWnd.h"

class CFileNode;
class IStorageDevice;
class RecoveryGraph;

namespace FileSelCtrl {
class CFileSelCtrl;
}

namespace UiCtrl {

class DamageNoteBar;
class GraphProgressHost;

// Messages the page handles besides those of the strip.
inline constexpr unsigned kMsgDoSearch = 0x1431;        // 5169: wParam a std::string* that outlives the message
inline constexpr unsigned kMsgCloseSearchTab = 0x1432;  // 5170
inline constexpr unsigned kMsgSelectionText = 0x1C08;   // the tip thread has a new text
// Sent to the page's parent when a scan has ended and what the page does at
// its end (a deep pass started by itself) is decided.
inline constexpr unsigned kMsgResultsScanEnded = 0x1C09;

// Commands of the page.
inline constexpr int kPageHideTip = 404;
inline constexpr int kPageShowPauseTip = 401;

class RecoveryGraphWnd : public UiSdkWndBase, public IFileSelCtrlSink {
public:
    // The scan driver to use; null: the process-wide one.
    explicit RecoveryGraphWnd(RecoveryGraph* graph = nullptr);
    ~RecoveryGraphWnd() override;

    int Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) override;
    int OnLanguageChanged() override;
    LResult WindowProc(unsigned msg, WParam wParam, LParam lParam) override;
    int OnSize(WParam wParam, LParam lParam) override;

    int OnCommand(int id, LParam lParam);
    // Mode 0 quick; 1 deep with the lost-partition tip; 2 and 3 deep; others
    // quick. A deep pass that no controller can run yet becomes a quick one.
    int StartScan(int mode);
    // -1 when no deep pass can run (the results stay as they are), else 0.
    int DoDeepScan();
    // The scanned disk went away: stops the scan and what is open over the
    // page (a recovery ends as for a disk that stopped answering) and tells
    // the user only when a scan was stopped; nothing while the user is
    // asked whether to try the silent disk again (that answer decides). -2
    // without a scan target, -4 when the page is hidden, 0 otherwise.
    int LostDevice(int driveLetter);
    // Stops the scan, waits for it while handling events, and lets the
    // browser go. Only the first call does anything.
    int Tip2Quit();
    int ClearResultsForImport();
    // Home: the strip and the browser cleared, the scan's choices dropped.
    static int Static_ClearUiOnGoHome(RecoveryGraphWnd* page);
    static QWidget* GetWndHandle() { return handle_.load(); }

    // The browser's reports (the page is its host sink). Check changes come
    // from whichever thread changed the checks and are posted to the page.
    void OnSelectionChanged(bool anyChecked) override;
    void OnSearchClosed() override {}
    IStorageDevice* GetScanDevice(IStorageDevice*& device) override;
    void PauseScanForPreview(bool pause) override;
    bool IsScanPausedForPreview() const override;
    int RecoverFile(CFileNode* node) override;
    // The recovery flow: checked files (null) or one file through the hook.
    int OnRecovery(CFileNode* node);

    // For the recovery flow and the save dialog.
    void SetOpenDialog(QWidget* dialog) { openDialog_ = dialog; }
    void MarkRecoveryStarted() { recoveryStarted_ = 1; }
    // Recoveries of this page that failed, kept across recovery flows.
    int& FailedRecoveries() { return failedRecoveries_; }
    RecoveryGraph* Graph() const { return graph_; }
    FileSelCtrl::CFileSelCtrl* Browser() const { return browser_; }
    RecoveryProgressWnd& Strip() { return strip_; }
    const RecoveryProgressWnd& Strip() const { return strip_; }
    TipInfoWnd& TipBubble() { return tip_; }
    int BusyFlag() const { return busy_.load(); }
    bool AnyChecked() const { return anyChecked_.load() != 0; }
    std::string SelectionText() const;
    int DeepScansStarted() const { return deepScansStarted_; }
    // The note on unreadable areas the page shows under its strip; empty
    // while it shows none.
    std::string DamageNote() const;
    QWidget* DamageNoteWidget() const;
    // The number of files shown that no scan-result file holds: 0 while a
    // scan runs, after a save, for results loaded from a file and when
    // nothing was found.
    int UnsavedFoundFiles() const;

private:
    int OnScanFinished();
    void TellScanEnded();
    // Tells the unreadable areas the last scan met, with those of a quick
    // pass that led straight to it, and the folders a quick scan could not
    // read.
    void TellUnreadableAreas();
    // Shows the note on unreadable areas and folders (none: hides it) and
    // lays the page out.
    void ShowDamageNote(const ReadDamage& damage, const UnreadFolders& folders = {});
    int OnFreeze(WParam wParam, LParam lParam);
    int DoFreeze(LParam lParam);
    int DoUnFreeze();
    int OnDoSearch(const std::string* text);
    int DoSaveScanResult();
    int GoHome();
    // True when nothing unsaved was found, or the user agrees to lose it;
    // `key` names the question (with %d for the number of files).
    bool MayDiscardResults(const char* key);
    void StopProgress();
    void TipThread();
    void TakeSelectionText();
    void WaitForScanThread();
    void ClearBrowser();
    void ShowPageItems(bool show);
    void ShowSelectionState(bool anyChecked);

    RecoveryGraph* graph_;
    std::unique_ptr<GraphProgressHost> host_;
    int recoveryStarted_ = 0;
    bool resultsSaved_ = false;  // saved to a scan-result file since the scan
    int failedRecoveries_ = 0;
    RecoveryProgressWnd strip_;
    UiItem* homeItem_ = nullptr;
    UiItem* recoverItem_ = nullptr;
    FileSelCtrl::CFileSelCtrl* browser_ = nullptr;
    Rect tipRect_{};
    // Written by the tip thread, taken by the user-interface thread.
    mutable std::mutex selectionMutex_;
    std::string pendingSelection_;
    std::string selectionText_;  // user-interface thread only
    std::atomic<int> busy_{0};
    std::string searchText_;
    QWidget* openDialog_ = nullptr;
    TipInfoWnd tip_;
    platform::Event selectionEvent_{false, false};
    std::atomic<int> anyChecked_{0};
    std::atomic<bool> stopTipThread_{false};
    std::thread tipThread_;
    bool quitDone_ = false;
    // LostDevice is asking whether the scan's device is still there.
    bool askingDevice_ = false;
    bool pageCreated_ = false;
    int deepScansStarted_ = 0;
    // A child of the page, made with it.
    DamageNoteBar* damageNote_ = nullptr;
    static std::atomic<QWidget*> handle_;
};

}  // namespace UiCtrl
