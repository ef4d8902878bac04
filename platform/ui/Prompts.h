// Every modal question the program asks (message box, file open and save,
// folder choice) goes through one interface, so that tests answer instead of
// a user. The program installs its skinned prompts as the default; tests set
// an override.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace platform::ui {

class Prompts {
public:
    virtual ~Prompts() = default;
    // Flags and result as message boxes have them: MB_OKCANCEL, MB_YESNO ...;
    // IDOK, IDCANCEL, or 3 for a third button.
    virtual int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, int flags) = 0;
    // The chosen path, or nothing when the user cancelled. `filter` is in Qt's
    // "Name (*.ext)" form.
    virtual std::optional<std::string> OpenFileName(QWidget* owner, const std::string& title,
                                                    const std::string& filter) = 0;
    virtual std::optional<std::string> SaveFileName(QWidget* owner, const std::string& title,
                                                    const std::string& suggested, const std::string& filter) = 0;
    virtual std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                                    const std::string& start) = 0;
};

// Plain Qt dialogs; the fallback when nothing else is installed.
class QtPrompts : public Prompts {
public:
    int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, int flags) override;
    std::optional<std::string> OpenFileName(QWidget* owner, const std::string& title,
                                            const std::string& filter) override;
    std::optional<std::string> SaveFileName(QWidget* owner, const std::string& title, const std::string& suggested,
                                            const std::string& filter) override;
    std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                            const std::string& start) override;
};

// The override when set, else the default, else plain Qt prompts.
Prompts& GetPrompts();
// The program's own prompts (not owned); null restores the plain ones.
void SetDefaultPrompts(Prompts* prompts);
// Tests: answers instead of any dialog (not owned); null removes it.
void SetPromptsOverride(Prompts* prompts);

}  // namespace platform::ui
