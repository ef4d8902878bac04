/*
 * Takes the advert window from Loading to Shown or Closed. OnInitDialog prepares the hidden window
 * and starts the fetch. The web host reports back through messages, which OnMessage passes on:
 * each navigation is put to DecideAdNavigation, and the first completion either places and shows
 * the window or closes it. The check box only writes the setting that OpenAdvertWindow reads
 * before it creates a window.
 */
#include "app/advert/ShowAdDlg.h"

#include <tinyxml.h>

#include <QGuiApplication>
#include <QScreen>

#include "app/ResourceManager.h"
#include "app/ResourceXml.h"
#include "app/advert/AdNavigation.h"
#include "app/settings/Settings.h"
#include "app/skin/UiCheckBtn.h"
#include "app/skin/UiSdkWndBase.h"
#include "platform/os/Log.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/Shell.h"

using namespace platform::ui;

namespace {

constexpr const char* kShowAdKey = "ShowAd";
constexpr int kBrowserLeft = 10;
constexpr int kBrowserTop = 10;

}  // namespace

ShowAdDlg::ShowAdDlg(QWidget* parent, Options options) : HomeBaseDialog(kPopupTemplate, parent), options_(std::move(options)) {
    // A tool window: no task-bar button of its own.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

ShowAdDlg::~ShowAdDlg() {
    // A fetch still running is dropped with the host, before the window goes.
    host_.reset();
}

bool ShowAdDlg::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("ShowAd");
    if (const TiXmlElement* element = GetResourceXmlNode("ShowAd"))
        if (const TiXmlElement* first = element->FirstChildElement()) {
            ieWidth_ = UiCtrl::IntAttribute(first, "ieWidth");
            ieHeight_ = UiCtrl::IntAttribute(first, "ieHeight");
        }
    // Null when the skin has no such item or it is not a check button, hence the null tests
    // wherever dontShow_ is used.
    dontShow_ = dynamic_cast<UiCtrl::UiCheckBtn*>(SkinItem(kDontShowItem));
    hide();
    browserRect_ = Rect{};
    host_ = CreateWebHost(this, this, options_.limits);
    url_ = options_.url.empty() ? LoadLangString("AdUrl") : options_.url;
    LogRunTo("ShowAdDlg::OnInitDialog", __LINE__);
    // The fetch is the connection check: the window shows only with its page.
    if (!host_->Navigate(url_)) PostMessage(WM_CLOSE, 0, 0);
    return result;
}

LResult ShowAdDlg::OnMessage(unsigned msg, WParam wParam, LParam lParam) {
    switch (msg) {
        // The address travels in wParam and the user's activation in lParam. A result of 0 lets
        // the embedded page load the address; 1 keeps it where it is.
        case kMsgBeforeNavigate: return OnBeforeNavigate(reinterpret_cast<const char*>(wParam), lParam != 0);
        case kMsgNavigateComplete: OnNavigateComplete(wParam != 0); return 0;
        // The message still goes on to the base class. Setting the state first makes a completion
        // that arrives late have no effect.
        case WM_CLOSE: state_ = State::Closed; break;
        default: break;
    }
    return HomeBaseDialog::OnMessage(msg, wParam, lParam);
}

LResult ShowAdDlg::OnBeforeNavigate(const char* url, bool userActivated) {
    const std::string address = url != nullptr ? url : "";
    switch (DecideAdNavigation(address, userActivated)) {
        case AdNavigation::FollowInPage: return 0;
        case AdNavigation::OpenInBrowser: {
            platform::SendUsageEvent(kUsageClick);
            const bool opened = OpenUrl(address);
            WriteLog("[%s:%d] goto %s\r\n", "ShowAdDlg::OnBeforeNavigate", opened ? 1 : 0, address.c_str());
            // The page stays put even when the browser could not be opened; the log line records
            // which it was.
            return 1;
        }
        case AdNavigation::Refuse: break;
    }
    WriteLog("%s: refused %s\r\n", "ShowAdDlg::OnBeforeNavigate", address.c_str());
    return 1;
}

void ShowAdDlg::OnNavigateComplete(bool shown) {
    // Only the first page decides whether the window appears.
    if (state_ != State::Loading) return;
    if (!shown) {
        WriteLog("%s: no advert from %s\r\n", "ShowAdDlg::OnNavigateComplete", url_.c_str());
        PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    ShowAtBottomRight();
}

void ShowAdDlg::ShowAtBottomRight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // With a free area of 1920 by 1040 at the origin, a window of 300 by 250 goes to 1620, 790.
    // The free area leaves out the task bar.
    move(area.x() + area.width() - width(), area.y() + area.height() - height());
    browserRect_ = Rect{kBrowserLeft, kBrowserTop, ieWidth_, ieHeight_};
    // The host gets the rectangle moved down by the caption's height, while browserRect_ itself
    // stays in client coordinates.
    host_->Activate(browserRect_.Offset(0, kCaptionHeight));
    state_ = State::Shown;
    show();
    raise();
    activateWindow();
}

bool ShowAdDlg::OnCommand(WParam wParam, LParam lParam) {
    switch (static_cast<int>(LowWord(wParam))) {
        case kDontShowItem:
            // Counts from the next start of the program.
            if (dontShow_ != nullptr) settings::WriteString(kShowAdKey, dontShow_->IsChecked() ? "0" : "1");
            break;
        case kClose:
            // Sent for the close command only; the WM_CLOSE posted after a failed fetch goes
            // through OnMessage.
            platform::SendUsageEvent(kUsageClose);
            state_ = State::Closed;
            break;
        default: break;
    }
    return HomeBaseDialog::OnCommand(wParam, lParam);
}

void ShowAdDlg::OnLanguageChanged() {
    ReloadWindowTitle();
    if (dontShow_ != nullptr) dontShow_->ReloadCaption();
    DrawCaption();
    update();
}

// A missing setting counts as 1, and any value other than 1 keeps the advert away.
bool IsAdvertWanted() { return settings::ReadInt(kShowAdKey, 1) == 1; }

std::unique_ptr<ShowAdDlg> OpenAdvertWindow(QWidget* owner, ShowAdDlg::Options options) {
    if (!IsAdvertWanted()) return nullptr;
    auto advert = std::make_unique<ShowAdDlg>(owner, std::move(options));
    advert->Initialise();
    return advert;
}
