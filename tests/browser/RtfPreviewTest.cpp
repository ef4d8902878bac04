// The rich-text preview: which files count as rich text, what the reader
// keeps of the formatting (bold, italic, underline, colour, size, \uN, \'hh,
// tables), the limits that refuse hostile input, and the read-only view that
// shows the result without letting the user select or copy it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "browser/preview/CRtfPreviewerDlg.h"
#include "browser/preview/PreviewDispatch.h"
#include "browser/preview/RtfReader.h"
#include "browser/preview/RtfTextDocument.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;

namespace {

// Feeds small RTF strings through each stage of the preview and checks what comes out. IsRtfFile
// judges files on disk, ReadRtf turns bytes into an RtfDocument of paragraph and table blocks or
// returns nothing, and MakeTextDocument turns that into a Qt document. The RtfView tests start
// from a file instead, loading it into a dialog or handing it to PreviewRtf. Most tests share only
// constants, but the dispatch test installs a static runner on the dialog class, which has to be
// cleared before that test ends.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Both at() and std::get throw, so a missing block or a table where a paragraph is expected fails
// the test instead of reading wrong memory. The reference points into doc, which must outlive it.
const RtfParagraph& Paragraph(const RtfDocument& doc, std::size_t i) { return std::get<RtfParagraph>(doc.blocks.at(i)); }

// The start needs only an opening brace, a backslash and "rt" in either case, so "{\rt}" passes
// with five bytes. The last byte that is not CR, LF or NUL must be a closing brace, which is why a
// trailing "x" after the brace is enough to refuse a file.
TEST(RtfDetection, HeadAndTailDecideWhatIsRichText) {
    struct Case {
        const char* what;
        std::string bytes;
        bool rtf;
    };
    // The filler keeps the start and the end of the long cases 600 bytes apart, so a brace near
    // the start cannot pass for the closing one.
    const std::string body(600, 'x');
    // Strings holding NUL bytes are given an explicit length, because building them from a plain
    // literal would stop at the first NUL. The count must match the literal: 9 characters, CR LF
    // and two NULs make 13.
    const Case cases[] = {
        {"upper case start, CR LF NUL NUL after the brace", std::string("{\\RTF1 x}\r\n\0\0", 13), true},
        {"five bytes", "{\\rt}", true},
        {"four bytes", "{\\rt", false},
        {"right start, no closing brace", "{\\rtf1 hello}x\r\n", false},
        {"wrong start", "{\\rxf1 hello}", false},
        {"only CR LF NUL after the start", std::string("{\\rtf\r\n\0", 8), false},
        {"long file closed at its end", "{\\rtf1 " + body + "}\n", true},
        {"long file whose tail lost the brace", "{\\rtf1 }" + body, false},
    };
    qvtest::TempDir dir("rtfdetect");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsRtfFile(dir.Write("f.rtf", c.bytes).string()), c.rtf);
    }
    EXPECT_FALSE(IsRtfFile((dir / "missing.rtf").string()));
}

// The first space after a control word only ends it and is not text, so the double space after \b0
// leaves a run of one space. Formatting set inside braces ends with the group, as the plain space
// after "italic" shows. The font table's "Arial;" must not turn up as text.
TEST(RtfReader, CharacterFormattingFollowsControlWordsAndGroups) {
    const std::string text =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "plain \\b bold\\b0  {\\i italic} \\ul under\\ulnone  \\cf2 blue\\cf0  \\fs48 big\\plain  end}";
    const auto doc = ReadRtf(Bytes(text));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->blocks.size(), 1u);
    struct Want {
        std::string text;
        bool bold, italic, underline;
        std::optional<std::uint32_t> colour;
        int halfPoints;
    };
    // Sizes are in half points, so the default of 24 is 12 points, and \plain takes "big" from 48
    // back to 24. The colour table opens with an empty entry 0, which means no colour, so \cf2
    // picks the second colour written out, blue.
    const Want want[] = {
        {"plain ", false, false, false, {}, 24}, {"bold", true, false, false, {}, 24},
        {" ", false, false, false, {}, 24},      {"italic", false, true, false, {}, 24},
        {" ", false, false, false, {}, 24},      {"under", false, false, true, {}, 24},
        {" ", false, false, false, {}, 24},      {"blue", false, false, false, 0x0000FF, 24},
        {" ", false, false, false, {}, 24},      {"big", false, false, false, {}, 48},
        {" end", false, false, false, {}, 24},
    };
    const auto& runs = Paragraph(*doc, 0).runs;
    // Stops the test on a different count, since the loop below indexes want by the number of
    // runs.
    ASSERT_EQ(runs.size(), std::size(want));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(runs[i].text, want[i].text);
        EXPECT_EQ(runs[i].format, (RtfFormat{want[i].bold, want[i].italic, want[i].underline, want[i].colour,
                                             want[i].halfPoints}));
    }
}

TEST(RtfReader, CharactersFromUnicodeAndCodePageEscapes) {
    struct Case {
        const char* body;
        std::string shown;
    };
    const Case cases[] = {
        {"caf\\'e9", "caf\xC3\xA9"},
        {"\\'80 \\'93q\\'94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},       // Windows-1252 euro and quotes
        {"\\u8364?", "\xE2\x82\xAC"},                                           // the stand-in is dropped
        {"\\u-3913?x", "\xEF\x82\xB7x"},                                        // negative: +65536
        {"\\uc2\\u20320\\'c4\\'e3!", "\xE4\xBD\xA0!"},                          // two stand-ins
        {"\\uc0\\u246 o", "\xC3\xB6o"},                                         // none
        {"\\u-10179?\\u-8704?", "\xF0\x9F\x98\x80"},                            // a surrogate pair
        {"a\\{b\\}c\\\\d", "a{b}c\\d"},
        {"line\\line two\\tab x", "line\xE2\x80\xA8two\tx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The space after \rtf1 ends that word, so a body that starts with a letter stays text.
        // The joined string dies at the end of this statement, so the document must hold its own
        // copy of the text.
        const auto doc = ReadRtf(Bytes(std::string("{\\rtf1 ") + c.body + "}"));
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->blocks.size(), 1u);
        EXPECT_EQ(Paragraph(*doc, 0).PlainText(), c.shown);
    }
}

// Consecutive rows form one table even though each repeats \trowd and its cell edges. A \par
// inside a cell starts another paragraph in that cell, not a new block.
TEST(RtfReader, TablesAndParagraphs) {
    const std::string text =
        "{\\rtf1 Before\\par"
        "\\trowd\\cellx1000\\cellx2000\\intbl Name\\cell Size\\cell\\row"
        "\\trowd\\cellx1000\\cellx2000\\intbl a.txt\\par second\\cell 12\\cell\\row"
        "\\pard After\\par}";
    const auto doc = ReadRtf(Bytes(text));
    ASSERT_TRUE(doc);
    // The paragraph before, the table and the paragraph after make three; the \par just before the
    // closing brace must not add an empty fourth.
    ASSERT_EQ(doc->blocks.size(), 3u);
    EXPECT_EQ(Paragraph(*doc, 0).PlainText(), "Before");
    const auto& table = std::get<RtfTable>(doc->blocks[1]);
    ASSERT_EQ(table.rows.size(), 2u);
    ASSERT_EQ(table.rows[1].cells.size(), 2u);
    EXPECT_EQ(table.rows[0].cells[1].paragraphs.at(0).PlainText(), "Size");
    ASSERT_EQ(table.rows[1].cells[0].paragraphs.size(), 2u);
    EXPECT_EQ(table.rows[1].cells[0].paragraphs[1].PlainText(), "second");
    EXPECT_EQ(Paragraph(*doc, 2).PlainText(), "After");
}

// Paragraph alignment holds until \pard; the one in force at \par is the
// paragraph's, in table cells too, and the document made from it keeps it.
TEST(RtfReader, ParagraphAlignmentIsKept) {
    // In "{\qc Grouped}\par" the closing brace restores left alignment before \par is reached, so
    // that paragraph is left aligned although its text was written under \qc. "End" has no \par
    // and still becomes a paragraph.
    const std::string text =
        "{\\rtf1 Plain\\par\\qc Centred\\par Still centred\\par\\pard\\qr Right\\par"
        "\\pard\\qj Justified\\par\\pard{\\qc Grouped}\\par Left again\\par"
        "\\trowd\\cellx1000\\intbl\\qr Cell\\cell\\row\\pard End}";
    const auto doc = ReadRtf(Bytes(text));
    ASSERT_TRUE(doc);
    // Seven paragraphs, the table at index 7 and "End" at index 8; the fixed indexes below rely on
    // this count.
    ASSERT_EQ(doc->blocks.size(), 9u);
    const std::pair<const char*, RtfAlignment> expected[] = {
        {"Plain", RtfAlignment::Left},         {"Centred", RtfAlignment::Centre},
        {"Still centred", RtfAlignment::Centre}, {"Right", RtfAlignment::Right},
        {"Justified", RtfAlignment::Justified}, {"Grouped", RtfAlignment::Left},
        {"Left again", RtfAlignment::Left}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(Paragraph(*doc, i).PlainText(), expected[i].first);
        EXPECT_EQ(Paragraph(*doc, i).alignment, expected[i].second);
    }
    EXPECT_EQ(std::get<RtfTable>(doc->blocks[7]).rows.at(0).cells.at(0).paragraphs.at(0).alignment,
              RtfAlignment::Right);
    EXPECT_EQ(Paragraph(*doc, 8).alignment, RtfAlignment::Left);

    // Checks the second step too: the alignments must survive the change from the reader's own
    // structure to Qt's block formats.
    const auto made = MakeTextDocument(*doc);
    const std::pair<const char*, Qt::Alignment> shown[] = {{"Plain", Qt::AlignLeft},
                                                           {"Centred", Qt::AlignHCenter},
                                                           {"Right", Qt::AlignRight},
                                                           {"Justified", Qt::AlignJustify},
                                                           {"Cell", Qt::AlignRight},
                                                           {"End", Qt::AlignLeft}};
    for (const auto& [word, alignment] : shown) {
        SCOPED_TRACE(word);
        // Whole words in matching case keep "Centred" from being found in "Still centred".
        const QTextCursor found = made->find(word, 0, QTextDocument::FindWholeWords | QTextDocument::FindCaseSensitively);
        ASSERT_FALSE(found.isNull());
        // The mask drops vertical alignment flags, so only the horizontal part is compared.
        EXPECT_EQ(found.blockFormat().alignment() & Qt::AlignHorizontal_Mask, alignment);
    }
}

TEST(RtfReader, HostileInputIsRefused) {
    // The outer {\rtf1 group counts as the first level, so the loops add depth - 1 more: nested(3)
    // gives "{\rtf1 {{deep}}}".
    const auto nested = [](int depth) {
        std::string s = "{\\rtf1 ";
        for (int i = 1; i < depth; ++i) s += "{";
        s += "deep";
        for (int i = 1; i < depth; ++i) s += "}";
        return s + "}";
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
    };
    // Most limits are tried on both sides. Depth and word length come from the reader's own
    // constants, so these cases move with them. A number must pass two checks, at most ten digits
    // and a fit in 32 bits: 4294967296 has ten digits but is still refused. In the first \bin
    // case, four of the five braces are binary data and the fifth closes the \pict group.
    const Case cases[] = {
        {"groups at the depth limit", nested(kMaxGroupDepth), true},
        {"one group deeper", nested(kMaxGroupDepth + 1), false},
        {"ten-digit parameter", "{\\rtf1 \\fs1000000000 x}", true},
        {"eleven digits", "{\\rtf1 \\fs10000000000 x}", false},
        {"beyond 32 bits", "{\\rtf1 \\u4294967296 x}", false},
        {"below 32 bits", "{\\rtf1 \\u-2147483649 x}", false},
        {"32-bit minimum", "{\\rtf1 \\li-2147483648 x}", true},
        {"a minus without digits", "{\\rtf1 \\li- x}", false},
        {"overlong control word", "{\\rtf1 \\" + std::string(kMaxControlWordLetters + 1, 'a') + " x}", false},
        {"\\bin inside the text", "{\\rtf1 {\\pict\\bin4 }}}}}x}", true},
        {"\\bin longer than what remains", "{\\rtf1 {\\pict\\bin400 ab}}", false},
        {"\\bin negative", "{\\rtf1 {\\pict\\bin-4 ab}}", false},
        {"cut inside \\'", "{\\rtf1 \\'4", false},
        {"not hex after \\'", "{\\rtf1 \\'zz}", false},
        {"no opening brace", "\\rtf1 x}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only acceptance is compared here; what an accepted text contains is checked below for
        // \bin and the huge size.
        EXPECT_EQ(ReadRtf(Bytes(c.bytes)).has_value(), c.read);
    }
    // What \bin covered is skipped, braces included: the text after it is the document's.
    const auto skipped = ReadRtf(Bytes("{\\rtf1 {\\pict\\bin4 }}}}}x}"));
    ASSERT_TRUE(skipped && skipped->blocks.size() == 1);
    EXPECT_EQ(Paragraph(*skipped, 0).PlainText(), "x");
    const auto huge = ReadRtf(Bytes("{\\rtf1 \\fs1000000000 x}"));
    // 1000000000 half points come down to 2000, which is 1000 points.
    EXPECT_EQ(Paragraph(*huge, 0).runs.at(0).format.halfPoints, 2000);  // clamped, still shown
}

class RtfView : public ::testing::Test {
protected:
    // The file's name has no .rtf ending and differs from the title, so loading depends on the
    // content and the window shows the title passed in. A failed load is recorded, but the dialog
    // is still returned and the test goes on.
    std::unique_ptr<CRtfPreviewerDlg> Open(const std::string& rtf, const std::string& title) {
        auto dialog = std::make_unique<CRtfPreviewerDlg>();
        EXPECT_TRUE(dialog->Load(dir_.Write("copy.tmp", rtf).string(), title));
        return dialog;
    }
    // After a find the cursor stands at the end of the match, and charFormat() describes the
    // character before it, so this is the format of the word's last letter. The search takes the
    // first match and ignores case, so a word used here must first occur where it has the
    // formatting in question.
    QTextCharFormat FormatOf(QTextDocument* doc, const QString& word) {
        const QTextCursor found = doc->find(word, 0, QTextDocument::FindWholeWords);
        EXPECT_FALSE(found.isNull()) << word.toStdString();
        return found.charFormat();
    }
    qvtest::TempDir dir_{"rtfview"};
};

// Several expectations are tied to this text: \fs40 is 20 points, \cf1 is the colour 200, 0, 0,
// and the table has three rows of two cells with its headings in row 0. Change the letter and the
// tests below together.
const std::string kLetter =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
    "\\fs32\\b Recovered letter\\b0\\fs24\\par "
    "Dear Ana\\'efs, this is {\\b bold}, {\\i italic}, {\\ul underlined}, {\\cf1 red} and {\\fs40 large}; "
    "the price is 12 \\u8364? net.\\par "
    "\\trowd\\cellx2000\\cellx4000\\intbl\\b File\\b0\\cell\\b Size\\b0\\cell\\row "
    "\\trowd\\cellx2000\\cellx4000\\intbl holiday.jpg\\cell 2.1 MB\\cell\\row "
    "\\trowd\\cellx2000\\cellx4000\\intbl notes.txt\\cell 4 KB\\cell\\row "
    "\\pard Kind regards\\par}";

TEST_F(RtfView, TheViewShowsTheFormattingAndTheTable) {
    auto dialog = Open(kLetter, "letter.rtf");
    EXPECT_EQ(dialog->windowTitle(), "letter.rtf");
    QTextDocument* doc = dialog->View().document();
    EXPECT_EQ(FormatOf(doc, "bold").fontWeight(), QFont::Bold);
    // Normal weight here shows that the bold of the group just before did not leak past its
    // closing brace.
    EXPECT_EQ(FormatOf(doc, "italic").fontWeight(), QFont::Normal);
    EXPECT_TRUE(FormatOf(doc, "italic").fontItalic());
    EXPECT_TRUE(FormatOf(doc, "underlined").fontUnderline());
    EXPECT_EQ(FormatOf(doc, "red").foreground().color(), QColor(200, 0, 0));
    EXPECT_DOUBLE_EQ(FormatOf(doc, "large").fontPointSize(), 20.0);
    EXPECT_FALSE(doc->find(QString::fromUtf8("Ana\xC3\xAFs")).isNull());
    EXPECT_FALSE(doc->find(QString::fromUtf8("12 \xE2\x82\xAC net")).isNull());
    // currentTable() is null when the match lies outside a table, so it is checked before use.
    QTextTable* table = doc->find("holiday.jpg").currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    // Rows and columns count from zero, so (1, 1) is the second cell of the holiday.jpg row.
    QTextCursor sizeCell = table->cellAt(1, 1).firstCursorPosition();
    // Keeping the anchor at the start of the cell selects up to the end of its only paragraph,
    // which is the cell's whole text.
    sizeCell.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    EXPECT_EQ(sizeCell.selectedText(), "2.1 MB");
}

TEST_F(RtfView, NothingCanBeSelectedOrCopied) {
    auto dialog = Open(kLetter, "letter.rtf");
    dialog->show();
    CCopyLimitedRichEditCtrl& view = dialog->View();
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_EQ(view.contextMenuPolicy(), Qt::NoContextMenu);
    // Tries each usual way to select: select all, extending by keyboard, a double click, and a
    // drag. The press, move and release must stay in this order to count as one drag.
    QTest::keyClick(view.viewport(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view.viewport(), Qt::Key_End, Qt::ShiftModifier);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(view.viewport(), QPoint(300, 80));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(300, 80));
    EXPECT_FALSE(view.textCursor().hasSelection());
    // Even a selection made by the program never leaves as data.
    QTextCursor all(view.document());
    all.select(QTextCursor::Document);
    // Sets the selection directly, past the keyboard and mouse handling tried above, so the check
    // on the exported data does not pass merely because nothing was selected.
    view.setTextCursor(all);
    view.copy();
    // createMimeDataFromSelection is protected, so it can be named only from a derived class. The
    // member pointer taken through Peek has the type of the class that declares the function,
    // which lets it be called on a view that is not a Peek. The caller owns the returned data,
    // hence the unique_ptr.
    struct Peek : CCopyLimitedRichEditCtrl {
        static QString Mime(const CCopyLimitedRichEditCtrl& v) {
            std::unique_ptr<QMimeData> data((v.*(&Peek::createMimeDataFromSelection))());
            return data->text();
        }
    };
    EXPECT_TRUE(Peek::Mime(view).isEmpty());
}

TEST_F(RtfView, TheDispatchShowsRichTextAndPassesOnEverythingElse) {
    std::vector<QString> shown;
    // The runner is static and outlives this test, and it holds a reference to the local vector.
    // It records the title of each dialog handed to it.
    CRtfPreviewerDlg::SetRunner([&](CRtfPreviewerDlg& d) { shown.push_back(d.windowTitle()); });
    struct Case {
        const char* what;
        std::string bytes;
        bool shown;
    };
    // The last case has a proper start and closing brace, but \bin claims 999 bytes that are not
    // there, so the reader refuses it. PreviewRtf must then return false without a dialog, just as
    // for plain words.
    const Case cases[] = {
        {"rich text", kLetter, true},
        {"not rich text", "plain words", false},
        {"looks like rich text, refused by the reader", "{\\rtf1 {\\pict\\bin999 x}}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        // The title ends in .rtf in every case, so the plain words are turned down for their
        // content, not their name.
        EXPECT_EQ(PreviewRtf(dir_.Write("c.tmp", c.bytes).string(), "Letter.rtf"), c.shown);
        EXPECT_EQ(shown, c.shown ? std::vector<QString>{"Letter.rtf"} : std::vector<QString>{});
    }
    // Clears the runner before the vector it refers to goes out of scope; a later dialog would
    // otherwise write to a dead object.
    CRtfPreviewerDlg::SetRunner({});
}

// Run by tools/screenshot with the other screenshots.
TEST_F(RtfView, Screenshot) {
    if (!qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) GTEST_SKIP() << "set QV_SCREENSHOT_DIR (tools/screenshot)";
    // Saving an image does not create folders, so the target folder is made first.
    QDir().mkpath(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
    auto dialog = Open(kLetter, "Recovered letter.rtf");
    dialog->show();
    // Lets pending show and layout events run before the window is grabbed.
    QCoreApplication::processEvents();
    const QImage shot = dialog->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath("preview-rtf.png")));
}

}  // namespace
