// The modal dialog that shows one found file's temporary copy as a picture,
// as text or as a hex dump, under a tab strip ("Image"/"Text" and "Hex"),
// a PDF or Office Open XML document's text tab showing its words (or that
// none could be read), never its compressed bytes,
// with Best Fit and Actual Size for pictures and Recovery and Close. It never
// reads the scanned device; the copy belongs to the preview dispatch.
#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <memory>
#include <string>

#include "app/skin/HomeBaseDialog.h"
#include "browser/bars/CButtonEx.h"
#include "browser/preview/CButtonPlus.h"
#include "browser/preview/CFilePreViewEdit.h"
#include "browser/preview/CImageWindow.h"
#include "browser/preview/CVscrollwnd.h"
#include "browser/preview/CXPTabCtrl.h"
#include "browser/preview/PagingScroll.h"

class CFileNode;
class CWarningDialog;

namespace FileSelCtrl {

class WordsFile;

class CFilePreViewDlg : public HomeBaseDialog {
public:
    enum Kind : int { kUnset = -1, kPicture = 0, kOther = 1 };
    enum View : int { kPictureView, kTextView, kHexView };
    static constexpr int kBestFitId = 336;
    static constexpr int kActualSizeId = 337;
    static constexpr int kRecoveryId = 1;
    static constexpr int kCloseId = 2;
    static constexpr int kRestoredWidth = 670;
    static constexpr int kRestoredHeight = 470;
    static constexpr int kScrollWidth = 17;
    static constexpr int kRefreshMs = 100;

    explicit CFilePreViewDlg(CFileNode* node, QWidget* parent = nullptr);
    ~CFilePreViewDlg() override;

    // Told of Recovery (message 2074, lParam the node) after the dialog ends.
    void SetNotifyWindow(QWidget* window) { notify_ = window; }
    void SetFiles(std::string tempPath, std::string displayName);
    void SetPreviewKind(int kind) { kind_ = kind; }
    int PreviewKind() const { return kind_; }
    // A running scan is held paused for this preview: the warning bar says so.
    void SetScanPausedForPreview(bool paused) { scanPaused_ = paused; }

    // What is shown.
    View CurrentView() const;
    QStringList TabCaptions() const;
    const PagingState& Paging() const { return paging_; }
    int ScrollUnits() const { return units_; }
    bool WarningShown() const { return warningShown_; }
    // The text tab shows a document's words, not the file's bytes.
    bool ShowsDocumentWords() const { return words_ != nullptr; }
    CXPTabCtrl& Tabs() { return tabs_; }
    CImageWindow& PictureView() { return picture_; }
    CTextFilePreViewEdit& TextView() { return text_; }
    CHexFilePreViewEdit& HexView() { return hex_; }
    CVscrollwnd& ScrollWindow() { return scroll_; }
    CButtonEx& BestFitButton() { return bestFit_; }
    CButtonEx& ActualSizeButton() { return actualSize_; }
    CButtonPlus* RecoveryButton() const { return recovery_.get(); }
    CButtonPlus* CloseButton() const { return close_.get(); }

    // The Recovery button: ends the dialog, then tells the notify window.
    void OnOK();
    void OnBestFit();
    void OnActualSize();
    // Selects a tab as a click on it does.
    void SelectTab(int index);
    // Shows the selected tab's view; refreshes it (throttled unless forced).
    void ShowCurrentView();
    void RefreshCurrentView(bool force);
    void OnVScroll(int code, std::int64_t track);

    LResult OnMessage(unsigned msg, WParam wParam, LParam lParam) override;
    int OnMaximized(bool maximised) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    // The caption cuts a long name: its tip shows the title whole.
    bool event(QEvent* e) override;

private:
    void CreateButtons();
    void ShowUncompletedWarning();
    void OnWarningClosed();
    void LoadViews();
    void Layout();
    void ScrollUnitsToHex();
    void ScrollUnitsToText();
    void SetPaging(std::int64_t max, std::int64_t pos);
    void SyncScrollWindow();
    CFilePreViewEdit* EditView(View view);

    QWidget* notify_ = nullptr;
    CTextFilePreViewEdit text_{this};
    CHexFilePreViewEdit hex_{this};
    CXPTabCtrl tabs_{this};
    PagingState paging_;
    bool pictureTabRemoved_ = false;
    CButtonEx bestFit_{this};
    CButtonEx actualSize_{this};
    std::unique_ptr<CButtonPlus> recovery_, close_;
    CFileNode* node_ = nullptr;
    CVscrollwnd scroll_{this};
    CImageWindow picture_{this};
    std::string path_;
    int kind_ = kUnset;
    std::string name_;
    std::uint32_t textLines_ = 0, hexRows_ = 0;
    QElapsedTimer sinceRefresh_;
    int units_ = 0;  // 1 text lines, 2 hex rows
    bool viewsLoaded_ = false;  // tab changes before that are the dialog's own
    std::unique_ptr<CWarningDialog> warning_;
    std::unique_ptr<WordsFile> words_;
    bool warningShown_ = false;
    bool scanPaused_ = false;
    QFrame strip_{this};
};

}  // namespace FileSelCtrl
