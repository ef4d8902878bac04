// The step bar: the band across the top of the main dialog that shows which
// step of the wizard is current and carries the navigation items (Next on the
// file-type page, Back and Scan on the location page). Its items post to the
// pages, which pass the commands on to the main dialog.
#pragma once

#include "app/skin/UiSdkWndBase.h"
#include "wizard/pages/StepBarLayout.h"

namespace UiCtrl {

class Tip3StepWnd : public UiSdkWndBase {
public:
    Tip3StepWnd();
    ~Tip3StepWnd() override;

    int Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) override;
    int OnLanguageChanged() override;
    LResult WindowProc(unsigned msg, WParam wParam, LParam lParam) override;
    int OnPaint(Canvas& dc) override;

    // One step on (0 -> 1 -> 2) and one step back; both repaint.
    void StepForward();
    void StepBack();
    int OnCommand(int id);

    int Step() const { return step_; }
    UiItem* NextItem() const { return next_; }
    UiItem* BackItem() const { return back_; }
    UiItem* ScanItem() const { return scan_; }
    // Where the marks, lines and names are for the current names.
    const StepBarLayout& Layout() const { return layout_; }

private:
    // Shows Next alone on step 0 and Back with Scan on step 2.
    void ShowItemsForStep();
    // Places the step names by their measured widths (after a new language too).
    void LayOutNames();

    int step_ = 0;
    platform::ui::PicturePtr firstStep_;
    platform::ui::PicturePtr secondStep_;
    UiItem* next_ = nullptr;
    UiItem* back_ = nullptr;
    UiItem* scan_ = nullptr;
    QImage surface_;
    StepBarLayout layout_ = StepBarLayout::For({});
};

}  // namespace UiCtrl
