// The Office preview: the document viewer starts from the program folder
// with exactly one argument, "<copy>|<name>", whatever the name holds; Word
// and Excel compound files go to it whatever their name, ".docx"/".xlsx"
// names whatever their content; a missing or failing viewer and a ".doc"
// that is no compound file show "NotSupportOffice"; rich text comes first and
// the preview dialog last; while the viewer runs,
// input to the program's windows is dropped and the event loop keeps turning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "CompoundFileMaker.h"
#include "browser/preview/CFilePreViewDlg.h"
#include "browser/preview/CRtfPreviewerDlg.h"
#include "browser/preview/DocumentViewer.h"
#include "browser/preview/PreviewDispatch.h"
#include "platform/os/Paths.h"
#include "tests/app/RecordingPrompts.h"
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

TEST_F(DocumentViewer, MissingOrFailingViewersAndFalseOfficeFilesSayNotSupportOffice) {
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
        EXPECT_EQ(Texts(), c.warned ? std::vector<std::string>{kNotOffice} : std::vector<std::string>{});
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
