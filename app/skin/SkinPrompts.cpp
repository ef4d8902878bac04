/*
 * Shows message prompts in a modal skinned box, and registers one prompt object with static
 * lifetime as the default, even when several threads call at once.
 */
#include "app/skin/SkinPrompts.h"

#include <mutex>

#include "app/skin/QMTMessageBox.h"

int SkinPrompts::MessageBox(QWidget* owner, const std::string& text, const std::string& caption, int flags) {
    QMTMessageBox box(owner);
    box.SetMessage(text.c_str(), caption.c_str(), flags);
    return box.DoModal();
}

void InstallSkinPrompts() {
    static SkinPrompts prompts;
    static std::once_flag once;
    std::call_once(once, [] { platform::ui::SetDefaultPrompts(&prompts); });
}
