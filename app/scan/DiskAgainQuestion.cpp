#include "app/scan/DiskAgainQuestion.h"

#include "app/ResourceManager.h"
#include "app/skin/QMTMessageBox.h"
#include "platform/ui/Messages.h"

bool DiskAgainQuestion::Ask(const std::function<void()>& post) {
    std::lock_guard ask(askMutex_);
    again_ = false;
    hold_.Hold();
    pending_ = true;
    post();
    hold_.Wait();
    // Let go without an answer (the asker went away): given up.
    pending_ = false;
    return again_.load();
}

void DiskAgainQuestion::Answer(bool again) {
    if (!pending_.exchange(false)) return;
    again_ = again;
    hold_.Release();
}

bool DiskAgainQuestion::Show(QWidget* owner, const char* key) {
    const std::string text = LoadLangString(key);
    return ShowMessageBox(owner, text.c_str(), nullptr, QMTMessageBox::kTryAgainOrStop | platform::ui::MB_ICONQUESTION) ==
           platform::ui::IDOK;
}
