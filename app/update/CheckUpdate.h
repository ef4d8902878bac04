// The update check of the main menu: a skinned dialog ("CheckUpdate") that
// turns a wait animation while its worker tries to reach the program's
// update site and then reports what it found: the program is up to date
// ("AlreadyBeNewest") only when the site was reached; a site that could not
// be reached (no network, say) is said as such ("UpdateSiteUnreachable"),
// never taken for an answer. Closing the dialog never waits for the worker:
// a name lookup of the site may take as long as the resolver likes, so the
// dialog asks the worker to stop and lets it go; what the worker uses it
// shares with the dialog, and it tells the dialog nothing once that closed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "app/skin/HomeBaseDialog.h"
#include "platform/ui/Picture.h"

class CheckUpdate : public HomeBaseDialog {
public:
    static constexpr int kHiddenItem = 800;
    static constexpr int kOkItem = 801;
    static constexpr int kAnimationTimer = 1;
    static constexpr int kAnimationPeriodMs = 100;
    static constexpr int kFrames = 12;
    static constexpr int kFramePicture = 347;   // 12 frames of 30 x 30 side by side
    static constexpr int kResultPicture = 268;       // 46 x 46
    static constexpr int kUnreachablePicture = 295;  // the warning, 52 x 52
    static constexpr unsigned kMsgCheckDone = 0x1B10;
    // How long the default probe tries to reach the site.
    static constexpr std::chrono::milliseconds kReachTime{8000};

    // Whether the update site answered; asked on the worker thread, it may
    // end early once `stop` is requested (the dialog closed). It may outlive
    // the dialog: it refers to nothing of it.
    using SiteProbe = std::function<bool(std::stop_token stop)>;
    // A connection to the host of the program's site (the language text
    // "helpUrl") on the secure web port, within kReachTime.
    static bool ReachProgramSite(std::stop_token stop);

    // `checkTime`: the least time the animation turns, so it is seen.
    explicit CheckUpdate(QWidget* parent = nullptr,
                         std::chrono::milliseconds checkTime = std::chrono::milliseconds(1500),
                         SiteProbe probe = &CheckUpdate::ReachProgramSite);
    ~CheckUpdate() override;

    bool IsChecking() const { return checking_; }
    int Frame() const { return frame_; }
    // Empty while checking.
    const std::string& StatusText() const { return status_; }
    int ResultPictureId() const { return resultPictureId_; }
    // True once the dialog has let its worker go (closed or destroyed): the
    // worker tells it nothing more.
    bool WorkerReleased() const { return shared_ == nullptr; }

    LResult OnMessage(unsigned msg, WParam wParam, LParam lParam) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    void OnTimer(int id) override;
    int DrawBackground(Canvas& dc) override;
    int DrawTexts(Canvas& dc) override;

private:
    // What the worker and the dialog share; the worker holds it to its end.
    struct Shared;
    static void CheckThread(std::shared_ptr<Shared> shared, std::stop_token stop);
    void OnCheckDone(bool reached);
    // Asks the worker to stop and lets it go, at once.
    void ReleaseWorker();

    std::chrono::milliseconds checkTime_;
    SiteProbe probe_;
    bool checking_ = true;
    int frame_ = 0;
    std::string status_;
    int resultPictureId_ = 0;
    platform::ui::PicturePtr resultPicture_;
    platform::ui::PicturePtr frames_;
    std::shared_ptr<Shared> shared_;
};
