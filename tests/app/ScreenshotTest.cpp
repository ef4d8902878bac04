// Writes screenshots of the About dialog, message boxes, the advert window
// (its page served by a loopback server) and the update check into the
// folder named by QV_SCREENSHOT_DIR (tools/screenshot runs this under Xvfb).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include "app/about/AboutDlg.h"
#include "app/advert/ShowAdDlg.h"
#include "app/update/CheckUpdate.h"
#include "app/skin/QMTMessageBox.h"
#include "tests/app/ModalHarness.h"
#include "tests/platform/ui/LoopbackHttpServer.h"

namespace {

// Shows the dialog modally, grabs it once painted and saves it as `name`.
void Shoot(platform::ui::Dialog& dialog, const QString& name) {
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    QImage shot;
    // The grab has to happen while the dialog is open, so it runs inside the modal loop; EndDialog
    // then closes the dialog.
    skintest::RunModal(dialog, [&] {
        dialog.repaint();
        shot = dialog.grab().toImage();
        dialog.EndDialog(1);
    });
    // Checked out here because a fatal assertion in the lambda would leave only the lambda and
    // skip EndDialog. The image is still null if the callback never ran.
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QDir(dir).filePath(name))) << name.toStdString();
}

// For pictures already grabbed. A fatal assertion returns from this function alone, so after a
// failed save the calling test goes on to its next picture.
void Save(const QImage& shot, const QString& name) {
    ASSERT_FALSE(shot.isNull()) << name.toStdString();
    ASSERT_TRUE(shot.save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath(name))) << name.toStdString();
}

// The advert page's banner picture, made here as the server's picture.
QByteArray BannerPng() {
    QImage banner(380, 70, QImage::Format_RGB32);
    QPainter p(&banner);
    QLinearGradient band(0, 0, banner.width(), 0);
    band.setColorAt(0, QColor(28, 124, 196));
    band.setColorAt(1, QColor(48, 160, 238));
    p.fillRect(banner.rect(), band);
    QFont font("DejaVu Sans");
    // A size in pixels, not points, keeps the text the same height whatever the screen's
    // resolution.
    font.setPixelSize(22);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(banner.rect(), Qt::AlignCenter, "Quarvelton 2.0");
    // Painting has to be finished before the image is encoded.
    p.end();
    QByteArray png;
    // Writes straight into `png`, so no temporary file is needed; the buffer must be open before
    // save() can use it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    banner.save(&buffer, "PNG");
    return png;
}

}  // namespace

TEST(Screenshot, AdvertWindowAndUpdateCheck) {
    if (!qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) GTEST_SKIP() << "set QV_SCREENSHOT_DIR (tools/screenshot)";
    QDir().mkpath(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
    webtest::LoopbackHttpServer server;
    // Both paths are registered before Initialise() so that the window finds them. The page names
    // its picture relatively, and 'banner.png' seen from /news.html becomes /banner.png.
    server.Serve("/banner.png", webtest::Answer{.contentType = "image/png", .body = BannerPng()});
    server.Serve("/news.html",
                 webtest::Answer{.body = "<html><body style='font-family:DejaVu Sans'>"
                                         "<img src='banner.png'>"
                                         "<h3 style='color:#1c7cc4'>Faster deep scans</h3>"
                                         "<p>The new version reads large disks in one pass and finds "
                                         "more kinds of photos and documents.</p>"
                                         "<p><a href='https://www.quarvelton.example/whats-new'>What is new</a></p>"
                                         "</body></html>"});
    ShowAdDlg advert(nullptr, ShowAdDlg::Options{.url = server.Url("/news.html")});
    advert.Initialise();
    // The wait ends on any state other than Loading, a failure included, so the assertion after it
    // has to tell Shown from the rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return advert.GetState() != ShowAdDlg::State::Loading; }, 5000));
    ASSERT_EQ(advert.GetState(), ShowAdDlg::State::Shown);
    // The picture is a second request, made after the page itself has arrived. The request count
    // shows that it was asked for, not that it is drawn, hence the further pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests("/banner.png") == 1; }, 5000));
    QTest::qWait(200);  // the picture in, the page laid out again
    advert.repaint();
    Save(advert.grab().toImage(), "advert-window.png");

    // The first grab comes after 250 ms, well within the 800 ms passed here; keep it the shorter
    // of the two, or the waiting picture may show the answer instead.
    CheckUpdate check(nullptr, std::chrono::milliseconds(800));
    QImage waiting, answered;
    skintest::RunModal(check, [&] {
        QTest::qWait(250);
        check.repaint();
        waiting = check.grab().toImage();
        // An expectation, not an assertion: after a timeout the lambda must still reach EndDialog.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !check.IsChecking(); }, 5000));
        check.repaint();
        answered = check.grab().toImage();
        check.EndDialog(1);
    });
    // Saved after the modal run, so a failed save cannot keep the dialog open.
    Save(waiting, "update-check-waiting.png");
    Save(answered, "update-check.png");
}

TEST(Screenshot, AboutDialogAndMessageBox) {
    if (!qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) GTEST_SKIP() << "set QV_SCREENSHOT_DIR (tools/screenshot)";
    QDir().mkpath(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
    AboutDlg about;
    Shoot(about, "about.png");
    QMTMessageBox question;
    question.SetMessage("Do you want to stop the scan? The files found so far stay in the list.", nullptr, 0x24);
    Shoot(question, "message-box.png");
    // A fresh box, so nothing set for the question carries over into this picture.
    QMTMessageBox three;
    three.SetMessage("The scan is still running.", nullptr, 0);
    // Captions are given by button id, not by position, and must be set before Shoot() shows the
    // box.
    three.SetButtonText(501, "Stop");
    three.SetButtonText(500, "Pause");
    three.SetButtonText(502, "Go on");
    Shoot(three, "message-box-three-buttons.png");
}
