// The Office preview: the document viewer starts from the program folder
// with exactly one argument, "<copy>|<name>", whatever the name holds; Word
// and Excel compound files go to it whatever their name, ".docx"/".xlsx"
// names whatever their content; a missing or failing viewer and a ".doc"
// that is no compound file show "NotSupportOffice" (no viewer at all says
// so); rich text comes first and the preview dialog last; while the viewer
// runs, input to the program's windows is dropped and the event loop keeps
// turning, a viewer without a window is ended after the limit, a click brings
// its window forward and closing the main window ends the wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "CompoundFileMaker.h"
#include "browser/preview/CFilePreViewDlg.h"
#include "browser/preview/CRtfPreviewerDlg.h"
#include "browser/preview/DocumentViewer.h"
#include "browser/preview/PreviewDispatch.h"
#include "app/ResourceManager.h"
#include "app/skin/HomeBaseDialog.h"
#include "platform/os/CheckedFormat.h"
#include "platform/os/Paths.h"
#include "tests/app/RecordingPrompts.h"
#include "tests/support/ProcessEnd.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;

namespace {

const std::string kNotOffice = "Failed to preview the file. The file is neither a valid Word nor Excel document.";

class DocumentViewer : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProgramDirForTests(program_.path()); }
    void TearDown() override { platform::SetProgramDirForTests({}); }

    // The viewer writes its argument count and each argument on a line, then runs `tail`.
    void InstallViewer(const std::string& tail = "exit 0\n") {
        const auto path = program_.Write(kDocumentViewerProgram,
                                         "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" +
                                             Said().string() + "\"\n" + tail);
        ::chmod(path.c_str(), 0700);
    }
    std::filesystem::path Said() const { return work_ / "said.txt"; }
    // The viewer's lines that wait until the test lets it go (Release).
    std::string WaitForRelease() const {
        return "while [ ! -e \"" + (work_ / "release").string() + "\" ]; do sleep 0.02; done\n";
    }
    void Release() const { work_.Write("release", ""); }
    std::string Copy(std::string_view bytes, std::string_view name = "~@!1.tmp") const {
        return work_.Write(name, bytes).string();
    }
    std::string WordCopy() const {
        const auto bytes = officetest::MakeCompoundFile({u"WordDocument", u"1Table"});
        return Copy({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, "~@!2.tmp");
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& b : prompts_.boxes) out.push_back(b.text);
        return out;
    }

    qvtest::TempDir program_{"viewerprog"};
    qvtest::TempDir work_{"viewerwork"};
    apptest::RecordingPrompts prompts_;
};

TEST_F(DocumentViewer, TheViewerGetsExactlyOneArgumentWhateverTheName) {
    InstallViewer();
    const std::string plain = Copy("PK\x03\x04 not a compound file");
    const std::string word = WordCopy();
    struct Case {
        std::string copy, name;
    };
    const Case cases[] = {
        {plain, "my letter to the bank.docx"},
        {plain, "\"quoted\" and 'single' quotes.XLSX"},
        {plain, "-rf --help.docx"},
        {plain, "a|b $HOME `id` ; echo hi > x *.xlsx"},
        {word, "-report with spaces.bin"},  // a Word file by its content, whatever its name
        {word, "noextension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Said());
        EXPECT_TRUE(PreviewOfficeDocument(c.copy, c.name));
        EXPECT_EQ(qvtest::ReadFileText(Said()), "1\n" + c.copy + "|" + c.name + "\n");
    }
    EXPECT_TRUE(Texts().empty());
}

TEST_F(DocumentViewer, MissingOrFailingViewersAndFalseOfficeFilesAreToldApart) {
    const std::string plain = Copy("just text");
    struct Case {
        const char* what;
        const char* viewer;  // nullptr: none installed
        bool compound;
        std::string name;
        bool warned, started;
    };
    const Case cases[] = {
        {"no viewer, Word file", nullptr, true, "a.doc", true, false},
        {"no viewer, .docx name", nullptr, false, "a.docx", true, false},
        {"no viewer, .xlsx name", nullptr, false, "b.XLSX", true, false},
        {"viewer fails", "exit 3\n", true, "a.doc", true, true},
        {"viewer killed", "kill -9 $$\n", false, "a.xlsx", true, true},
        {".doc that is no compound file", "exit 0\n", false, "a.DoC", true, false},
        {".xls that is no compound file", "exit 0\n", false, "b.xls", true, false},
        {"some other file", "exit 0\n", false, "notes.txt", false, false},
        {"no extension at all", "exit 0\n", false, "README", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(program_ / kDocumentViewerProgram);
        std::filesystem::remove(Said());
        if (c.viewer) InstallViewer(c.viewer);
        prompts_.boxes.clear();
        EXPECT_FALSE(PreviewOfficeDocument(c.compound ? WordCopy() : plain, c.name));
        // Without the viewer the user learns that it is missing, not that the file is bad.
        const std::string warning = c.viewer ? kNotOffice : LoadLangString("ViewerMissing");
        EXPECT_EQ(Texts(), c.warned ? std::vector<std::string>{warning} : std::vector<std::string>{});
        if (c.warned) {
            EXPECT_EQ(prompts_.boxes.front().flags, 0x30);  // warning icon, OK
        }
        EXPECT_EQ(std::filesystem::exists(Said()), c.started);
    }
}

TEST_F(DocumentViewer, WithoutTheSkipTheCopyMustBeACompoundFile) {
    InstallViewer();
    EXPECT_EQ(RunExternalDocumentViewer(Copy("plain"), "a.docx", false), ViewerOutcome::NotACompoundFile);
    EXPECT_FALSE(std::filesystem::exists(Said()));
    EXPECT_EQ(RunExternalDocumentViewer(Copy("plain"), "a.docx", true), ViewerOutcome::Shown);
}

TEST_F(DocumentViewer, EachCopyGoesToTheFirstViewerThatTakesIt) {
    InstallViewer();
    std::vector<std::string> rtf;
    std::vector<int> dialogKinds;
    CRtfPreviewerDlg::SetRunner([&](CRtfPreviewerDlg& d) { rtf.push_back(d.windowTitle().toStdString()); });
    SetPreviewDialogRunner([&](CFilePreViewDlg& d) { dialogKinds.push_back(d.PreviewKind()); });
    enum Shown { Rich, Viewer, Dialog };
    struct Case {
        std::string name, bytes;
        bool word;
        Shown shown;
        bool warned;
    };
    const Case cases[] = {
        {"letter.doc", "{\\rtf1 Dear Anna\\par}", false, Rich, false},  // rich text first, whatever the name
        {"report.doc", "just text", false, Dialog, true},                // warned, then the dialog
        {"sheet.XLSX", "PK\x03\x04", false, Viewer, false},
        {"w.bin", "", true, Viewer, false},
        {"notes.txt", "just text", false, Dialog, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rtf.clear();
        dialogKinds.clear();
        prompts_.boxes.clear();
        std::filesystem::remove(Said());
        ShowPreviewCopy(nullptr, nullptr, c.word ? WordCopy() : Copy(c.bytes), c.name, false);
        EXPECT_EQ(rtf, c.shown == Rich ? std::vector<std::string>{c.name} : std::vector<std::string>{});
        EXPECT_EQ(std::filesystem::exists(Said()), c.shown == Viewer);
        EXPECT_EQ(dialogKinds, c.shown == Dialog ? std::vector<int>{CFilePreViewDlg::kOther} : std::vector<int>{});
        EXPECT_EQ(Texts(), c.warned ? std::vector<std::string>{kNotOffice} : std::vector<std::string>{});
    }
    // Without the viewer an Office file is still shown, as text, after the word.
    std::filesystem::remove(program_ / kDocumentViewerProgram);
    dialogKinds.clear();
    prompts_.boxes.clear();
    ShowPreviewCopy(nullptr, nullptr, WordCopy(), "w.doc", false);
    EXPECT_EQ(Texts(), std::vector<std::string>{LoadLangString("ViewerMissing")});
    EXPECT_EQ(dialogKinds, std::vector<int>{CFilePreViewDlg::kOther});
    CRtfPreviewerDlg::SetRunner({});
    SetPreviewDialogRunner({});
}

// Counts the input that reaches it.
class InputCounter : public QWidget {
public:
    int keys = 0, clicks = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

TEST_F(DocumentViewer, WhileTheViewerRunsInputIsDroppedAndTimersRun) {
    InstallViewer(WaitForRelease());
    InputCounter window;
    window.show();
    // The viewer ends only after the ticker has turned and the input was sent.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 5) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
            QCoreApplication::sendEvent(&window, &key);
            QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &click);
        }
        if (ticks == 6) Release();
    });
    ticker.start(20);
    ViewerWait wait;
    wait.windowLimit = std::chrono::hours(1);  // no window is named: the release ends it
    EXPECT_EQ(RunExternalDocumentViewer(WordCopy(), "w.doc", false, wait), ViewerOutcome::Shown);
    EXPECT_GE(ticks, 6);  // the loop kept turning
    EXPECT_EQ(window.keys, 0);
    EXPECT_EQ(window.clicks, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.keys, 0);  // dropped, not delivered late
    QKeyEvent after(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QCoreApplication::sendEvent(&window, &after);
    EXPECT_EQ(window.keys, 1);  // input flows again afterwards
}

// How the viewer ended decides what the user is told: one that showed its
// window has shown the document, even when it ends with a code (closed
// through the window manager); one that failed before is a failure.
TEST_F(DocumentViewer, TheOutcomeFollowsWhetherTheViewerShowedItsWindow) {
    struct Case {
        const char* what;
        const char* tail;
        ViewerOutcome outcome;
    } cases[] = {
        {"ends normally without a window", "exit 0\n", ViewerOutcome::Shown},
        {"fails without a window", "exit 3\n", ViewerOutcome::Failed},
        {"killed without a window", "kill -9 $$\n", ViewerOutcome::Failed},
        {"closed by the window manager with a code", "echo 'window 9'\nexit 1\n", ViewerOutcome::Shown},
        {"killed after its window", "echo 'window 9'\nkill -9 $$\n", ViewerOutcome::Shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallViewer(c.tail);
        ViewerWait wait;
        wait.windowLimit = std::chrono::hours(1);
        wait.bringForward = [](std::uint64_t) {};
        EXPECT_EQ(RunExternalDocumentViewer(WordCopy(), "w.doc", false, wait), c.outcome);
    }
    // Through the preview: a viewer closed with a code is no bad document.
    InstallViewer("echo 'window 9'\nexit 1\n");
    prompts_.boxes.clear();
    EXPECT_TRUE(PreviewOfficeDocument(WordCopy(), "letter.doc"));
    EXPECT_TRUE(Texts().empty());
}

// During the wait a note over the window says what the program waits for,
// in the language in use; it goes with the wait.
TEST_F(DocumentViewer, TheWaitSaysWhatItWaitsFor) {
    InstallViewer("echo 'window 5'\n" + WaitForRelease());
    QWidget window;
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    std::vector<std::string> seen;
    QTimer watcher;
    int looks = 0;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (++looks == 1000) Release();  // no note came: the test fails rather than hangs
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == kViewerWaitNoteName && w->isVisible()) {
                if (auto* label = dynamic_cast<QLabel*>(w)) seen.push_back(label->text().toStdString());
                Release();
                watcher.stop();
            }
    });
    watcher.start(10);
    ViewerWait wait;
    wait.windowLimit = std::chrono::hours(1);
    wait.bringForward = [](std::uint64_t) {};
    EXPECT_EQ(RunExternalDocumentViewer(WordCopy(), "budget 2026.xls", false, wait), ViewerOutcome::Shown);
    EXPECT_EQ(seen, std::vector<std::string>{platform::FormatChecked(LoadLangString("ViewerWaiting"), "budget 2026.xls")});
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == kViewerWaitNoteName && w->isVisible()) << "the note outlived the wait";
}

}  // namespace

namespace {

// The process of the id in the file has ended (within a few seconds).
bool ProcessGone(const std::filesystem::path& pidFile) {
    return qvtest::ProcessEndsWithin(std::atoi(qvtest::ReadFileText(pidFile).c_str()), std::chrono::seconds(5));
}

}  // namespace

// A viewer that never shows a window is ended once the window limit has
// passed; one that names its window is left to run, and a click on the
// program's windows brings that window forward. The second viewer ends only
// when the test lets it go, once the click has brought its window forward.
TEST_F(DocumentViewer, AViewerWithoutAWindowIsEndedAndOneWithAWindowIsBroughtForward) {
    const std::filesystem::path pid = work_ / "viewer.pid";
    InstallViewer("echo $$ > \"" + pid.string() + "\"\nexec sleep 30\n");
    std::vector<std::uint64_t> raised;
    ViewerWait wait;
    wait.windowLimit = std::chrono::milliseconds(300);
    wait.bringForward = [&](std::uint64_t window) {
        if (window != 0) raised.push_back(window);  // before the viewer named it there is nothing to raise
    };
    EXPECT_EQ(RunExternalDocumentViewer(WordCopy(), "w.doc", false, wait), ViewerOutcome::NoWindow);
    EXPECT_TRUE(ProcessGone(pid));

    InstallViewer("echo 'window 0x2a00007'\n" + WaitForRelease());
    InputCounter window;
    window.show();
    // Clicks until one brings the viewer forward, then lets the viewer end.
    QTimer clicker;
    int clicks = 0;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (!raised.empty() || ++clicks == 1000) {  // no raise at all: the test fails rather than hangs
            Release();
            clicker.stop();
            return;
        }
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &click);
    });
    clicker.start(20);
    // However slow the viewer starts, it is not ended for that here.
    wait.windowLimit = std::chrono::hours(1);
    EXPECT_EQ(RunExternalDocumentViewer(WordCopy(), "w.doc", false, wait), ViewerOutcome::Shown);
    EXPECT_EQ(raised, std::vector<std::uint64_t>{0x2a00007});
    EXPECT_EQ(window.clicks, 0);

    struct Said {
        const char* output;
        std::uint64_t window;
    } said[] = {{"window 42\n", 42}, {"starting\nwindow 0x10\n", 16}, {"window x\n", 0}, {"", 0}, {"windows 3\n", 0}};
    for (const Said& c : said) EXPECT_EQ(ViewerWindowFromOutput(c.output), c.window) << c.output;
}

// Closing the main window while the viewer runs ends the wait and the viewer;
// the close then reaches the window.
TEST_F(DocumentViewer, TheMainWindowCanBeClosedWhileTheViewerRuns) {
    const std::filesystem::path pid = work_ / "viewer.pid";
    InstallViewer("echo $$ > \"" + pid.string() + "\"\necho 'window 7'\nexec sleep 30\n");
    QWidget window;
    window.show();
    QTimer::singleShot(200, &window, [&] { window.close(); });
    ViewerWait wait;
    wait.bringForward = [](std::uint64_t) {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunExternalDocumentViewer(WordCopy(), "w.doc", false, wait), ViewerOutcome::Interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(ProcessGone(pid));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible()) << "the close was kept for after the wait";
}

// A viewer that does not name its window in time is ended together with what
// it started, and the user learns that it did not answer, not that the
// document is bad; the text preview follows.
TEST_F(DocumentViewer, AViewerThatDoesNotAnswerIsEndedWithItsChildrenAndSaysSo) {
    const std::filesystem::path pid = work_ / "viewer.pid", child = work_ / "child.pid";
    InstallViewer("sleep 30 &\necho $! > \"" + child.string() + "\"\necho $$ > \"" + pid.string() +
                  "\"\nexec sleep 30\n");
    SetViewerWindowLimit(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PreviewOfficeDocument(WordCopy(), "letter.docx"));
    SetViewerWindowLimit({});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(Texts(), std::vector<std::string>{LoadLangString("ViewerNoAnswer")});
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_TRUE(ProcessGone(child)) << "a child the viewer started is still running";
}

// The close button of a skinned window's caption ends the wait as closing
// the window does: the viewer is ended and the window closes afterwards.
TEST_F(DocumentViewer, TheCaptionCloseButtonEndsTheWait) {
    // The caption comes from the program's own skin file.
    platform::SetProgramDirForTests(QV_SOURCE_DIR);
    HomeBaseDialog window(HomeBaseDialog::kPopupTemplate);
    window.Initialise();
    platform::SetProgramDirForTests(program_.path());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const HomeBaseDialog::CaptionItem* close = window.FindCaptionItem(HomeBaseDialog::kClose);
    ASSERT_NE(close, nullptr);
    const platform::ui::Rect r = close->GetRect();
    const QPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const std::filesystem::path pid = work_ / "viewer.pid";
    InstallViewer("echo $$ > \"" + pid.string() + "\"\necho 'window 7'\nexec sleep 30\n");
    int raised = 0;
    QTimer::singleShot(300, &window, [&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre); });
    ViewerWait wait;
    wait.bringForward = [&](std::uint64_t) { ++raised; };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunExternalDocumentViewer(WordCopy(), "w.doc", false, wait), ViewerOutcome::Interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_EQ(raised, 0) << "the press closed rather than raised the viewer";
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible()) << "the close was kept for after the wait";
}
