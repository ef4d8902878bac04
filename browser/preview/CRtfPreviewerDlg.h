// The resizable modal dialog that shows a rich-text copy of a found file,
// formatted, in a read-only view that can be read and scrolled but not
// selected or copied. The window title is the found file's name.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "browser/preview/CCopyLimitedRichEditCtrl.h"

namespace FileSelCtrl {

class CRtfPreviewerDlg : public QDialog {
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 480;

    explicit CRtfPreviewerDlg(QWidget* parent = nullptr);

    // Reads the file into the view and titles the dialog; false when the
    // reader refused the file (nothing is shown then).
    bool Load(const std::string& path, const std::string& title);
    // Load, then the modal run; false when the file was refused.
    bool ShowRtf(const std::string& path, const std::string& title);

    CCopyLimitedRichEditCtrl& View() { return view_; }

    // What runs the dialog modally (tests answer it instead); empty restores exec().
    using Runner = std::function<void(CRtfPreviewerDlg&)>;
    static void SetRunner(Runner runner);

private:
    CCopyLimitedRichEditCtrl view_;
};

}  // namespace FileSelCtrl
