// The tip bubble: a 436 x 128 box with a picture and a language text that the
// results page shows for a few seconds ("delayTime" of the language file, 8
// when it has none) and that then hides itself; any command hides it at once.
#pragma once

#include <string>

#include "app/skin/UiSdkWndBase.h"

namespace UiCtrl {

class TipInfoWnd : public UiSdkWndBase {
public:
    TipInfoWnd();
    ~TipInfoWnd() override;

    int Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) override;
    int OnLanguageChanged() override;
    LResult WindowProc(unsigned msg, WParam wParam, LParam lParam) override;
    int OnPaint(Canvas& dc) override;

    // -1 before Create or for a null key; otherwise shows the key's text and
    // (re)starts the hide timer. 0.
    int ShowTip(const char* key);
    void Hide();

    const std::string& Key() const { return key_; }
    const std::string& Text() const { return text_; }
    bool IsTimerRunning() const { return HasTimer(kHideTimer); }
    // Milliseconds per second of delay; tests shorten it.
    void SetDelayUnitMs(int ms) { delayUnitMs_ = ms; }

protected:
    void OnTimer(int id) override;

private:
    static constexpr int kHideTimer = 1;

    std::string key_;
    std::string text_;
    UiItem* close_ = nullptr;
    int delayUnitMs_ = 1000;
    QImage surface_;
};

}  // namespace UiCtrl
