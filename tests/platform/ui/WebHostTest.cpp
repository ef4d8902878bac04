// The embedded page's host: what it fetches and shows, what it refuses, and
// how it asks its window before each navigation. Pages come from a loopback
// server in the test.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/MessageWindow.h"
#include "platform/ui/WebAnswer.h"
#include "platform/ui/WebHost.h"
#include "tests/platform/ui/LoopbackHttpServer.h"

using namespace platform::ui;
using webtest::Answer;
using webtest::LoopbackHttpServer;

namespace {

// The host's window: records what it is asked and told, answers with `veto`.
class RecordingWindow : public MessageWindow<QWidget> {
public:
    // One question put to the window before a navigation. The address is copied into a string, so
    // it stays readable after the message has been handled.
    struct Asked {
        std::string url;
        // The raw lParam of the message: the tests expect 0 for a call to Navigate and 1 for a
        // link the user activated.
        LParam userActivated;
    };
    std::vector<Asked> asked;
    std::vector<WParam> completed;
    // Returned for each kMsgBeforeNavigate: 0 lets the navigation go on, and the tests set 1 to
    // stop it.
    LResult veto = 0;

    // For kMsgBeforeNavigate, wParam carries a pointer to the address as a C string, hence the
    // cast. For kMsgNavigateComplete it is the result, 1 for a page shown and 0 for a failure.
    LResult OnMessage(unsigned msg, WParam wParam, LParam lParam) override {
        if (msg == kMsgBeforeNavigate) {
            asked.push_back({reinterpret_cast<const char*>(wParam), lParam});
            return veto;
        }
        if (msg == kMsgNavigateComplete) completed.push_back(wParam);
        return 0;
    }
};

// Joins a host to a recording window. The window is declared before the host because CreateWebHost
// takes its address; members are destroyed in reverse order, so the window also outlives the host.
struct Harness {
    RecordingWindow window;
    std::unique_ptr<IWebHost> host;
    explicit Harness(WebHostLimits limits = {}) : host(CreateWebHost(&window, &window, limits)) {
        window.resize(400, 300);
    }
    // Relies on the host's view being a QTextBrowser, which lets the tests read its document and
    // emit its link signal.
    QTextBrowser* View() const { return qobject_cast<QTextBrowser*>(host->View()); }
    // Navigates and waits for the completion message; its wParam, -1 on none.
    int Load(const std::string& url, int waitMs = 5000) {
        // Counted before Navigate, so a completion that arrives during the call itself is not
        // missed by the wait below.
        const size_t before = window.completed.size();
        if (!host->Navigate(url)) return -1;
        if (!QTest::qWaitFor([&] { return window.completed.size() > before; }, waitMs)) return -1;
        return static_cast<int>(window.completed.back());
    }
};

// One page for several tests: a relative link, a jump inside the page and a relative picture.
const QByteArray kPage = "<html><body><h1>Quarvelton news</h1><p>Read <a href='next.html'>more</a> or "
                         "<a href='#top'>go up</a>.</p><img src='dot.png'></body></html>";

}  // namespace

// Checks the showable rule without any network. The row " Text/HTML ; charset=utf-8" demands that
// spaces, letter case and parameters are ignored, and the picture rows that a type fit for one
// kind is refused for the other.
TEST(WebAnswer, OnlyPagesAndPicturesMeantToBeShown) {
    struct Case {
        WebAnswerKind kind;
        const char* type;
        const char* disposition;
        bool showable;
    } cases[] = {
        {WebAnswerKind::Page, "text/html", "", true},
        {WebAnswerKind::Page, " Text/HTML ; charset=utf-8", "", true},
        {WebAnswerKind::Page, "text/plain", "inline", true},
        {WebAnswerKind::Page, "application/xhtml+xml", "", true},
        {WebAnswerKind::Page, "text/html", "attachment; filename=setup.html", false},
        {WebAnswerKind::Page, "text/html", " ATTACHMENT", false},
        {WebAnswerKind::Page, "application/octet-stream", "", false},
        {WebAnswerKind::Page, "application/x-msdownload", "", false},
        {WebAnswerKind::Page, "application/x-apple-diskimage", "", false},
        {WebAnswerKind::Page, "", "", false},
        {WebAnswerKind::Page, "image/png", "", false},
        {WebAnswerKind::Image, "image/png", "", true},
        {WebAnswerKind::Image, "image/jpeg;q=1", "", true},
        {WebAnswerKind::Image, "image/svg+xml", "", false},
        {WebAnswerKind::Image, "text/html", "", false},
        {WebAnswerKind::Image, "image/png", "attachment", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsShowableWebAnswer(c.kind, c.type, c.disposition), c.showable)
            << c.type << " | " << c.disposition << " | " << (c.kind == WebAnswerKind::Page ? "page" : "image");
}

TEST(WebHost, ShowsAFetchedPageAfterAskingItsWindow) {
    LoopbackHttpServer server;
    server.Serve("/ad.html", Answer{.body = kPage});
    Harness h;
    EXPECT_FALSE(h.host->View()->isVisible()) << "hidden until activated";
    ASSERT_EQ(h.Load(server.Url("/ad.html")), 1);
    ASSERT_EQ(h.window.asked.size(), 1u);
    EXPECT_EQ(h.window.asked[0].url, server.Url("/ad.html"));
    EXPECT_EQ(h.window.asked[0].userActivated, 0);
    EXPECT_EQ(h.host->CurrentUrl(), server.Url("/ad.html"));
    EXPECT_TRUE(h.View()->toPlainText().contains("Quarvelton news"));
    EXPECT_FALSE(h.host->IsLoading());

    // A child widget is not visible until its parent is, so the window is shown before isVisible
    // is checked.
    h.window.show();
    // Rect holds edges while QRect holds a size: 410 - 10 gives the width 400, and 278 - 45 the
    // height 233.
    h.host->Activate(Rect{10, 45, 410, 278});
    EXPECT_TRUE(h.host->View()->isVisible());
    EXPECT_EQ(h.host->View()->geometry(), QRect(10, 45, 400, 233));
}

TEST(WebHost, AWindowThatSaysNoStopsTheFetch) {
    LoopbackHttpServer server;
    server.Serve("/ad.html", Answer{.body = kPage});
    Harness h;
    h.window.veto = 1;
    EXPECT_FALSE(h.host->Navigate(server.Url("/ad.html")));
    EXPECT_FALSE(h.host->Navigate("file:///etc/hostname")) << "no web address: the window is not even asked";
    // Two calls but one question: the first address was put to the window and vetoed, the second
    // was turned down before that.
    EXPECT_EQ(h.window.asked.size(), 1u);
    // Runs the event loop for a while, so a request started in spite of the veto would have time
    // to reach the server and be counted.
    QTest::qWait(100);
    EXPECT_EQ(server.Requests("/ad.html"), 0);
    EXPECT_TRUE(h.window.completed.empty());
}

TEST(WebHost, DownloadsDeadAndSlowAddressesEndInFailureAndShowNothing) {
    LoopbackHttpServer server;
    const QByteArray program = "MZ\x90\x00 a program";
    server.Serve("/setup.exe", Answer{.contentType = "application/octet-stream", .body = program});
    server.Serve("/attached.html", Answer{.body = kPage, .extraHeaders = "Content-Disposition: attachment\r\n"});
    server.Serve("/untyped", Answer{.contentType = "", .body = kPage});
    server.Serve("/huge.html", Answer{.body = QByteArray(64 * 1024, 'x')});
    // The redirect itself is an ordinary answer; the case fails only if the checks also apply to
    // the address it leads to.
    server.Serve("/moved", Answer{.status = "302 Found", .contentType = "text/html",
                                  .extraHeaders = "Location: /setup.exe\r\n"});
    server.Serve("/to-file", Answer{.status = "302 Found", .contentType = "text/html",
                                    .extraHeaders = "Location: file:///etc/hostname\r\n"});
    server.Serve("/slow.html", Answer{.silent = true});
    server.Serve("/error.html", Answer{.status = "500 Internal Server Error", .body = kPage});
    struct Case {
        const char* name;
        std::string url;
    } cases[] = {
        {"program", server.Url("/setup.exe")},
        {"attachment", server.Url("/attached.html")},
        {"no content type", server.Url("/untyped")},
        {"larger than the limit", server.Url("/huge.html")},
        {"redirected to a program", server.Url("/moved")},
        {"redirected to a local file", server.Url("/to-file")},
        {"no answer within the time-out", server.Url("/slow.html")},
        {"server error", server.Url("/error.html")},
        {"missing page", server.Url("/nothing.html")},
        {"nothing listens", LoopbackHttpServer::DeadUrl("/ad.html")},
    };
    for (const Case& c : cases) {
        // The limits are small to make the cases quick: 64 KiB of page exceeds 16 KiB, and the
        // silent answer runs into 400 ms. That is far below the 5000 ms Load waits, so the host's
        // own time-out must end the fetch.
        Harness h(WebHostLimits{.timeout = std::chrono::milliseconds(400), .maxPageBytes = 16 * 1024});
        // 0 and not -1: the navigation was accepted and its failure was reported to the window,
        // instead of being refused at the start or never completing.
        EXPECT_EQ(h.Load(c.url), 0) << c.name;
        EXPECT_TRUE(h.View()->toPlainText().isEmpty()) << c.name;
        EXPECT_EQ(h.host->CurrentUrl(), "") << c.name;
    }
}

TEST(WebHost, ActivatedLinksAskTheWindowWhichDecidesWhetherThePageFollows) {
    LoopbackHttpServer server;
    server.Serve("/ad.html", Answer{.body = kPage});
    server.Serve("/next.html", Answer{.body = "<p>The next page</p>"});
    Harness h;
    ASSERT_EQ(h.Load(server.Url("/ad.html")), 1);

    // Refused by the window: nothing is fetched, the page stays.
    h.window.veto = 1;
    // Emitting the view's signal takes the place of a mouse click, so the test needs no link
    // position on the screen.
    emit h.View()->anchorClicked(QUrl("next.html"));
    // The first question came from Load, the second from the link.
    ASSERT_EQ(h.window.asked.size(), 2u);
    EXPECT_EQ(h.window.asked[1].url, server.Url("/next.html")) << "relative links resolve against the page";
    EXPECT_EQ(h.window.asked[1].userActivated, 1);
    QTest::qWait(100);
    EXPECT_EQ(server.Requests("/next.html"), 0);
    EXPECT_TRUE(h.View()->toPlainText().contains("Quarvelton news"));

    // A jump inside the page is no navigation.
    emit h.View()->anchorClicked(QUrl("#top"));
    // Still two, so the fragment link was handled without asking the window.
    EXPECT_EQ(h.window.asked.size(), 2u);

    // Allowed: the page follows.
    h.window.veto = 0;
    emit h.View()->anchorClicked(QUrl("next.html"));
    // Load gave the first completion; the second belongs to the link. ASSERT ends the test here if
    // it never comes, since the checks below need the new page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.window.completed.size() == 2; }, 5000));
    EXPECT_EQ(h.window.completed.back(), 1u);
    EXPECT_TRUE(h.View()->toPlainText().contains("The next page"));
    EXPECT_EQ(h.host->CurrentUrl(), server.Url("/next.html"));

    // Allowed by the window but no web address: the host still goes nowhere.
    emit h.View()->anchorClicked(QUrl("file:///etc/hostname"));
    QTest::qWait(50);
    // No third completion, not even a failed one: the address is dropped before a fetch begins,
    // unlike the failures reported with 0 in the test above.
    EXPECT_EQ(h.window.completed.size(), 2u);
    EXPECT_EQ(h.host->CurrentUrl(), server.Url("/next.html"));
}

TEST(WebHost, PicturesComeFromTheWebOnlyNeverFromLocalFiles) {
    LoopbackHttpServer server;
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray png;
    {
        // The inner scope closes the buffer before the bytes in png are handed to the server.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        dot.save(&buffer, "PNG");
    }
    server.Serve("/ad.html", Answer{.body = kPage});
    server.Serve("/dot.png", Answer{.contentType = "image/png", .body = png});
    Harness h;
    ASSERT_EQ(h.Load(server.Url("/ad.html")), 1);
    h.window.show();
    h.host->Activate(Rect{0, 0, 400, 300});
    const QUrl picture(QString::fromStdString(server.Url("/dot.png")));
    // The page names the picture as dot.png, but the document must hold it under its full address.
    // The test polls for it because Load only waits for the page's completion message, and asks
    // for a QImage so that undecoded bytes do not pass.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return h.View()->document()->resource(QTextDocument::ImageResource, picture).canConvert<QImage>(); },
        5000));
    EXPECT_EQ(server.Requests("/dot.png"), 1);

    // The view reads nothing by itself: a local file gives empty data.
    const QVariant local = h.View()->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(QV_SOURCE_DIR "/Resource.xml"));
    // Both checks are needed: an invalid QVariant also converts to an empty array, so only isValid
    // tells an empty answer from none.
    EXPECT_TRUE(local.isValid());
    EXPECT_TRUE(local.toByteArray().isEmpty());
}
