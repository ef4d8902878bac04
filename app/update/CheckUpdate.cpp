#include "app/update/CheckUpdate.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpSocket>
#include <QUrl>
#include <condition_variable>
#include <mutex>

#include "app/ResourceManager.h"
#include "app/skin/UiItem.h"
#include "platform/os/Log.h"
#include "platform/ui/Canvas.h"

using namespace platform::ui;

struct CheckUpdate::Shared {
    SiteProbe probe;
    std::chrono::milliseconds checkTime{0};
    std::stop_source stop;
    std::mutex lock;
    CheckUpdate* owner = nullptr;  // null once the dialog let the worker go
};

CheckUpdate::CheckUpdate(QWidget* parent, std::chrono::milliseconds checkTime, SiteProbe probe)
    : HomeBaseDialog(kPopupTemplate, parent), checkTime_(checkTime), probe_(std::move(probe)) {}

bool CheckUpdate::ReachProgramSite(std::stop_token stop) {
    const QUrl site(QString::fromStdString(LoadLangString("helpUrl")));
    if (!site.isValid() || site.host().isEmpty()) return false;
    // The lookup takes as long as the resolver likes (without a network,
    // until it gives up): the dialog does not wait for it. A stop that came
    // meanwhile ends the probe before anything more is asked.
    const QHostInfo found = QHostInfo::fromName(site.host());
    if (stop.stop_requested() || found.error() != QHostInfo::NoError || found.addresses().isEmpty()) return false;
    QTcpSocket socket;
    socket.connectToHost(found.addresses().constFirst(), static_cast<quint16>(site.port(443)));
    // In short waits, so a close of the dialog ends it at once.
    QElapsedTimer clock;
    clock.start();
    while (!stop.stop_requested() && clock.elapsed() < kReachTime.count()) {
        if (socket.waitForConnected(100)) return true;
        if (socket.state() == QAbstractSocket::UnconnectedState) return false;
    }
    return false;
}

CheckUpdate::~CheckUpdate() { ReleaseWorker(); }

bool CheckUpdate::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("CheckUpdate");
    if (UiCtrl::UiItem* item = SkinItem(kHiddenItem)) item->Show(false);
    frames_ = ResourceManager::GetInstance()->LoadResourceImage(kFramePicture, kResourceBitmap);
    // Timers belong to the window's thread: the animation starts here, the
    // worker only decides.
    SetTimer(kAnimationTimer, kAnimationPeriodMs);
    shared_ = std::make_shared<Shared>();
    shared_->probe = probe_;
    shared_->checkTime = checkTime_;
    shared_->owner = this;
    // The worker is let go, never joined: the dialog's close waits for no
    // lookup. It holds the shared part to its end.
    std::thread(&CheckUpdate::CheckThread, shared_, shared_->stop.get_token()).detach();
    return result;
}

void CheckUpdate::CheckThread(std::shared_ptr<Shared> shared, std::stop_token stop) {
    const auto start = std::chrono::steady_clock::now();
    // Only a site that answered can say anything of the versions.
    const bool reached = shared->probe && shared->probe(stop);
    {
        // The animation turns at least the check time (cut short by closing).
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_until(lock, stop, start + shared->checkTime, [] { return false; });
    }
    // The result goes to the window's thread, which alone touches the texts;
    // the dialog stays while the lock is held. Closed meanwhile: nobody
    // waits for the answer.
    std::lock_guard guard(shared->lock);
    if (shared->owner == nullptr || stop.stop_requested()) return;
    WriteLog("CheckUpdate: the update site %s\r\n", reached ? "answered" : "could not be reached");
    shared->owner->PostMessage(kMsgCheckDone, reached ? 1 : 0, 0);
}

LResult CheckUpdate::OnMessage(unsigned msg, WParam wParam, LParam lParam) {
    if (msg == kMsgCheckDone) {
        OnCheckDone(wParam != 0);
        return 0;
    }
    return HomeBaseDialog::OnMessage(msg, wParam, lParam);
}

void CheckUpdate::OnCheckDone(bool reached) {
    if (!checking_) return;
    status_ = LoadLangString(reached ? "AlreadyBeNewest" : "UpdateSiteUnreachable");
    resultPictureId_ = reached ? kResultPicture : kUnreachablePicture;
    resultPicture_ = ResourceManager::GetInstance()->LoadResourceImage(resultPictureId_, kResourceBitmap);
    if (UiCtrl::UiItem* ok = SkinItem(kOkItem)) {
        ok->SetCaptionKey("OK");
        ok->ReloadCaption();
    }
    KillTimer(kAnimationTimer);
    checking_ = false;
    update();
}

void CheckUpdate::OnTimer(int id) {
    if (id != kAnimationTimer || !checking_) return;
    frame_ = (frame_ + 1) % kFrames;
    update();
}

bool CheckUpdate::OnCommand(WParam wParam, LParam lParam) {
    const int id = static_cast<int>(LowWord(wParam));
    if (id == kClose || id == kOkItem) {
        EndDialog(IDCANCEL);
        ReleaseWorker();
        return true;
    }
    return HomeBaseDialog::OnCommand(wParam, lParam);
}

void CheckUpdate::ReleaseWorker() {
    if (shared_ == nullptr) return;
    shared_->stop.request_stop();
    {
        std::lock_guard guard(shared_->lock);
        shared_->owner = nullptr;
    }
    shared_.reset();
}

int CheckUpdate::DrawBackground(Canvas& dc) { return FillDialogFooter(dc, this); }

int CheckUpdate::DrawTexts(Canvas& dc) {
    if (resultPicture_ != nullptr) {
        const Rect place = resultPictureId_ == kResultPicture ? Rect{34, 45, 80, 91} : Rect{34, 45, 86, 97};
        ResourceManager::DrawImage(&dc, resultPicture_, place.left, place.top, place.right, place.bottom, 0);
    } else if (checking_ && frames_ != nullptr && !frames_->isNull()) {
        const int side = 30;
        dc.DrawPictureKeyed(frames_->copy(frame_ * side, 0, side, side), Rect{34, 45, 34 + side, 45 + side},
                            Rgb(255, 255, 255));
    }
    ResourceManager* rm = ResourceManager::GetInstance();
    const QFont oldFont = dc.SelectFont(rm->GetFont(17, 500, 0));
    const ColorRef oldColour = dc.SetTextColor(Rgb(33, 33, 33));
    Rect text{96, 55, 450, 90};
    dc.DrawText(status_.empty() ? LoadLangString("Wait4Down") : status_, text, DT_WORDBREAK);
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    return 0;
}
