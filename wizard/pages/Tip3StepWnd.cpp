#include "wizard/pages/Tip3StepWnd.h"

#include <QPainter>

#include "app/ResourceManager.h"
#include "wizard/pages/WizardShared.h"

namespace UiCtrl {

using namespace platform::ui;

namespace {
constexpr int kItemNext = 100;
constexpr int kItemBack = 101;
constexpr int kItemScan = 102;
}  // namespace

Tip3StepWnd::Tip3StepWnd() : UiSdkWndBase("Tip3StepWnd", 0, 0, 0) {
    firstStep_ = ResourceManager::GetInstance()->LoadResourceImage(500, kResourceJpeg);
    secondStep_ = ResourceManager::GetInstance()->LoadResourceImage(501, kResourceJpeg);
}

Tip3StepWnd::~Tip3StepWnd() { ForgetWizardWindow(this); }

int Tip3StepWnd::Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) {
    UiSdkWndBase::Create(parent, left, top, right, bottom, style);
    // Created hidden stays hidden when the parent is shown later.
    if ((style & WS_VISIBLE) == 0) hide();
    LoadSkinItems("Step1and2", this, items_);
    next_ = Item(kItemNext);
    back_ = Item(kItemBack);
    scan_ = Item(kItemScan);
    StepBarWindow = this;
    if (next_ != nullptr) next_->Show(true);
    if (back_ != nullptr) back_->Show(false);
    if (scan_ != nullptr) scan_->Show(false);
    return 0;
}

int Tip3StepWnd::OnLanguageChanged() {
    for (auto& [id, item] : items_) item->ReloadCaption();
    update();
    return 0;
}

LResult Tip3StepWnd::WindowProc(unsigned msg, WParam wParam, LParam lParam) {
    const LResult result = DefWndProc(msg, wParam, lParam);
    if (msg == WM_COMMAND) OnCommand(static_cast<int>(LowWord(wParam)));
    return result;
}

void Tip3StepWnd::StepForward() {
    if (step_++ == 0) {
        if (next_ != nullptr) next_->Show(false);
        if (back_ != nullptr) back_->Show(true);
        if (scan_ != nullptr) scan_->Show(true);
    }
    update();
}

void Tip3StepWnd::StepBack() {
    if (step_ > 0) --step_;
    if (step_ == 0) {
        // Painting shows Next again.
        if (next_ != nullptr) next_->Show(false);
        if (back_ != nullptr) back_->Show(false);
        if (scan_ != nullptr) scan_->Show(false);
    }
    update();
}

int Tip3StepWnd::OnCommand(int id) {
    if (id < kItemNext) return 0;  // the file-type page's repaint notice
    QWidget* target = nullptr;
    int command = 0;
    switch (id) {
        case kItemNext: target = FileTypePageWindow; command = kCmdNext; break;
        case kItemBack: target = LocationPageWindow; command = kCmdBack; break;
        case kItemScan: target = LocationPageWindow; command = kCmdScan; break;
        default: return 0;
    }
    if (target == nullptr) return 0;
    platform::ui::PostMessage(target, WM_COMMAND, static_cast<WParam>(command), reinterpret_cast<LParam>(this));
    return 0;
}

void Tip3StepWnd::ShowItemsForStep() {
    const bool first = step_ == 0;
    if (step_ == 1) return;  // between the two halves of one Next
    if (next_ != nullptr) next_->Show(first);
    if (back_ != nullptr) back_->Show(!first);
    if (scan_ != nullptr) scan_->Show(!first);
}

int Tip3StepWnd::OnPaint(Canvas& dc) {
    ShowItemsForStep();
    // Enable resets the state, so only a change of the flag touches it.
    const auto follow = [](UiItem* item, bool enabled) {
        if (item != nullptr && item->IsEnabled() != enabled) item->Enable(enabled);
    };
    follow(next_, CategoryChosen != 0);
    // Scan follows the location page's own scan item, so a press without a
    // target is not offered.
    follow(scan_, LocationPageWindow == nullptr || LocationScanReady != 0);
    if (width() <= 0 || height() <= 0) return 1;
    if (surface_.size() != size()) surface_ = QImage(size(), QImage::Format_RGB32);
    {
        QPainter p(&surface_);
        Canvas mem(p);
        mem.FillRect(Rect{0, 0, width(), height()}, Rgb(255, 255, 255));
        ResourceManager::DrawImage(&mem, step_ == 0 ? firstStep_ : secondStep_, 0, 0, width(), height(), 0);
        DrawAll(items_, mem);
    }
    dc.FillRect(Rect{0, 0, width(), height()}, Rgb(255, 255, 255));  // the column left of the copy
    dc.Painter().drawImage(QPoint(1, 0), surface_);
    return 1;
}

}  // namespace UiCtrl
