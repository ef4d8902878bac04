// The tip before a recovery that is started while the scan still runs: go on
// (IDOK) or wait for the scan (IDCANCEL), with a check box that turns the tip
// off for later recoveries.
#pragma once

#include "app/skin/HomeBaseDialog.h"
#include "platform/ui/Picture.h"

namespace UiCtrl {
class UiCheckBtn;
}

class RecoveryTipInScanDlg : public HomeBaseDialog {
public:
    static constexpr int kContinue = 800;
    static constexpr int kCancel = 801;
    static constexpr int kDontShowAgain = 802;

    explicit RecoveryTipInScanDlg(QWidget* parent = nullptr);

    UiCtrl::UiCheckBtn* DontShowAgain() const { return dontShowAgain_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    int DrawBackground(Canvas& dc) override;
    int DrawTexts(Canvas& dc) override;

private:
    UiCtrl::UiCheckBtn* dontShowAgain_ = nullptr;
    platform::ui::PicturePtr picture_;
};
