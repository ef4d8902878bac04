// The program's own prompts: questions in the skinned message box, file and
// folder choices in Qt's dialogs.
#pragma once

#include "platform/ui/Prompts.h"

class SkinPrompts : public platform::ui::QtPrompts {
public:
    int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, int flags) override;
};

// Makes the skinned prompts the default ones (once; later calls do nothing).
void InstallSkinPrompts();
