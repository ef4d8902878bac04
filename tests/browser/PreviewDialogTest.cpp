// The preview dialog: which tabs a picture, a text and a picture under a
// non-picture name get, best fit and actual size, the paging of the text
// and hex views (and keeping the place when switching between them), a text
// shorter than a page, and Recovery telling the right view after the dialog
// ended; the tab strip and the picture buttons. Also writes the screenshots of the picture and hex views when
// QV_SCREENSHOT_DIR is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QHelpEvent>
#include <filesystem>

#include <tinyxml.h>

#include "app/ResourceManager.h"
#include "platform/os/Paths.h"
#include "browser/preview/PreviewTexts.h"
#include "browser/preview/CButtonPlus.h"
#include "browser/preview/CFilePreViewDlg.h"
#include "browser/preview/CFilePreViewEdit.h"
#include "browser/preview/CXPTabCtrl.h"
#include "browser/preview/PreviewMessages.h"
#include "platform/ui/MessageWindow.h"
#include "tests/support/KeyPress.h"
#include "tests/support/TabWalk.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes its input files into a temporary directory of its own, then opens dialogs on them without
// a parent window. The helpers run pending events before they return, so a check sees the state
// after layout and refresh.
class PreviewDialogTest : public ::testing::Test {
protected:
    std::string Picture(const char* name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(40 + x * 200 / size.width(), 90 + y * 120 / size.height(), 170));
        const std::string path = (dir.path() / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    // Writes the bytes unchanged, so line ends and non-text bytes reach the dialog as the test
    // spelled them.
    std::string Text(const char* name, const std::string& text) {
        const fs::path path = dir.path() / name;
        qvtest::WriteFileBytes(path, Bytes(text.begin(), text.end()));
        return path.string();
    }
    // The files and the kind are set before Initialise, which builds the tabs and the view from
    // them. The caller owns the dialog.
    std::unique_ptr<CFilePreViewDlg> Open(const std::string& path, int kind, const char* name = "file") {
        auto dialog = std::make_unique<CFilePreViewDlg>(nullptr);
        dialog->SetFiles(path, name);
        dialog->SetPreviewKind(kind);
        dialog->Initialise();
        dialog->show();
        QCoreApplication::processEvents();
        return dialog;
    }
    void Scroll(CFilePreViewDlg& dialog, int code, std::int64_t track = 0) {
        // Calls the handler directly instead of moving the bar, then lets queued events run so
        // that a delayed refresh is done before the test reads the view.
        dialog.OnVScroll(code, track);
        QCoreApplication::processEvents();
    }

    qvtest::TempDir dir{"qvpreviewdlg"};
};

std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the notes\n";
    return text;
}

TEST_F(PreviewDialogTest, TabsFollowWhatTheFileIs) {
    struct Case {
        const char* what;
        bool picture;
        int kind;
        QStringList tabs;
        CFilePreViewDlg::View view;
    };
    // The kind is what the caller claims and picture is what the file really holds. Real picture
    // content wins over kOther, while kPicture keeps the Image tab even for a file that cannot be
    // shown.
    const Case cases[] = {
        {"picture", true, CFilePreViewDlg::kPicture, {"Image", "Hex"}, CFilePreViewDlg::kPictureView},
        {"text", false, CFilePreViewDlg::kOther, {"Text", "Hex"}, CFilePreViewDlg::kTextView},
        {"picture under another name", true, CFilePreViewDlg::kOther, {"Image", "Hex"}, CFilePreViewDlg::kPictureView},
        {"picture name, no picture", false, CFilePreViewDlg::kPicture, {"Image", "Hex"}, CFilePreViewDlg::kPictureView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same two file names are written again in later cases; the dialog of the previous
        // case is already destroyed by then.
        const std::string path = c.picture ? Picture("p.png", {64, 48}) : Text("t.txt", Lines(3));
        auto dialog = Open(path, c.kind, "shown name.dat");
        EXPECT_EQ(dialog->TabCaptions(), c.tabs);
        EXPECT_EQ(dialog->CurrentView(), c.view);
        EXPECT_EQ(dialog->windowTitle(), "shown name.dat - File Preview");
        if (c.view == CFilePreViewDlg::kPictureView) {
            EXPECT_TRUE(dialog->PictureView().isVisible());
            // A claimed picture that cannot be read still gets the picture view, which then
            // reports that it holds none.
            EXPECT_EQ(dialog->PictureView().HasPicture(), c.picture);
            EXPECT_TRUE(dialog->BestFitButton().isVisible());
        } else {
            EXPECT_TRUE(dialog->TextView().isVisible());
            EXPECT_FALSE(dialog->PictureView().isVisible());
        }
    }
}

// A name too long for the caption is cut there; the caption's tip shows the
// title whole.
TEST_F(PreviewDialogTest, ALongNameIsWholeInTheCaptionsTip) {
    const std::string name = "Quarterly report of the northern region sales team with all appendices and notes 2026.txt";
    auto dialog = Open(Text("t.txt", Lines(3)), CFilePreViewDlg::kOther, name.c_str());
    const QPoint onCaption(40, 12);
    // The tip event is sent straight to the dialog, so the test does not depend on the real
    // pointer or the hover delay. The point has to lie on the caption that the dialog draws
    // itself.
    QHelpEvent hover(QEvent::ToolTip, onCaption, dialog->mapToGlobal(onCaption));
    QCoreApplication::sendEvent(dialog.get(), &hover);
    EXPECT_EQ(QToolTip::text().toStdString(), dialog->windowTitle().toStdString());
    EXPECT_NE(QToolTip::text().toStdString().find(name), std::string::npos);
    // The tip belongs to the whole application, so it is taken down before another test can see
    // it.
    QToolTip::hideText();
}

// A picture in best fit is drawn whole above the strip of the zoom buttons:
// the picture view ends above the strip, and the picture's bottom band (red,
// a twentieth of its height) shows in full.
TEST_F(PreviewDialogTest, BestFitShowsThePictureWholeAboveTheZoomBar) {
    // A wide, a tall and a square picture, so that both the width and the height of the view get
    // to limit the scale.
    for (const QSize size : {QSize(1600, 1000), QSize(800, 1600), QSize(1000, 1000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(40, 120, 200));
        // The band is 50 rows for a height of 1000 and 80 rows for 1600, always at the very
        // bottom, where a strip covering the picture would cut first.
        const int band = size.height() / 20;
        for (int y = size.height() - band; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(255, 0, 0));
        const std::string path = (dir.path() / "banded.png").string();
        ASSERT_TRUE(image.save(QString::fromStdString(path)));
        auto dialog = Open(path, CFilePreViewDlg::kPicture);
        const QImage shot = dialog->grab().toImage();
        CImageWindow& view = dialog->PictureView();
        const QRect dest = view.Placement().dest;
        // The sizes must be large enough to be scaled down; unscaled, the test would say nothing
        // about best fit.
        ASSERT_TRUE(view.Placement().scaled);
        // The placement is in the view's coordinates and the shot is of the whole dialog, so the
        // column through the picture's middle is mapped over.
        const int x = view.mapTo(dialog.get(), QPoint(dest.center().x(), 0)).x();
        // The strip is taken to begin two pixels above its button.
        const int stripTop = dialog->BestFitButton().geometry().top() - 2;
        EXPECT_LT(view.geometry().bottom(), stripTop) << "the strip covers the picture's last row";
        int red = 0, lastRed = -1;
        for (int y = 0; y < stripTop; ++y) {
            const QColor c = shot.pixelColor(x, y);
            // The limits leave room for colours that scaling blends at the band's edge, while the
            // picture's blue, with red at 40, stays well outside.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                ++red;
                lastRed = y;
            }
        }
        const double shown = dest.height() / 20.0;
        // The band is a twentieth of the drawn height: 400 rows drawn give 20, and at least 18
        // must be red. The two spare rows absorb rounding and the blended edge. With no red row at
        // all this is the check that fails, as lastRed is then -1.
        EXPECT_GE(red, static_cast<int>(shown) - 2) << "the band is cut: " << red << " of " << shown << " rows";
        EXPECT_LT(lastRed, stripTop);
    }
}

TEST_F(PreviewDialogTest, BestFitAndActualSizeEachDisableTheirOwnButton) {
    auto dialog = Open(Picture("big.png", {2000, 1500}), CFilePreViewDlg::kPicture);
    CImageWindow& view = dialog->PictureView();
    EXPECT_FALSE(dialog->BestFitButton().isEnabled());
    EXPECT_TRUE(dialog->ActualSizeButton().isEnabled());
    EXPECT_TRUE(view.Placement().scaled);
    EXPECT_LE(view.Placement().dest.width(), view.width());
    // Sends the command with the button's id instead of clicking, so the dialog's command handling
    // is what is tested.
    dialog->SendMessage(platform::ui::WM_COMMAND, CFilePreViewDlg::kActualSizeId, 0);
    EXPECT_TRUE(dialog->BestFitButton().isEnabled());
    EXPECT_FALSE(dialog->ActualSizeButton().isEnabled());
    EXPECT_EQ(view.BestFit(), 0);
    EXPECT_FALSE(view.Placement().scaled);
    // At actual size the 2000 pixel wide picture does not fit the view, so the bar has to appear;
    // back in best fit it has to go again.
    EXPECT_TRUE(view.HorzBar().isVisible());
    dialog->SendMessage(platform::ui::WM_COMMAND, CFilePreViewDlg::kBestFitId, 0);
    EXPECT_FALSE(dialog->BestFitButton().isEnabled());
    EXPECT_EQ(view.BestFit(), 1);
    EXPECT_FALSE(view.HorzBar().isVisible());
}

TEST_F(PreviewDialogTest, TextPagesScrollAndHexKeepsThePlace) {
    auto dialog = Open(Text("notes.txt", Lines(400)), CFilePreViewDlg::kOther);
    ASSERT_EQ(dialog->CurrentView(), CFilePreViewDlg::kTextView);
    // A reference into the dialog, so the checks further down read the current position and limits
    // after each scroll or tab change.
    const PagingState& paging = dialog->Paging();
    EXPECT_EQ(paging.max, 400);
    ASSERT_GT(paging.page, 1);
    EXPECT_TRUE(dialog->ScrollWindow().isEnabled());
    EXPECT_TRUE(dialog->TextView().toPlainText().startsWith("line 0 of the notes"));
    Scroll(*dialog, kThumbTrack, 120);
    EXPECT_EQ(paging.pos, 120);
    EXPECT_EQ(dialog->ScrollWindow().value(), 120);
    Scroll(*dialog, kLineDown);
    Scroll(*dialog, kBottom);  // the end refreshes at once
    // The view shows the end of a line as a space and a tab, which the file itself does not
    // contain.
    EXPECT_TRUE(dialog->TextView().toPlainText().endsWith("line 399 of the notes \t"));
    Scroll(*dialog, kTop);
    EXPECT_TRUE(dialog->TextView().toPlainText().startsWith("line 0 of"));
    Scroll(*dialog, kThumbTrack, 100);
    // Text line 100 starts at byte 100 x 20 + 10 x 21 + ...: hex shows its row.
    const std::uint32_t offset = dialog->TextView().LineToOffset(100);
    dialog->SelectTab(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialog->CurrentView(), CFilePreViewDlg::kHexView);
    // The text view scrolls in units of kind 1 and the hex view in kind 2; the same paging state
    // serves both, so its position and maximum change meaning with the tab.
    EXPECT_EQ(dialog->ScrollUnits(), 2);
    // A hex row covers 16 bytes, so byte 2090 lies in row 130, which begins at byte 2080.
    EXPECT_EQ(paging.pos, offset / 16);
    EXPECT_EQ(paging.max, dialog->HexView().GetLineCount());
    dialog->SelectTab(0);
    QCoreApplication::processEvents();
    // Back on the line that holds the first byte of that hex row.
    EXPECT_EQ(paging.pos, dialog->TextView().OffsetToLine(offset / 16 * 16));
    EXPECT_EQ(dialog->ScrollUnits(), 1);
}

TEST_F(PreviewDialogTest, ATextShorterThanAPageDoesNotScroll) {
    auto dialog = Open(Text("short.txt", Lines(3)), CFilePreViewDlg::kOther);
    EXPECT_FALSE(dialog->ScrollWindow().isEnabled());
    // A step down, a page down and a jump to the end must each leave the position at 0, since the
    // three lines already show in full.
    for (int code : {kLineDown, kPageDown, kBottom}) Scroll(*dialog, code, 2);
    EXPECT_EQ(dialog->Paging().pos, 0);
    EXPECT_TRUE(dialog->TextView().toPlainText().startsWith("line 0"));
}

// Stands in for the view that is told to recover a file, and samples the dialog's visibility at
// the moment the message arrives, not afterwards.
class RecordingWindow : public platform::ui::MessageWindow<QWidget> {
public:
    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam, platform::ui::LParam l) override {
        if (msg == kMsgRecoverPreviewedFile) {
            node = reinterpret_cast<CFileNode*>(l);
            dialogVisibleThen = dialogVisible ? dialogVisible() : true;
        }
        return 0;
    }
    CFileNode* node = nullptr;
    std::function<bool()> dialogVisible;
    // Starts as true, so the test also fails if the message does not come.
    bool dialogVisibleThen = true;
};

TEST_F(PreviewDialogTest, RecoveryEndsTheDialogAndHandsTheFileToTheRightView) {
    auto* record = reinterpret_cast<CFileNode*>(0x1234);  // only passed on
    CFilePreViewDlg dialog(record);
    RecordingWindow right;
    // The window to tell is set apart from the parent, so the dialog can be used here without one.
    dialog.SetNotifyWindow(&right);
    dialog.SetFiles(Text("t.txt", "x\n"), "t.txt");
    dialog.SetPreviewKind(CFilePreViewDlg::kOther);
    dialog.Initialise();
    dialog.show();
    right.dialogVisible = [&] { return dialog.isVisible(); };
    ASSERT_NE(dialog.RecoveryButton(), nullptr);
    QTest::mouseClick(dialog.RecoveryButton(), Qt::LeftButton);
    EXPECT_EQ(right.node, record);
    // The dialog must already be hidden when the view hears of the file, so whatever the view
    // opens in answer does not meet a preview still on screen.
    EXPECT_FALSE(right.dialogVisibleThen);
    EXPECT_EQ(dialog.result(), platform::ui::IDOK);
}

// Escape closes the preview wherever the focus is: on the dialog, or in
// the text view after Tab.
TEST_F(PreviewDialogTest, EscapeClosesThePreview) {
    // With 0 the focus stays where opening put it; with 1 and 2 it has moved on by that many
    // stops.
    for (int tabs : {0, 1, 2}) {
        SCOPED_TRACE(tabs);
        auto dialog = Open(Text("t.txt", Lines(3)), CFilePreViewDlg::kOther, "t.txt");
        for (int i = 0; i < tabs; ++i) qvtest::PressKey(dialog.get(), Qt::Key_Tab);
        qvtest::PressKey(dialog.get(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), platform::ui::IDCANCEL);
    }
}

// Tab walks every control of the preview, of a picture and of a text, in
// reading order, each with a visible focus.
TEST_F(PreviewDialogTest, TabWalksEveryControlInReadingOrderWithAVisibleFocus) {
    // The files are written while this table is built, so both exist before the first dialog
    // opens.
    struct Case {
        const char* name;
        std::string path;
        int kind;
    } cases[] = {
        {"a picture", Picture("p.png", {300, 200}), CFilePreViewDlg::kPicture},
        {"a text", Text("t.txt", Lines(200)), CFilePreViewDlg::kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = Open(c.path, c.kind, c.name);
        const tabwalk::TabWalk walk = tabwalk::WalkTab(*dialog, 40);
        tabwalk::ExpectReadableRound(*dialog, walk);
        CXPTabCtrl& tabs = dialog->Tabs();
        ASSERT_EQ(tabs.count(), 2);
        // The walk reports a tab as item index + 1, so Text is item 1 and Hex is item 2; TabTo
        // below uses the same counting.
        for (int i = 0; i < tabs.count(); ++i)
            EXPECT_GE(tabwalk::IndexOf<CXPTabCtrl>(walk, [&](const tabwalk::FocusStop& s, auto*) { return s.item == i + 1; }), 0)
                << "the tab " << tabs.tabText(i).toStdString() << " is no stop";
        // The casts give both buttons one pointer type, which the braced list needs.
        for (QWidget* button : {static_cast<QWidget*>(dialog->RecoveryButton()), static_cast<QWidget*>(dialog->CloseButton())})
            EXPECT_GE(tabwalk::IndexOf<QWidget>(walk, [&](const tabwalk::FocusStop& s, auto*) { return s.widget == button; }), 0)
                << "Recovery and Cancel are stops";
        // Space on the focused Hex tab shows the hex view.
        ASSERT_TRUE(tabwalk::TabTo(*dialog, &tabs, 2));
        qvtest::PressKey(dialog.get(), Qt::Key_Space);
        EXPECT_EQ(tabs.currentIndex(), 1);
        EXPECT_EQ(dialog->CurrentView(), CFilePreViewDlg::kHexView);
    }
}

TEST_F(PreviewDialogTest, TheWarningBarShowsOnlyWhileAScanIsHeldForAPicture) {
    struct Case {
        bool paused;
        int kind;
        bool shown;
    };
    // The bar needs both conditions: a held scan alone or a picture alone does not bring it up.
    for (const Case c : {Case{true, CFilePreViewDlg::kPicture, true}, Case{true, CFilePreViewDlg::kOther, false},
                         Case{false, CFilePreViewDlg::kPicture, false}}) {
        CFilePreViewDlg dialog(nullptr);
        dialog.SetFiles(Picture("w.png", {30, 20}), "w.png");
        dialog.SetPreviewKind(c.kind);
        // Set before Initialise, as the check reads the result right after it without showing the
        // dialog.
        dialog.SetScanPausedForPreview(c.paused);
        dialog.Initialise();
        EXPECT_EQ(dialog.WarningShown(), c.shown) << c.paused << " " << c.kind;
    }
}

// Returns void because the ASSERT macros need that. A failure here leaves just this helper, and
// the calling test goes on to its next shot.
void SaveShot(QWidget& window, const char* name) {
    window.repaint();
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath(name))) << name;
}

// Run by tools/screenshot with the other screenshots.
class Screenshot : public PreviewDialogTest {};

TEST_F(Screenshot, PreviewPictureAndHexViews) {
    // Without a target directory the test skips, so an ordinary run writes no pictures.
    if (!qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) GTEST_SKIP() << "set QV_SCREENSHOT_DIR (tools/screenshot)";
    QDir().mkpath(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
    auto picture = Open(Picture("Holiday picture.png", {1600, 1000}), CFilePreViewDlg::kPicture, "Holiday picture.png");
    SaveShot(*picture, "preview-picture.png");
    std::string mixed = "Letter to Anna\r\nDear Anna,\r\nthe pictures are attached.\r\n";
    // Adds the 64 byte values 0, 4, 8 up to 252, so the hex view shows control, printable and high
    // bytes. With the 56 bytes of the letter that makes 120: seven full rows of 16 and a last one
    // of 8.
    for (int i = 0; i < 64; ++i) mixed += static_cast<char>(i * 4);
    auto hex = Open(Text("Letter to Anna.txt", mixed), CFilePreViewDlg::kOther, "Letter to Anna.txt");
    hex->SelectTab(1);
    QCoreApplication::processEvents();
    SaveShot(*hex, "preview-hex.png");
    // The picture view in German and in Japanese: title, tabs and buttons.
    struct Language {
        int index;
        const char *file, *skin, *shot;
    };
    const Language languages[] = {{2, "Deutsch.dat", "Ger", "preview-picture-german.png"},
                                  {1, "Japanese.dat", "Jpn", "preview-picture-japanese.png"}};
    for (const Language& l : languages) {
        // The language and the skin's texts are loaded before the dialogs open, so that these are
        // built with them. Index, language file and skin folder in the table must belong to the
        // same language.
        ResourceManager::GetInstance()->SetLanguage(l.index, l.file);
        TiXmlDocument skin;
        ASSERT_TRUE(skin.LoadFile((platform::ProgramDir() / "Res" / l.skin / "FileSelCtrl.xml").string().c_str()));
        ReadPreviewSkin(skin.RootElement());
        auto shown = Open(Picture("Urlaub.png", {1600, 1000}), CFilePreViewDlg::kPicture, "Urlaub.png");
        SaveShot(*shown, l.shot);
        // The hex view of the letter: its offset caption and a short last row.
        auto hexShown = Open(Text("Brief.txt", mixed), CFilePreViewDlg::kOther, "Brief.txt");
        hexShown->SelectTab(1);
        QCoreApplication::processEvents();
        SaveShot(*hexShown, l.index == 2 ? "preview-hex-german.png" : "preview-hex-japanese.png");
    }
    // Language and preview texts are shared by the whole process, so they are put back for the
    // tests that follow.
    ResetPreviewTexts();
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

}  // namespace

namespace {

TEST(HexTabStop, TheHeaderCaptionLinesUpWithTheRowsWhateverItsWidth) {
    struct Case {
        double offset, header, pair;
    };
    // A proportional font (narrow caption, wide digits), a fixed-width one and
    // a caption wider than the offset (Japanese).
    for (const Case c : {Case{61.0, 44.0, 20.0}, Case{56.0, 56.0, 21.0}, Case{56.0, 72.0, 21.0}}) {
        const double stop = HexTabStop(c.offset, c.header, c.pair);
        // A stop narrower than a byte's two digits would let a pair run past its column and push
        // the next one along.
        EXPECT_GE(stop, c.pair);
        // Where the first column starts: after a row's offset and two tabs,
        // after the header's caption and its tabs.
        const auto column = [stop](double text, int tabs) { return (std::floor(text / stop) + tabs) * stop; };
        // Comparing doubles exactly works here, because both sides are a whole number times the
        // same stop.
        EXPECT_EQ(column(c.offset, 2), column(c.header, HexHeaderTabs(c.offset, c.header, stop)))
            << c.offset << " / " << c.header;
    }
}

// In the hex view as drawn, in each language: the header's caption is the
// language's, its column 0 starts where the bytes do, and the characters of a
// short last row start where a full row's do.
TEST_F(PreviewDialogTest, HexColumnsLineUpInEveryLanguage) {
    struct Language {
        int index;
        const char* file;
    };
    // Seventeen bytes fill one row of 16 and leave the Q alone in the second.
    const std::string path = Text("seventeen.bin", "ABCDEFGHIJKLMNOPQ");
    for (const Language l : {Language{0, "English.dat"}, Language{2, "Deutsch.dat"}, Language{1, "Japanese.dat"}}) {
        SCOPED_TRACE(l.file);
        ResourceManager::GetInstance()->SetLanguage(l.index, l.file);
        CHexFilePreViewEdit view;
        view.resize(900, 300);
        ASSERT_TRUE(view.OpenFile(path));
        view.ShowPage(0);
        view.show();
        QCoreApplication::processEvents();
        QTextDocument* document = view.document();
        // One block for the header and one for each of the two rows; the block numbers used below
        // rest on this.
        ASSERT_EQ(document->blockCount(), 3);
        const QString header = document->findBlockByNumber(0).text();
        EXPECT_TRUE(header.startsWith(QString::fromStdString(LoadLangString("HexOffset")))) << header.toStdString();
        // The x of a place in a line, as the view draws it.
        auto xAt = [&](int block, int column) {
            // Places a cursor in the block and asks for its rectangle, so tabs and the real font
            // widths of the language count, not the number of characters.
            QTextCursor cursor(document->findBlockByNumber(block));
            cursor.setPosition(cursor.block().position() + column);
            return view.cursorRect(cursor).left();
        };
        const QString full = document->findBlockByNumber(1).text(), last = document->findBlockByNumber(2).text();
        // The header's first 0 is the number of the first column, and 41 is the code of A, the
        // first byte of the file.
        EXPECT_EQ(xAt(0, static_cast<int>(header.indexOf('0'))), xAt(1, static_cast<int>(full.indexOf("41"))));
        // The last row has 15 byte columns empty, and its tabs must still carry the Q to where the
        // characters of the full row begin.
        EXPECT_EQ(xAt(1, static_cast<int>(full.indexOf("ABCD"))), xAt(2, static_cast<int>(last.indexOf("Q"))));
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

}  // namespace

namespace {

// Keeps the new tab index from every selection message, in order of arrival.
class TabParent : public platform::ui::MessageWindow<QWidget> {
public:
    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam) override {
        if (msg == kMsgTabSelectionChanged) told.push_back(static_cast<int>(w));
        return 0;
    }
    std::vector<int> told;
};

TEST(PreviewControls, TheTabStripTellsItsParentOncePerChangeAndJapaneseStaysNormalWeight) {
    TabParent parent;
    auto* tabs = new CXPTabCtrl(&parent);
    tabs->addTab("Text");
    tabs->addTab("Hex");
    EXPECT_TRUE(parent.told.empty());  // the first tab becoming current is no change
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(1);  // the selected tab again: nothing
    tabs->setCurrentIndex(0);
    // Three calls give two entries, since selecting the tab that is already current sends nothing.
    EXPECT_EQ(parent.told, (std::vector<int>{1, 0}));
    // 400 is the normal font weight and 700 is bold; the argument is the language index, where 1
    // is Japanese.
    EXPECT_EQ(CXPTabCtrl::SelectedWeight(1), 400);
    EXPECT_EQ(CXPTabCtrl::SelectedWeight(0), 700);
    EXPECT_EQ(CXPTabCtrl::SelectedWeight(2), 700);
}

TEST(PreviewControls, PictureButtonsTakeTheirPicturesSizeAndShowHoverAndPressed) {
    // The German Recovery set has all four pictures.
    CButtonPlus button(385, 384, 386, 383);
    // The size asked for has no lasting effect: the button goes back to the size of its picture.
    button.resize(300, 100);
    EXPECT_EQ(button.size(), QSize(80, 28));
    EXPECT_EQ(button.GetBitmapSize(), QSize(80, 28));
    button.show();
    // Pictures are told apart by address, so CurrentBitmap has to return a reference to a stored
    // picture and not to a copy.
    const CMaskedBitmap* normal = &button.CurrentBitmap();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The events are sent directly, so the hover state does not depend on where the real pointer
    // is.
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.IsHovering());
    const CMaskedBitmap* hover = &button.CurrentBitmap();
    EXPECT_NE(hover, normal);
    button.setDown(true);
    // Pressed wins over hover, as the pointer is still on the button here.
    EXPECT_NE(&button.CurrentBitmap(), hover);
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    // Once released and left, the button is back at the very same picture as at the start.
    EXPECT_EQ(&button.CurrentBitmap(), normal);
    // Missing hover and pressed pictures fall back to the normal one.
    CButtonPlus sparse(350, 349, 351, 348);
    const CMaskedBitmap* sparseNormal = &sparse.CurrentBitmap();
    QApplication::sendEvent(&sparse, &enter);
    // Hovering and pressed at once, so the fallback is tested with both states set.
    sparse.setDown(true);
    EXPECT_EQ(&sparse.CurrentBitmap(), sparseNormal);
    // Guards the comparison above: two equal addresses would mean little if the normal picture had
    // failed to load.
    EXPECT_FALSE(sparseNormal->IsNull());
}

}  // namespace
