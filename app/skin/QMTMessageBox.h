// The skinned message box every message and question of the program goes
// through: one, two or three push buttons (501, 500, 502) under an icon and a
// wrapped text, built from the "MessageBox" element of "Resource.xml". A text
// longer than the skin's room makes the box taller, never cut.
#pragma once

#include <string>

#include "app/skin/HomeBaseDialog.h"
#include "platform/ui/Picture.h"

class QMTMessageBox : public HomeBaseDialog {
public:
    static constexpr int kFirstButton = 501;   // IDOK
    static constexpr int kSecondButton = 500;  // IDCANCEL
    static constexpr int kThirdButton = 502;   // 3
    // Flags of a question with "Try again" (501, IDOK) and "Stop" (500, IDCANCEL).
    static constexpr int kTryAgainOrStop = 0x05;

    explicit QMTMessageBox(QWidget* parent = nullptr);

    // Text, caption (null: the language text "caption") and flags: MB_OKCANCEL
    // shows button 500 beside 501, MB_YESNO both with "YES" and "NO",
    // kTryAgainOrStop both with "TryAgain" and "Stop". Returns 0.
    int SetMessage(const char* text, const char* caption, int flags);
    // Text of button 501, 500 or 502; any other id is ignored. With all three
    // set the box shows three buttons. Returns 0.
    int SetButtonText(int id, const std::string& text);

    const std::string& Message() const { return message_; }
    const std::string& Caption() const { return caption_; }
    // Where the text is drawn (client coordinates), set when the box opens.
    const platform::ui::Rect& TextRect() const { return textRect_; }

    // Return presses the first button (OK, Yes).
    int DefaultButton() const override { return kFirstButton; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    int DrawBackground(Canvas& dc) override;
    int DrawTexts(Canvas& dc) override;

private:
    // Places the text: one line beside the icon's middle, more lines from the
    // top of its room, the box made taller for what the room cannot hold.
    void FitText();

    std::string message_;
    std::string caption_;
    int flags_ = 0;
    platform::ui::PicturePtr icon_;
    std::string firstText_;
    std::string secondText_;
    std::string thirdText_;
    platform::ui::Rect textRect_{96, 45, 381, 135};
};

// Shows `text` in a box whose parent is `owner` and returns IDOK (1) for
// button 501, IDCANCEL (2) for 500 or the caption close, 3 for button 502.
// Goes through the installed prompts, so tests can answer instead.
int ShowMessageBox(QWidget* owner, const char* text, const char* caption, int flags);
