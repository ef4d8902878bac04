// The words of documents whose bytes are not text, for the preview dialog's
// text tab: PDF content streams (deflated or not, made byte by byte and by
// Ghostscript), Office Open XML parts read out of a ZIP archive (whole, cut
// before its central directory, written with data descriptors), and the
// limits that hold against hostile files: inflation bombs, records that
// point outside the archive, strings in a font's own codes. The dialog shows
// a document's words, or says that none could be read, never its bytes.
#include <gtest/gtest.h>

#include <zlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "browser/preview/BoundedInflate.h"
#include "browser/preview/CFilePreViewDlg.h"
#include "browser/preview/DocumentText.h"
#include "browser/preview/PdfText.h"
#include "browser/preview/ZipMembers.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

using namespace FileSelCtrl;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes Deflate(std::string_view data, bool raw) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, raw ? -MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void Append(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
void Append(Bytes& b, const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); }

// A ZIP archive of the parts, each deflated or stored, with its central
// directory and end record; `descriptors` writes the sizes after the data
// (zero in the local headers) as streaming writers do.
struct ZipPart {
    std::string name;
    std::string data;
    bool deflated = true;
};
Bytes MakeZip(const std::vector<ZipPart>& parts, bool descriptors = false, std::size_t* directoryAt = nullptr) {
    Bytes zip, directory;
    for (const ZipPart& part : parts) {
        const Bytes stored = part.deflated ? Deflate(part.data, true) : ToBytes(part.data);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(part.data.data()), static_cast<uInt>(part.data.size())));
        const auto offset = static_cast<std::uint32_t>(zip.size());
        const unsigned method = part.deflated ? 8 : 0;
        Put32(zip, 0x04034B50);
        Put16(zip, 20);
        Put16(zip, descriptors ? 8 : 0);
        Put16(zip, method);
        Put32(zip, 0);
        Put32(zip, descriptors ? 0 : crc);
        Put32(zip, descriptors ? 0 : static_cast<std::uint32_t>(stored.size()));
        Put32(zip, descriptors ? 0 : static_cast<std::uint32_t>(part.data.size()));
        Put16(zip, static_cast<unsigned>(part.name.size()));
        Put16(zip, 0);
        Append(zip, part.name);
        Append(zip, stored);
        if (descriptors) {
            Put32(zip, 0x08074B50);
            Put32(zip, crc);
            Put32(zip, static_cast<std::uint32_t>(stored.size()));
            Put32(zip, static_cast<std::uint32_t>(part.data.size()));
        }
        Put32(directory, 0x02014B50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, descriptors ? 8 : 0);
        Put16(directory, method);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, static_cast<std::uint32_t>(stored.size()));
        Put32(directory, static_cast<std::uint32_t>(part.data.size()));
        Put16(directory, static_cast<unsigned>(part.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        Append(directory, part.name);
    }
    if (directoryAt != nullptr) *directoryAt = zip.size();
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    Append(zip, directory);
    Put32(zip, 0x06054B50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<unsigned>(parts.size()));
    Put16(zip, static_cast<unsigned>(parts.size()));
    Put32(zip, static_cast<std::uint32_t>(directory.size()));
    Put32(zip, directoryOffset);
    Put16(zip, 0);
    return zip;
}

// A PDF of the given streams (dictionary entries and data), objects and all.
Bytes MakePdf(const std::vector<std::pair<std::string, Bytes>>& streams) {
    Bytes pdf = ToBytes("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n");
    int number = 3;
    for (const auto& [dictionary, data] : streams) {
        Append(pdf, std::to_string(number++) + " 0 obj\n<<" + dictionary + "/Length " + std::to_string(data.size()) +
                        ">>\nstream\n");
        Append(pdf, data);
        Append(pdf, "\nendstream\nendobj\n");
    }
    Append(pdf, "trailer\n<</Root 1 0 R>>\n%%EOF\n");
    return pdf;
}

const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"x\"><w:body>"
    "<w:p><w:r><w:t>Dear &amp; valued reader,</w:t></w:r></w:p>"
    "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
    "<w:r><w:t xml:space=\"preserve\">the invoice </w:t></w:r><w:r><w:tbl/><w:t>is caf&#xE9; &#8364;12&lt;3</w:t></w:r>"
    "<w:r><w:br/><w:t>next line</w:t></w:r></w:p>"
    "</w:body></w:document>";
const std::string kDocumentWords = "Dear & valued reader,\nthe invoice is café €12<3\nnext line\n";

}  // namespace

TEST(DocumentWords, PdfTextOperatorsOfDeflatedAndPlainStreams) {
    const std::string page =
        "BT /F1 12 Tf 72 700 Td (Hello \\(world\\)) Tj 0 -14 Td [(Kern)-300(ed words)] TJ\n"
        "T* <48657820737472696e67> Tj (quoted)' ET\n"
        "BT (\\101\\102C caf\\351) Tj <00410042> Tj ET";
    const std::string plain = "BT 1 0 0 1 72 600 Tm (An uncompressed page)Tj ET";
    // Text-like bytes in a picture and a font program are not the page's words.
    const std::string decoy = "BT (not a word) Tj ET";
    const Bytes pdf = MakePdf({{"/Filter/FlateDecode", Deflate(page, false)},
                               {"", ToBytes(plain)},
                               {"/Subtype/Image/Filter/FlateDecode", Deflate(decoy, false)},
                               {"/Length1 20/Filter/FlateDecode", Deflate(decoy, false)},
                               {"/Filter/DCTDecode", ToBytes(decoy)}});
    EXPECT_EQ(ExtractPdfText(pdf),
              "Hello (world)\nKern ed words\nHex string\nquoted\nABC caf\xC3\xA9\nAn uncompressed page\n");
}

TEST(DocumentWords, GhostscriptPdfGivesItsLines) {
    QV_SKIP_WITHOUT_TOOLS("gs");
    qvtest::TempDir dir{"qvpdfwords"};
    const fs::path ps = dir.path() / "page.ps", pdf = dir.path() / "page.pdf";
    const std::string program =
        "%!PS\n/Helvetica findfont 14 scalefont setfont\n"
        "72 700 moveto (Quarterly report: sales rose by 12%) show\n"
        "72 680 moveto (Second line of words) show\nshowpage\n";
    ASSERT_TRUE(qvtest::WriteFileBytes(ps, ToBytes(program)));
    const qvtest::ToolRun run = qvtest::RunTool(
        {"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf.string(), ps.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    const std::optional<std::string> words = DocumentWords(pdf.string());
    ASSERT_TRUE(words.has_value());
    EXPECT_NE(words->find("Quarterly report: sales rose by 12%\nSecond line of words"), std::string::npos) << *words;
}

TEST(DocumentWords, OfficePartsOutOfWholeCutAndStreamedArchives) {
    const std::vector<ZipPart> docx = {{"[Content_Types].xml", "<Types/>", false},
                                       {"word/document.xml", kDocument, true}};
    std::size_t directoryAt = 0;
    const Bytes whole = MakeZip(docx, false, &directoryAt);
    const Bytes streamed = MakeZip(docx, true);
    // Found on a disk without its end: the local headers still lead to the parts.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(directoryAt));
    const std::vector<ZipPart> pptx = {
        {"ppt/slides/slide10.xml", "<p:sld><a:p><a:r><a:t>Tenth</a:t></a:r></a:p></p:sld>"},
        {"ppt/slides/slide2.xml", "<p:sld><a:p><a:r><a:t>Second</a:t></a:r></a:p></p:sld>"},
        {"ppt/slides/_rels/slide2.xml.rels", "<Relationships><a:t>no</a:t></Relationships>"}};
    const std::vector<ZipPart> xlsx = {
        {"xl/sharedStrings.xml", "<sst><si><t>Net sales</t></si><si><r><t>Cost</t></r><r><t xml:space=\"preserve\"> of goods</t></r></si></sst>"}};
    struct Case {
        const char* what;
        Bytes zip;
        std::string words;
    } cases[] = {
        {"docx", whole, kDocumentWords},
        {"docx written with data descriptors", streamed, kDocumentWords},
        {"docx cut before its central directory", cut, kDocumentWords},
        {"pptx slides in their order", MakeZip(pptx), "Second\nTenth\n"},
        {"xlsx shared strings", MakeZip(xlsx), "Net sales\nCost of goods\n"},
    };
    qvtest::TempDir dir{"qvofficewords"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir.path() / "document";
        ASSERT_TRUE(qvtest::WriteFileBytes(path, c.zip));
        const std::optional<std::string> words = DocumentWords(path.string());
        ASSERT_TRUE(words.has_value());
        EXPECT_EQ(*words, c.words);
    }
    // A ZIP archive without Office parts, and a text that names a PDF header
    // after its start, are no such documents: shown as they are.
    for (const Bytes& other : {MakeZip({{"notes.txt", "plain words"}}), ToBytes("see %PDF-1.4 below\n")}) {
        const fs::path path = dir.path() / "other";
        ASSERT_TRUE(qvtest::WriteFileBytes(path, other));
        EXPECT_FALSE(DocumentWords(path.string()).has_value());
    }
}

TEST(DocumentWords, HostileInputStaysInsideItsBounds) {
    // An inflation bomb: 64 MiB of zeros stop at the limit.
    const std::string zeros(64u << 20, '\0');
    const Bytes bomb = Deflate(zeros, true);
    EXPECT_EQ(InflateBounded(bomb, DeflateWrapping::kRaw, 4096).size(), 4096u);
    EXPECT_EQ(InflateBounded(Deflate(zeros, false), DeflateWrapping::kZlib, 1000).size(), 1000u);
    // Bad data inflates to nothing; a stream that breaks off keeps its start.
    EXPECT_TRUE(InflateBounded(ToBytes("not deflate at all"), DeflateWrapping::kZlib, 1000).empty());
    const Bytes text = Deflate(std::string(100000, 'a'), false);
    const Bytes half(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.size() / 2));
    const std::string start = InflateBounded(half, DeflateWrapping::kZlib, 1u << 20);
    EXPECT_GT(start.size(), 0u);
    EXPECT_LT(start.size(), 100000u);

    // Central records whose offsets, sizes and counts point past the archive.
    Bytes zip = MakeZip({{"word/document.xml", kDocument}});
    const std::size_t end = zip.size() - 22;
    zip[end + 10] = 0xFF;  // entries
    zip[end + 11] = 0xFF;
    const std::vector<ZipMember> members = ListZipMembers(zip, 100);
    ASSERT_EQ(members.size(), 1u);
    ZipMember outside = members[0];
    outside.localOffset = zip.size() + 10;
    EXPECT_FALSE(ReadZipMember(zip, outside, 1000).has_value());
    ZipMember tooLong = members[0];
    tooLong.compressedSize = 0xFFFFFFFF;
    ASSERT_TRUE(ReadZipMember(zip, tooLong, 1u << 20).has_value());
    Bytes pointsAway = zip;
    pointsAway[end + 16] = 0xF0;  // the directory's offset past the end
    pointsAway[end + 19] = 0x7F;
    EXPECT_TRUE(ListZipMembers(pointsAway, 100).size() <= 1u);

    // A bombed part is cut at the part limit, not read whole.
    const Bytes bigDoc = MakeZip({{"word/document.xml", "<w:p><w:t>" + std::string(40u << 20, 'x') + "</w:t></w:p>"}});
    qvtest::TempDir dir{"qvhostilewords"};
    const fs::path path = dir.path() / "big.docx";
    ASSERT_TRUE(qvtest::WriteFileBytes(path, bigDoc));
    const std::optional<std::string> words = DocumentWords(path.string());
    ASSERT_TRUE(words.has_value());
    EXPECT_LE(words->size(), (4u << 20) + 1);

    // All the parts of one document share one inflation budget: slides that
    // inflate to 8 MiB each are read only until 64 MiB are spent.
    std::vector<ZipPart> slides;
    const std::string padding(8u << 20, ' ');
    for (int i = 1; i <= 10; ++i)
        slides.push_back({"ppt/slides/slide" + std::to_string(i) + ".xml",
                          "<a:p><a:t>" + std::string(i == 1 ? "Early" : i == 10 ? "Late" : "") + "</a:t></a:p>" + padding});
    const fs::path deck = dir.path() / "deck.pptx";
    ASSERT_TRUE(qvtest::WriteFileBytes(deck, MakeZip(slides)));
    const std::optional<std::string> deckWords = DocumentWords(deck.string());
    ASSERT_TRUE(deckWords.has_value());
    EXPECT_EQ(*deckWords, "Early\n");

    // Every PDF limit holds: streams looked at, inflated bytes, text.
    std::vector<std::pair<std::string, Bytes>> streams;
    for (int i = 0; i < 5; ++i) streams.push_back({"/Filter/FlateDecode", Deflate("BT (" + std::string(1000, 'w') + ") Tj ET", false)});
    const Bytes pdf = MakePdf(streams);
    EXPECT_EQ(ExtractPdfText(pdf, PdfTextLimits{.streams = 2}).size(), 2u * 1001);
    EXPECT_EQ(ExtractPdfText(pdf, PdfTextLimits{.textBytes = 1500}).size(), 1500u);
    EXPECT_EQ(ExtractPdfText(pdf, PdfTextLimits{.inflatedBytes = 1000}).size(), 0u) << "a cut stream ends no string";
    // Unclosed strings, arrays and hex strings end with the stream.
    EXPECT_EQ(ExtractPdfText(MakePdf({{"", ToBytes("BT [(open) <4142")}})), "");
    EXPECT_EQ(ExtractPdfText(MakePdf({{"", ToBytes("BT (never closed ((( Tj")}})), "");
}

namespace {

struct DialogWords : testing::Test {
    void SetUp() override { ResourceManager::GetInstance()->SetLanguage(0, "English.dat"); }
    std::string ShownText(const Bytes& bytes, const char* name) {
        const fs::path path = dir.path() / name;
        EXPECT_TRUE(qvtest::WriteFileBytes(path, bytes));
        CFilePreViewDlg dialog(nullptr);
        dialog.SetFiles(path.string(), name);
        dialog.SetPreviewKind(CFilePreViewDlg::kOther);
        dialog.Initialise();
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.CurrentView(), CFilePreViewDlg::kTextView);
        shownWords = dialog.ShowsDocumentWords();
        return dialog.TextView().toPlainText().toStdString();
    }
    qvtest::TempDir dir{"qvdialogwords"};
    bool shownWords = false;
};

}  // namespace

// The text tab of a document shows its words; one whose words cannot be read
// says no preview is possible; neither shows the compressed bytes as text.
TEST_F(DialogWords, DocumentsShowTheirWordsOrSayThereIsNoPreview) {
    const Bytes pdf = MakePdf({{"/Filter/FlateDecode", Deflate("BT (Minutes of the meeting) Tj ET", false)}});
    const std::string docx = ShownText(MakeZip({{"word/document.xml", kDocument}}), "letter.docx");
    EXPECT_TRUE(shownWords);
    EXPECT_TRUE(docx.starts_with("Dear & valued reader,")) << docx;
    EXPECT_EQ(docx.find("PK"), std::string::npos) << docx;

    const std::string words = ShownText(pdf, "minutes.pdf");
    EXPECT_TRUE(shownWords);
    EXPECT_TRUE(words.starts_with("Minutes of the meeting")) << words;
    EXPECT_EQ(words.find("%PDF"), std::string::npos) << words;

    // Only a picture: no words to show, and no bytes either.
    const Bytes scan = MakePdf({{"/Subtype/Image/Filter/FlateDecode", Deflate(std::string(5000, '\x7F'), false)}});
    const std::string none = ShownText(scan, "scan.pdf");
    EXPECT_TRUE(shownWords);
    EXPECT_TRUE(none.starts_with(LoadLangString("NoTextPreview"))) << none;
    EXPECT_FALSE(LoadLangString("NoTextPreview").empty());

    // A text file is still shown as it is.
    const std::string plain = ShownText(ToBytes("just a note\n"), "note.txt");
    EXPECT_FALSE(shownWords);
    EXPECT_TRUE(plain.starts_with("just a note")) << plain;
}
