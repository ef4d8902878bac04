// A page of four radio tiles for the reason the data was lost. The wizard
// creates and resets it but never shows it; each reset writes scan choice 0
// into the scan driver.
#pragma once

#include "app/skin/UiSdkWndBase.h"

class RecoveryGraph;

namespace UiCtrl {

class SelDataLostReasonWnd : public UiSdkWndBase {
public:
    explicit SelDataLostReasonWnd(RecoveryGraph* graph = nullptr);

    int Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) override;
    int OnLanguageChanged() override;
    LResult WindowProc(unsigned msg, WParam wParam, LParam lParam) override;

    int OnCommand(int id);
    void ResetReason();
    int Reason() const { return reason_; }

private:
    RecoveryGraph* Graph() const;

    RecoveryGraph* graph_;
    int reason_ = 0;
};

}  // namespace UiCtrl
