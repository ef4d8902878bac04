#include "wizard/pages/Tip3StepWnd.h"

#include <QPainter>
#include <algorithm>

#include "app/ResourceManager.h"
#include "wizard/pages/WizardShared.h"

namespace UiCtrl {

using namespace platform::ui;

namespace {
constexpr int kItemNext = 100;
constexpr int kItemBack = 101;
constexpr int kItemScan = 102;
constexpr int kFirstName = 110;  // the step names are items 110, 111 and 112
constexpr int kNameToButton = 10;  // the last name ends this far left of the buttons at the latest

// Rows of the step pictures that hold the marks and lines; the band's bottom edge below.
constexpr int kMarkTop = 17, kMarkHeight = 36, kMarkHalfWidth = 17, kBottomBand = 54;

// The step picture redrawn for the layout: marks moved, lines stretched.
QImage ComposeBar(const QImage& picture, const StepBarLayout& at) {
    QImage bar(picture.size(), QImage::Format_RGB32);
    bar.fill(Qt::white);
    QPainter p(&bar);
    const int w = picture.width(), h = picture.height();
    p.drawImage(QRect(0, kBottomBand, w, h - kBottomBand), picture, QRect(0, kBottomBand, w, h - kBottomBand));
    for (int i = 0; i + 1 < StepBarLayout::kSteps; ++i) {
        const int from = StepBarLayout::kPictureLineStarts[i] + 2;
        const int to = StepBarLayout::kPictureCentres[i + 1] - StepBarLayout::kLineToCentre - 2;
        const StepBarLayout::Line& line = at.lines[i];
        p.drawImage(QRect(line.start, kMarkTop, line.end - line.start, kMarkHeight), picture,
                    QRect(from, kMarkTop, to - from, kMarkHeight));
    }
    for (int i = 0; i < StepBarLayout::kSteps; ++i) {
        const int source = StepBarLayout::kPictureCentres[i] - kMarkHalfWidth;
        p.drawImage(QPoint(at.centres[i] - kMarkHalfWidth, kMarkTop), picture,
                    QRect(source, kMarkTop, 2 * kMarkHalfWidth, kMarkHeight));
    }
    return bar;
}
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
    LayOutNames();
    return 0;
}

int Tip3StepWnd::OnLanguageChanged() {
    for (auto& [id, item] : items_) item->ReloadCaption();
    LayOutNames();
    update();
    return 0;
}

void Tip3StepWnd::LayOutNames() {
    std::array<int, StepBarLayout::kSteps> widths{};
    for (int i = 0; i < StepBarLayout::kSteps; ++i)
        if (const UiItem* name = Item(kFirstName + i)) widths[static_cast<std::size_t>(i)] = name->GetRect().Width();
    layout_ = StepBarLayout::For(widths);
    // The last name gives way to the buttons (it is cut with an ellipsis).
    int limit = width() > 0 ? width() : 900;
    for (const UiItem* button : {next_, back_, scan_})
        if (button != nullptr) limit = std::min(limit, button->GetRect().left - kNameToButton);
    for (int i = 0; i < StepBarLayout::kSteps; ++i) {
        UiItem* name = Item(kFirstName + i);
        if (name == nullptr) continue;
        const Rect r = name->GetRect();
        const int left = layout_.nameLefts[static_cast<std::size_t>(i)];
        name->SetRect(Rect{left, r.top, std::min(left + widths[static_cast<std::size_t>(i)], limit), r.bottom});
    }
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
        if (const platform::ui::PicturePtr& picture = step_ == 0 ? firstStep_ : secondStep_; picture && !picture->isNull())
            p.drawImage(QRect(0, 0, width(), height()), ComposeBar(*picture, layout_));
        DrawAll(items_, mem);
        if (hasFocus()) focus_.Draw(items_, mem);
    }
    dc.FillRect(Rect{0, 0, width(), height()}, Rgb(255, 255, 255));  // the column left of the copy
    dc.Painter().drawImage(QPoint(1, 0), surface_);
    return 1;
}

}  // namespace UiCtrl
