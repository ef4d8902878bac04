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

#include <QCoreApplication>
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
    InstallViewer("sleep 0.5\n");
    InputCounter window;
    window.show();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QTimer::singleShot(100, [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QCoreApplication::sendEvent(&window, &key);
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &click);
    });
    EXPECT_EQ(RunExternalDocumentViewer(WordCopy(), "w.doc", false), ViewerOutcome::Shown);
    EXPECT_GE(ticks, 5);  // the loop kept turning
    EXPECT_EQ(window.keys, 0);
    EXPECT_EQ(window.clicks, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.keys, 0);  // dropped, not delivered late
    QKeyEvent after(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QCoreApplication::sendEvent(&window, &after);
    EXPECT_EQ(window.keys, 1);  // input flows again afterwards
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
// program's windows brings that window forward.
TEST_F(DocumentViewer, AViewerWithoutAWindowIsEndedAndOneWithAWindowIsBroughtForward) {
    const std::filesystem::path pid = work_ / "viewer.pid";
    InstallViewer("echo $$ > \"" + pid.string() + "\"\nexec sleep 30\n");
    std::vector<std::uint64_t> raised;
    ViewerWait wait;
    wait.windowLimit = std::chrono::milliseconds(300);
    wait.bringForward = [&](std::uint64_t window) { raised.push_back(window); };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunExternalDocumentViewer(WordCopy(), "w.doc", false, wait), ViewerOutcome::NoWindow);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(ProcessGone(pid));

    InstallViewer("echo 'window 0x2a00007'\nsleep 0.6\n");
    InputCounter window;
    window.show();
    QTimer::singleShot(400, [&] {
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &click);
    });
    EXPECT_EQ(RunExternalDocumentViewer(WordCopy(), "w.doc", false, wait), ViewerOutcome::Shown)
        << "a viewer with a window runs past the limit";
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
