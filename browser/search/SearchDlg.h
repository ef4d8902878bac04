// The file-name search dialog: one edit line for part of a name, a start and
// a cancel button from the "SearchDlg" skin element. Starting posts the text
// to the results page (message 5169) and ends the dialog; it always ends with
// IDCANCEL.
#pragma once

#include <QPointer>
#include <string>

#include "app/skin/HomeBaseDialog.h"

class QLineEdit;

namespace FileSelCtrl {

class SearchDlg : public HomeBaseDialog {
public:
    static constexpr unsigned kMsgSearchText = 5169;  // wParam: const std::string* (SearchText())
    static constexpr int kStartItem = 100;
    static constexpr int kCancelItem = 101;
    static constexpr int kMaxText = 29;
    static constexpr int kCloseDelayMs = 500;

    explicit SearchDlg(QWidget* parent = nullptr);
    ~SearchDlg() override;

    // The window that receives 5169 (the results page registers itself).
    static void SetResultsPage(QWidget* page);
    // The process-wide text of the last search started (user-interface thread).
    static const std::string& SearchText();

    QLineEdit* Edit() const { return edit_; }
    const std::string& Text() const { return text_; }
    // Reads the edit, posts its text to the results page and ends the dialog
    // shortly after.
    void StartSearch();

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    int DrawBackground(Canvas& dc) override;
    int DrawTexts(Canvas& dc) override;

private:
    void OnEditChanged();

    std::string text_;
    QLineEdit* edit_ = nullptr;  // child of the dialog
    int busy_ = 0;
};

}  // namespace FileSelCtrl
