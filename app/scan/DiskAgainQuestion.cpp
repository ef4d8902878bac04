#include "app/scan/DiskAgainQuestion.h"

#include "app/ResourceManager.h"
#include "app/scan/HeldReadWords.h"
#include "app/skin/QMTMessageBox.h"
#include "platform/ui/CloseDialogs.h"
#include "platform/ui/Messages.h"
#include "platform/ui/UiThread.h"
#include "storage/DiskHeldRead.h"

#include <QPointer>
#include <memory>
#include <optional>

bool DiskAgainQuestion::Ask(const std::function<void()>& post, const Stopped& stopped) {
    const auto isStopped = [&] { return stopped && stopped(); };
    {
        std::unique_lock lock(mutex_);
        ++inLine_;
        turn_.wait(lock, [&] { return !asking_ || isStopped(); });
        --inLine_;
        if (isStopped()) return false;
        asking_ = true;
        again_ = false;
        heldRead_ = disk_held_read::Current();
        // Held before the question can be answered: an answer lets it go.
        hold_.Hold();
        pending_ = true;
    }
    post();
    hold_.Wait();
    bool again = false;
    {
        std::lock_guard lock(mutex_);
        // Let go without an answer (the asker went away): given up.
        pending_ = false;
        again = again_;
        asking_ = false;
    }
    turn_.notify_all();
    return again;
}

void DiskAgainQuestion::Answer(bool again) {
    {
        std::lock_guard lock(mutex_);
        if (pending_.exchange(false)) {
            again_ = again;
            hold_.Release();
        }
    }
    turn_.notify_all();
}

void DiskAgainQuestion::LookAtStops() {
    // Taken so that an asker between its look and its wait sees the wake-up.
    { std::lock_guard lock(mutex_); }
    turn_.notify_all();
}

int DiskAgainQuestion::InLine() const {
    std::lock_guard lock(mutex_);
    return inLine_;
}

bool DiskAgainQuestion::Show(QWidget* owner, const char* key) { return ShowText(owner, LoadLangString(key)); }

bool DiskAgainQuestion::ShowText(QWidget* owner, const std::string& text) {
    return ShowMessageBox(owner, text.c_str(), nullptr, QMTMessageBox::kTryAgainOrStop | platform::ui::MB_ICONQUESTION) ==
           platform::ui::IDOK;
}

bool DiskAgainQuestion::ShowForAsked(QWidget* owner, const char* key, const char* heldKey) {
    std::optional<disk_held_read::Held> held;
    {
        std::lock_guard lock(mutex_);
        held = heldRead_;
    }
    if (!held) return Show(owner, key);
    const std::uint64_t serial = held->serial;
    // The user said Stop about this very read: a later asker that meets it
    // still held (the reader waits for the read a stop left first) has its
    // answer, not a second box.
    if (serial == stoppedHeldRead_) return false;
    // Current() names the oldest read held: the one asked about is back once
    // none is held or the oldest came after it.
    const auto cameBack = [serial] {
        const std::optional<disk_held_read::Held> now = disk_held_read::Current();
        return !now || now->serial > serial;
    };
    // Both only on this (the user-interface) thread.
    struct Box {
        bool open = false;
        bool closedByDisk = false;
    };
    const auto box = std::make_shared<Box>();
    const QPointer<QWidget> guard(owner);
    std::atomic<bool> told{false};
    // Listened to before the look below, so that a read back in between is heard.
    const disk_held_read::Subscription watch([&told, cameBack, box, guard] {
        if (!cameBack() || told.exchange(true)) return;
        platform::ui::PostToUiThread([box, guard] {
            // The user may have answered first: the answer stands, and no
            // later dialog over the window is closed.
            if (!box->open || guard.isNull()) return;
            box->closedByDisk = true;
            platform::ui::CloseDialogsOver(guard.data());
        });
    });
    if (cameBack()) return true;
    box->open = true;
    // One read held, nothing failed and nothing asked again: the box says
    // that read and how long it has been waited for.
    const bool again = ShowText(owner, HeldReadText(heldKey, *held, HeldForMs(*held)));
    box->open = false;
    if (!again && !box->closedByDisk) stoppedHeldRead_ = serial;
    return again || box->closedByDisk;
}
