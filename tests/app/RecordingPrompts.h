// Prompts that answer instead of a user and remember what they were asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Prompts.h"

namespace apptest {

// Answers prompts in place of a user. Constructing one installs it as the prompts override and
// destroying it sets the override to null, not back to a former one, so only one should live at a
// time. Message boxes are logged in order with their texts and flags, while for save prompts just
// the latest suggested name is kept.
class RecordingPrompts : public platform::ui::Prompts {
public:
    struct Box {
        std::string text, caption;
        int flags;
    };
    std::vector<Box> boxes;
    int boxAnswer = 1;
    // Empty until a test sets them, so file and folder prompts return nullopt by default.
    std::optional<std::string> openAnswer, saveAnswer, folderAnswer;
    std::string lastSuggested;

    RecordingPrompts() { platform::ui::SetPromptsOverride(this); }
    ~RecordingPrompts() override { platform::ui::SetPromptsOverride(nullptr); }

    int MessageBox(QWidget*, const std::string& text, const std::string& caption, int flags) override {
        boxes.push_back({text, caption, flags});
        return boxAnswer;
    }
    std::optional<std::string> OpenFileName(QWidget*, const std::string&, const std::string&) override {
        return openAnswer;
    }
    std::optional<std::string> SaveFileName(QWidget*, const std::string&, const std::string& suggested,
                                            const std::string&) override {
        lastSuggested = suggested;
        return saveAnswer;
    }
    std::optional<std::string> ChooseFolder(QWidget*, const std::string&, const std::string&) override {
        return folderAnswer;
    }
};

}  // namespace apptest
