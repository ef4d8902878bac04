// The about dialog: a banner, the program's version and legal notice from its
// version resource, and the homepage link of its skin ("About").
#pragma once

#include <string>

#include "app/skin/HomeBaseDialog.h"
#include "platform/ui/Picture.h"

class AboutDlg : public HomeBaseDialog {
public:
    static constexpr int kHomepageLink = 800;

    explicit AboutDlg(QWidget* parent = nullptr);

    const std::string& Version() const { return version_; }
    const std::string& LegalNotice() const { return legal_; }

protected:
    bool OnInitDialog() override;
    LResult DefWindowProc(unsigned msg, WParam wParam, LParam lParam) override;
    int DrawBackground(Canvas& dc) override;
    int DrawTexts(Canvas& dc) override;

private:
    std::string version_;
    std::string legal_;
    platform::ui::PicturePtr banner_;
};
