/*
 * Runs a tip bubble that is filled by a language key, shown for a limited time and drawn off
 * screen before it reaches the window. ShowTip stores the key with its text, brings the window up
 * and starts the timer. The timer and any WM_COMMAND both end in Hide, which stops the timer
 * before hiding. The key is kept so that a language switch can load the text anew while the bubble
 * is up.
 */
#include "wizard/pages/TipInfoWnd.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "app/ResourceManager.h"

namespace UiCtrl {

using namespace platform::ui;

namespace {
constexpr int kWidth = 436;
constexpr int kHeight = 128;
constexpr int kItemClose = 910;
constexpr ColorRef kBorder = 0xEEA030;
}  // namespace

TipInfoWnd::TipInfoWnd() : UiSdkWndBase("TipInfoWnd", 0, 0, 0) {}

TipInfoWnd::~TipInfoWnd() { KillTimer(kHideTimer); }

int TipInfoWnd::Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) {
    UiSdkWndBase::Create(parent, left, top, right, bottom, style);
    // Created hidden stays hidden when the parent is shown later.
    if ((style & WS_VISIBLE) == 0) hide();
    LoadSkinItems("TipInfoWnd", this, items_);
    close_ = Item(kItemClose);
    return 0;
}

int TipInfoWnd::OnLanguageChanged() {
    for (auto& [id, item] : items_) item->ReloadCaption();
    // Loaded by the stored key, since text_ holds only words of the earlier language.
    text_ = LoadLangString(key_.c_str());
    update();
    return 0;
}

LResult TipInfoWnd::WindowProc(unsigned msg, WParam wParam, LParam lParam) {
    const LResult result = DefWndProc(msg, wParam, lParam);
    // The command number is not looked at, so the items of this window need no handling of their
    // own.
    if (msg == WM_COMMAND) Hide();
    return result;
}

int TipInfoWnd::ShowTip(const char* key) {
    if (GetHwnd() == nullptr || key == nullptr) return -1;
    // A menu that is open would cover the bubble.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    key_ = key;
    text_ = LoadLangString(key);
    resize(kWidth, kHeight);
    show();
    raise();
    const std::string delayText = LoadLangString("delayTime");
    // An entry of "5" gives 5 * 1000 = 5000 ms; a missing one gives 8000. atoi turns text without
    // a leading number into 0, and negative values are raised to 0.
    const int seconds = delayText.empty() ? 8 : std::atoi(delayText.c_str());
    SetTimer(kHideTimer, std::max(0, seconds) * delayUnitMs_);
    update();
    return 0;
}

void TipInfoWnd::Hide() {
    KillTimer(kHideTimer);
    hide();
}

void TipInfoWnd::OnTimer(int id) {
    if (id == kHideTimer) Hide();
}

int TipInfoWnd::OnPaint(Canvas& dc) {
    if (width() <= 0 || height() <= 0) return 1;
    if (surface_.size() != size()) surface_ = QImage(size(), QImage::Format_RGB32);
    {
        QPainter p(&surface_);
        Canvas mem(p);
        const Rect client{0, 0, width(), height()};
        mem.FillRect(client, kBorder);
        // Filling one pixel further in leaves the first fill visible as the border.
        mem.FillRect(client.Inset(1), Rgb(255, 255, 255));
        DrawAll(items_, mem);
        ResourceManager::DrawImage(&mem, ResourceManager::GetInstance()->LoadResourceImage(361, kResourceBitmap), 24,
                                   30, 78, 84, 0);
        const QFont old = mem.SelectFont(ResourceManager::GetInstance()->GetFont(17, 500, 0));
        mem.SetTextColor(Rgb(0, 0, 0));
        // From 98 bytes on the text starts at 30 instead of 40, which gives it 80 rows instead of
        // 70.
        Rect textRect{88, text_.size() < 98 ? 40 : 30, width() - 15, 110};
        mem.DrawText(text_, textRect, DT_WORDBREAK);
        mem.SelectFont(old);
    }
    dc.Painter().drawImage(QPoint(0, 0), surface_);
    return 1;
}

}  // namespace UiCtrl
