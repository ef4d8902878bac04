/*
 * Draws the heading over a group of location tiles: the group's name with its count and, for the
 * hard disks, either a rule and a refresh item or a waiting animation. waiting_ decides between
 * the two. A press on refresh sets it and tells the parent; SetEnumDone sets or clears it by what
 * the owner reports. Create comes before SetKind, which switches the refresh item found there, and
 * SetKind comes before UpdateCount, which builds on the stored name.
 */
#include <QPainter>
#include <algorithm>

#include "app/ResourceManager.h"
#include "wizard/pages/SelHardDiskWnd.h"
#include "wizard/pages/WizardShared.h"

namespace UiCtrl {

using namespace platform::ui;
using Title = SelHardDiskWnd::TitleItemWnd;

namespace {
constexpr int kItemRefresh = 900;
// The animation's pictures have consecutive numbers, 229 to 240, so a frame index from 0 to 11 is
// simply added to the first.
constexpr int kFrames = 12;
constexpr int kFirstFrame = 229;
constexpr ColorRef kRuleColour = 0xF2F2F2;

std::string CountedTitle(const std::string& name, int count) { return name + " (" + std::to_string(count) + ")"; }
}  // namespace

Title::TitleItemWnd(SelHardDiskWnd* owner) : UiSdkWndBase("SelHardDiskWnd", 0, 0, 0), owner_(owner) {}

int Title::Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) {
    UiSdkWndBase::Create(parent, left, top, right, bottom, style | WS_VISIBLE);
    LoadSkinItems("TitleItem", this, items_);
    refresh_ = Item(kItemRefresh);
    expanded_ = 1;
    return 0;
}

LResult Title::WindowProc(unsigned msg, WParam wParam, LParam lParam) {
    const LResult result = DefWndProc(msg, wParam, lParam);
    if (msg == WM_COMMAND) OnCommand(static_cast<int>(LowWord(wParam)));
    return result;
}

// An unknown kind is turned away before anything changes, so the old title stays. A valid one
// starts again at "(0)", so the count has to be given again afterwards.
int Title::SetKind(int kind) {
    if (kind != kGroupHardDisk && kind != kGroupLostPartition) return -1;
    kind_ = kind;
    name_ = LoadLangString(kind == kGroupHardDisk ? "HardDiskDriver" : "LostDiskDriver");
    if (refresh_ != nullptr) refresh_->Show(kind == kGroupHardDisk && waiting_ == 0);
    titleText_ = CountedTitle(name_, 0);
    return 0;
}

// Asks for no repaint itself; the new count shows the next time the window is painted.
void Title::UpdateCount(int count) {
    if (kind_ == kGroupHardDisk || kind_ == kGroupLostPartition) titleText_ = CountedTitle(name_, count);
}

// Each call also moves the animation on by one frame, wrapping from 11 to 0, so repeated calls
// with false keep it running.
void Title::SetEnumDone(bool done) {
    waiting_ = done ? 0 : 1;
    if (refresh_ != nullptr) {
        refresh_->Show(waiting_ == 0 && kind_ == kGroupHardDisk);
        refresh_->Enable(waiting_ == 0);
    }
    frame_ = (frame_ + 1) % kFrames;
    update();
}

int Title::OnCommand(int id) {
    if (id != kItemRefresh) return 0;
    // The waiting state is set before the parent is told, because SendMessage returns only after
    // the handler has run. Set afterwards, it would overwrite what a SetEnumDone during the
    // refresh had reported.
    waiting_ = 1;
    if (refresh_ != nullptr) {
        refresh_->Show(false);
        refresh_->Enable(false);
    }
    update();
    platform::ui::SendMessage(parentWidget(), WM_COMMAND, static_cast<WParam>(kCmdRefresh), reinterpret_cast<LParam>(this));
    return 0;
}

int Title::DrawBackground(Canvas&) { return 0; }

int Title::OnPaint(Canvas& dc) {
    if (width() <= 0 || height() <= 0) return 1;
    if (surface_.size() != size()) surface_ = QImage(size(), QImage::Format_RGB32);
    {
        QPainter p(&surface_);
        Canvas mem(p);
        const Rect r{0, 0, width(), height()};
        mem.FillRect(r, Rgb(255, 255, 255));
        DrawBackground(mem);
        auto* rm = ResourceManager::GetInstance();
        const QFont old = mem.CurrentFont();
        // Every language writes the title in the same size and weight (the
        // face is the language's).
        mem.SelectFont(rm->GetFont(14, 600, 0));
        mem.SetTextColor(Rgb(0, 0, 0));
        Rect text{r.left + 62, r.top, r.right, r.top + 20};
        const unsigned flags = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER;
        mem.DrawText(titleText_, text, flags);
        // DT_CALCRECT draws nothing and changes the rectangle to fit the text, so a copy is
        // measured.
        Rect measured = text;
        mem.DrawText(titleText_, measured, flags | DT_CALCRECT);
        // Worked out from the right edge at each paint, so the item follows a new width; it must
        // be placed before DrawAll draws it.
        const Rect button{r.right - 70, r.top, r.right - 46, r.top + 24};
        if (refresh_ != nullptr) refresh_->SetRect(button);
        // The rule leads to the refresh button; while waiting the animation
        // and its text take its place.
        if (kind_ == kGroupHardDisk && waiting_ == 0) {
            // At a width of 800 the rule ends at 730 - 40 = 690. A title ending at 180 starts it
            // at 220, one ending at 260 at 268.
            const int from = std::max(measured.right + 8, 220);
            mem.Line(from, r.top + 12, button.left - 40, r.top + 12, kRuleColour);
        }
        if (waiting_ != 0) {
            ResourceManager::DrawImage(&mem, rm->LoadResourceImage(kFirstFrame + frame_, kResourceBitmap), r.left + 230,
                                       r.top + 2, r.left + 241, r.top + 13, 0);
            Rect wait{r.left + 248, r.top, r.right - 80, r.top + 20};
            mem.SetTextColor(Rgb(110, 118, 128));
            mem.DrawText(LoadLangString("PlsWaitEnum"), wait, flags);
        }
        DrawAll(items_, mem);
        if (hasFocus()) focus_.Draw(items_, mem);
        mem.SelectFont(old);
    }
    dc.FillRect(Rect{0, 0, width(), height()}, Rgb(255, 255, 255));  // the column left of the copy
    dc.Painter().drawImage(QPoint(1, 0), surface_);
    return 1;
}

}  // namespace UiCtrl
