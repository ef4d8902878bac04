// The advert window: where its page's links may go, whether it opens at all,
// how it appears with a page from a loopback server and stays hidden without
// one, and the check box that turns it off.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

#include "app/advert/AdNavigation.h"
#include "app/advert/ShowAdDlg.h"
#include "app/settings/Settings.h"
#include "app/skin/UiCheckBtn.h"
#include "tests/app/SkinTestSupport.h"
#include "tests/platform/ui/LoopbackHttpServer.h"

using namespace platform::ui;
using webtest::Answer;
using webtest::LoopbackHttpServer;

namespace {

// The heading is the text that the display test looks for. One link is absolute and the other
// relative, and the relative one names a download.
const QByteArray kAdPage =
    "<html><body style='background:#eef6fd'><h2>Quarvelton news</h2>"
    "<p><a href='https://www.quarvelton.example/offer'>See the offer</a></p>"
    "<p><a href='/setup.exe'>Get it now</a></p></body></html>";

// The default limit of 3000 ms is below the 5000 ms that the tests wait, so an advert that gets no
// answer gives up before the test does.
ShowAdDlg::Options Loopback(const std::string& url, int timeoutMs = 3000) {
    return ShowAdDlg::Options{.url = url, .limits = WebHostLimits{.timeout = std::chrono::milliseconds(timeoutMs)}};
}

// True as soon as the advert has left Loading, whether it was shown or closed, so a caller that
// needs the page must still check the state. False means that 5000 ms went by.
bool WaitWhileLoading(const ShowAdDlg& advert) {
    return QTest::qWaitFor([&] { return advert.GetState() != ShowAdDlg::State::Loading; }, 5000);
}

}  // namespace

TEST(AdNavigation, PageLoadsStayLinksGoToTheBrowserAndDownloadsNowhere) {
    // The download rows hide the extension in different places: in the path, in a query value,
    // before a fragment, and behind %2E, which is the encoded dot, so that setup%2Eexe means
    // setup.exe.
    struct Case {
        const char* url;
        bool userActivated;
        AdNavigation expected;
    } cases[] = {
        {"https://www.quarvelton.example/news", false, AdNavigation::FollowInPage},
        {"http://www.quarvelton.example/news?lang=de", false, AdNavigation::FollowInPage},
        {"https://www.quarvelton.example/offer", true, AdNavigation::OpenInBrowser},
        {"HTTP://WWW.QUARVELTON.EXAMPLE/Offer.html", true, AdNavigation::OpenInBrowser},
        {"https://www.quarvelton.example/", true, AdNavigation::OpenInBrowser},
        // Downloads: never followed, never handed on, in any case of letters.
        {"https://www.quarvelton.example/setup.exe", true, AdNavigation::Refuse},
        {"https://www.quarvelton.example/setup.exe", false, AdNavigation::Refuse},
        {"https://www.quarvelton.example/Quarvelton.DMG", true, AdNavigation::Refuse},
        {"https://www.quarvelton.example/get?file=Quarvelton.msi", true, AdNavigation::Refuse},
        {"https://www.quarvelton.example/get?file=linux/quarvelton.AppImage", false, AdNavigation::Refuse},
        {"https://www.quarvelton.example/pkg/quarvelton.deb", true, AdNavigation::Refuse},
        {"https://www.quarvelton.example/disk.iso#start", true, AdNavigation::Refuse},
        {"https://www.quarvelton.example/tools.zip", true, AdNavigation::Refuse},
        {"https://www.quarvelton.example/setup%2Eexe", true, AdNavigation::Refuse},
        // Only web addresses go anywhere.
        {"file:///etc/passwd", true, AdNavigation::Refuse},
        {"file:///etc/passwd", false, AdNavigation::Refuse},
        {"javascript:alert(1)", true, AdNavigation::Refuse},
        {"mailto:news@quarvelton.example", true, AdNavigation::Refuse},
        {"ftp://www.quarvelton.example/news", true, AdNavigation::Refuse},
        {"data:text/html,<b>x</b>", false, AdNavigation::Refuse},
        {"", true, AdNavigation::Refuse},
        // Not downloads: an extension in the middle of a name or a host.
        {"https://exe.quarvelton.example/news", true, AdNavigation::OpenInBrowser},
        {"https://www.quarvelton.example/why.exe.matters/", true, AdNavigation::OpenInBrowser},
        {"https://www.quarvelton.example/news.html?from=setup", true, AdNavigation::OpenInBrowser},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideAdNavigation(c.url, c.userActivated), c.expected)
            << c.url << (c.userActivated ? " (clicked)" : " (page)");
}

// The address is the same dead one in both halves, so the setting alone decides whether a window
// is made. With "1" the window object exists although no page can come, because making it does not
// depend on the page.
TEST(Advert, ShowAdZeroCreatesNoWindow) {
    const std::string dead = LoopbackHttpServer::DeadUrl("/ad.html");
    settings::WriteString("ShowAd", "0");
    EXPECT_FALSE(IsAdvertWanted());
    EXPECT_EQ(OpenAdvertWindow(nullptr, Loopback(dead)), nullptr);
    settings::WriteString("ShowAd", "1");
    auto advert = OpenAdvertWindow(nullptr, Loopback(dead));
    ASSERT_NE(advert, nullptr);
    EXPECT_EQ(advert->Url(), dead);
}

TEST(Advert, AppearsAtTheBottomRightWithItsPage) {
    LoopbackHttpServer server;
    server.Serve("/ad.html", Answer{.body = kAdPage});
    ShowAdDlg advert(nullptr, Loopback(server.Url("/ad.html")));
    advert.Initialise();
    EXPECT_FALSE(advert.isVisible()) << "hidden while its page loads";
    EXPECT_TRUE(advert.BrowserRect().IsEmpty());
    // Leaving Loading is not yet success, so the state is checked separately on the next line.
    ASSERT_TRUE(WaitWhileLoading(advert));
    ASSERT_EQ(advert.GetState(), ShowAdDlg::State::Shown);
    EXPECT_TRUE(advert.isVisible());
    EXPECT_TRUE(advert.windowFlags().testFlag(Qt::Tool)) << "no task-bar button";

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Both corners come from QRect::bottomRight, which counts the last pixel inside the rectangle,
    // so they can be compared directly. The frame geometry is used so that a window frame, if
    // there is one, also stays inside the available area.
    EXPECT_EQ(advert.frameGeometry().bottomRight(), area.bottomRight());
    EXPECT_EQ(advert.size(), QSize(420, 340)) << "the skin's size";
    // The four numbers are left, top, right and bottom edges: 410 - 10 gives the width 400 and 268
    // - 10 the height 258 that the view has below.
    EXPECT_EQ(advert.BrowserRect(), (Rect{10, 10, 410, 268}));
    QWidget* view = advert.Host()->View();
    EXPECT_TRUE(view->isVisible());
    // The skin's coordinates start under the caption while the view's are those of the window, so
    // the top edge moves down by the caption height.
    EXPECT_EQ(view->geometry(), QRect(10, 10 + HomeBaseDialog::kCaptionHeight, 400, 258));
    EXPECT_TRUE(qobject_cast<QTextBrowser*>(view)->toPlainText().contains("Quarvelton news"));
}

// Four ways to get no page: a dead address, a server that stays silent, an answer that is not a
// page, and a scheme that is not for the web. Each must end in Closed without the window having
// appeared.
TEST(Advert, ADeadOrSlowAddressLeavesItHiddenWithoutHoldingUpTheCaller) {
    LoopbackHttpServer server;
    server.Serve("/slow.html", Answer{.silent = true});
    server.Serve("/setup.exe", Answer{.contentType = "application/octet-stream", .body = "MZ"});
    const std::string urls[] = {LoopbackHttpServer::DeadUrl("/ad.html"), server.Url("/slow.html"),
                                server.Url("/setup.exe"), "file:///etc/hostname"};
    for (const std::string& url : urls) {
        // The short limit of 400 ms keeps the silent server from holding up the test and is far
        // below the 5000 ms of the wait.
        ShowAdDlg advert(nullptr, Loopback(url, 400));
        advert.Initialise();
        // Starting returns before any answer or time-out: the page is still loading.
        EXPECT_EQ(advert.GetState(), ShowAdDlg::State::Loading) << url << ": starting the advert waits for nothing";
        bool everShown = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Visibility is sampled at each poll, and before the state is looked at, so that
                // the last poll counts too. A check after the wait alone would miss a window that
                // appeared and closed again.
                everShown = everShown || advert.isVisible();
                return advert.GetState() != ShowAdDlg::State::Loading;
            },
            5000))
            << url;
        EXPECT_EQ(advert.GetState(), ShowAdDlg::State::Closed) << url;
        EXPECT_FALSE(everShown) << url;
        // Events still queued at the close get their turn, so a show that comes late is caught by
        // the next check.
        QCoreApplication::processEvents();
        EXPECT_FALSE(advert.isVisible()) << url;
    }
}

TEST(Advert, ClickedLinksOpenInTheBrowserAndDownloadsAreRefused) {
    LoopbackHttpServer server;
    server.Serve("/ad.html", Answer{.body = kAdPage});
    server.Serve("/setup.exe", Answer{.contentType = "application/octet-stream", .body = "MZ"});
    // Declared after the server and before the advert, so it is destroyed after the advert and
    // still there for whatever the advert opens.
    skintest::RecordingShell shell;
    ShowAdDlg advert(nullptr, Loopback(server.Url("/ad.html")));
    advert.Initialise();
    ASSERT_TRUE(WaitWhileLoading(advert));
    auto* view = qobject_cast<QTextBrowser*>(advert.Host()->View());

    // The view's own signal is emitted in place of a mouse click, so the test does not depend on
    // where the links are laid out.
    emit view->anchorClicked(QUrl("https://www.quarvelton.example/offer"));
    emit view->anchorClicked(QUrl("/setup.exe"));
    emit view->anchorClicked(QUrl("javascript:alert(1)"));
    emit view->anchorClicked(QUrl("file:///etc/passwd"));
    // Gives a request sent by mistake the time to reach the server before the requests are
    // counted.
    QTest::qWait(100);
    // Comparing the whole list proves two things: the offer was opened exactly once, and none of
    // the other three addresses reached the shell.
    EXPECT_EQ(shell.urls, std::vector<std::string>{"https://www.quarvelton.example/offer"});
    EXPECT_EQ(server.Requests("/setup.exe"), 0) << "the download is not even asked for";
    EXPECT_FALSE(advert.Host()->IsLoading());
    EXPECT_EQ(advert.Host()->CurrentUrl(), server.Url("/ad.html")) << "the page stays";
}

TEST(Advert, TheCheckBoxWritesShowAd) {
    settings::WriteString("ShowAd", "1");
    ShowAdDlg advert(nullptr, Loopback(LoopbackHttpServer::DeadUrl("/ad.html")));
    advert.Initialise();
    UiCtrl::UiCheckBtn* box = advert.DontShowItem();
    ASSERT_NE(box, nullptr);
    advert.show();  // the box takes clicks whether or not a page came
    const Rect r = box->GetRect();
    // A point 4 pixels inside the box's corner, moved from skin to window coordinates. A box at
    // left 20 and top 300 would be clicked at 24 and 304 plus the caption height.
    const QPoint inBox(r.left + 4, r.top + 4 + HomeBaseDialog::kCaptionHeight);
    skintest::Click(&advert, inBox);
    QCoreApplication::processEvents();
    EXPECT_TRUE(box->IsChecked());
    // The box says "don't show" while the setting says "show", so a ticked box is stored as "0".
    EXPECT_EQ(settings::ReadString("ShowAd", ""), "0");
    EXPECT_FALSE(IsAdvertWanted());
    // The second click on the same point unticks the box, and the setting ends at the "1" that the
    // test began with.
    skintest::Click(&advert, inBox);
    QCoreApplication::processEvents();
    EXPECT_EQ(settings::ReadString("ShowAd", ""), "1");
    EXPECT_TRUE(IsAdvertWanted());
}
