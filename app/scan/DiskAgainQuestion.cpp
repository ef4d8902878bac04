#include "app/scan/DiskAgainQuestion.h"

#include "app/ResourceManager.h"
#include "app/skin/QMTMessageBox.h"
#include "platform/ui/Messages.h"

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

bool DiskAgainQuestion::Show(QWidget* owner, const char* key) {
    const std::string text = LoadLangString(key);
    return ShowMessageBox(owner, text.c_str(), nullptr, QMTMessageBox::kTryAgainOrStop | platform::ui::MB_ICONQUESTION) ==
           platform::ui::IDOK;
}
