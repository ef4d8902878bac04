// The advert window: a small skinned tool window ("ShowAd" of Resource.xml)
// with the embedded page of the language text "AdUrl" and a check box that
// turns the advert off for later runs. It stays hidden until the page has
// been fetched and then appears at the bottom right of the screen; a dead or
// slow address closes it unseen. Links the user activates open in the user's
// browser (web addresses only); downloads are refused.
#pragma once

#include <memory>
#include <string>

#include "app/skin/HomeBaseDialog.h"
#include "platform/ui/WebHost.h"

namespace UiCtrl {
class UiCheckBtn;
}

class ShowAdDlg : public HomeBaseDialog {
public:
    static constexpr int kDontShowItem = 802;
    static constexpr int kUsageClick = 8453;
    static constexpr int kUsageClose = 9989;

    enum class State { Loading, Shown, Closed };

    struct Options {
        std::string url;  // empty: the language text "AdUrl"
        platform::ui::WebHostLimits limits;
    };

    explicit ShowAdDlg(QWidget* parent = nullptr, Options options = {});
    ~ShowAdDlg() override;

    // After a language switch: title and check-box caption anew.
    void OnLanguageChanged();

    State GetState() const { return state_; }
    platform::ui::IWebHost* Host() const { return host_.get(); }
    const std::string& Url() const { return url_; }
    // The page's area in client coordinates; empty until the page is shown.
    const Rect& BrowserRect() const { return browserRect_; }
    UiCtrl::UiCheckBtn* DontShowItem() const { return dontShow_; }

    LResult OnMessage(unsigned msg, WParam wParam, LParam lParam) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;

private:
    LResult OnBeforeNavigate(const char* url, bool userActivated);
    void OnNavigateComplete(bool shown);
    void ShowAtBottomRight();

    Options options_;
    std::unique_ptr<platform::ui::IWebHost> host_;
    UiCtrl::UiCheckBtn* dontShow_ = nullptr;
    std::string url_;
    Rect browserRect_;
    int ieWidth_ = 0;
    int ieHeight_ = 0;
    State state_ = State::Loading;
};

// "ShowAd" of Config.dat: 1 (the default) shows the advert.
bool IsAdvertWanted();
// The advert window, created and loading, when it is wanted; null otherwise.
// Its owner is the window that runs modally while the advert shows (the main
// dialog), so that the modal loop does not shut the advert out of input; it
// still stands on its own at the bottom right of the screen.
std::unique_ptr<ShowAdDlg> OpenAdvertWindow(QWidget* owner, ShowAdDlg::Options options = {});
