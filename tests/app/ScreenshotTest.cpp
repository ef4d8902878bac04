// Writes screenshots of the About dialog and of a message box into the folder
// named by QV_SCREENSHOT_DIR (tools/screenshot runs this under Xvfb).
#include <gtest/gtest.h>

#include <QDir>

#include "app/about/AboutDlg.h"
#include "app/skin/QMTMessageBox.h"
#include "tests/app/ModalHarness.h"

namespace {

// Shows the dialog modally, grabs it once painted and saves it as `name`.
void Shoot(platform::ui::Dialog& dialog, const QString& name) {
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    QImage shot;
    skintest::RunModal(dialog, [&] {
        dialog.repaint();
        shot = dialog.grab().toImage();
        dialog.EndDialog(1);
    });
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QDir(dir).filePath(name))) << name.toStdString();
}

}  // namespace

TEST(Screenshot, AboutDialogAndMessageBox) {
    if (!qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) GTEST_SKIP() << "set QV_SCREENSHOT_DIR (tools/screenshot)";
    QDir().mkpath(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
    AboutDlg about;
    Shoot(about, "about.png");
    QMTMessageBox question;
    question.SetMessage("Do you want to stop the scan? The files found so far stay in the list.", nullptr, 0x24);
    Shoot(question, "message-box.png");
    QMTMessageBox three;
    three.SetMessage("The scan is still running.", nullptr, 0);
    three.SetButtonText(501, "Stop");
    three.SetButtonText(500, "Pause");
    three.SetButtonText(502, "Go on");
    Shoot(three, "message-box-three-buttons.png");
}
