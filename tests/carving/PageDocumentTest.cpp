#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "carving/analysers/document/FileEPSAnalyser.h"
#include "carving/analysers/document/FileHTMAnalyser.h"
#include "carving/analysers/document/FilePDFAnalyser.h"
#include "carving/analysers/document/FileRTFAnalyser.h"
#include "carving/analysers/document/FileUnicodeHTMAnalyser.h"
#include "carving/analysers/document/FileWPDAnalyser.h"
#include "engine/ScanSettings.h"
#include "engine/search/CRawFileInfo.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/CarvedFileLimit.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

using qvtest::CarveOptions;
using qvtest::CarveSample;
using qvtest::SetCarvedFileLimit;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Text lines of about 60 characters up to `length` bytes (no zero byte).
std::string Filler(std::size_t length) {
    std::string text;
    for (int line = 0; text.size() < length; ++line) text += "q " + std::to_string(line) + " 0 0 1 0 0 cm BT /F1 12 Tf (filler text) Tj ET\r\n";
    text.resize(length);
    return text;
}

CarveOptions ZerosAfter(std::uint32_t sectorSize = 512) {
    CarveOptions options;
    options.sectorSize = sectorSize;
    options.after.assign(16 * 4096, 0);
    return options;
}


}  // namespace

TEST(PdfCarving, EndsAtTheLineEndOfTheLastEndMarkerInASectorThatEndsInZeros) {
    const std::string head = "%PDF-1.4\n";
    const std::string ai = "%PDF-1.5\n%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(R) 15.0\n";
    struct Case {
        std::string name;
        std::string text;
        std::uint32_t sectorSize;
        std::int64_t size;  // -1: the text's length
        int type;
    } cases[] = {
        {"plain", head + Filler(1400) + "%%EOF\r\n", 512, -1, 50},
        {"plain, 4096-byte sectors", head + Filler(1400) + "%%EOF\r\n", 4096, -1, 50},
        {"longer, 4096-byte sectors", head + Filler(4096 + 3000) + "%%EOF\r\n", 4096, -1, 50},
        // An earlier save's marker inside a sector full of text is passed over.
        {"incremental", head + Filler(1100) + "%%EOF\r\n" + Filler(2000) + "%%EOF\r\n", 512, -1, 50},
        // The file ends with its marker's line end, whatever its form, and
        // never takes the byte after it.
        {"CR only", head + Filler(1400) + "%%EOF\r", 512, -1, 50},
        {"LF only", head + Filler(1400) + "%%EOF\n", 512, -1, 50},
        {"LF, then a zero byte", head + Filler(1400) + "%%EOF\n" + std::string(1, '\0'), 512, 1400 + 9 + 6, 50},
        {"no line end", head + Filler(1400) + "%%EOF", 512, -1, 50},
        // Two saves in the last sector: the later marker ends the file.
        {"incremental, one sector", head + Filler(1100) + "%%EOF\n" + Filler(100) + "%%EOF\n", 512, -1, 50},
        // The marker across a sector edge; the sector after it ends in zeros.
        {"split", head + Filler(2048 - 9 - 3) + "%%EOF\r\n", 512, -1, 50},
        {"split, LF only", head + Filler(2048 - 9 - 3) + "%%EOF\n", 512, -1, 50},
        // An illustration file: typed by its PostScript header, it ends at
        // its marker as any other, however early that comes.
        {"illustration", ai + Filler(2500) + "%%EOF\r\n", 512, -1, 5},
        {"illustration, marker before 2048", ai + Filler(1500) + "%%EOF\r\n", 512, -1, 5},
        {"illustration, 4096-byte sectors", ai + Filler(1500) + "%%EOF\r\n", 4096, -1, 5},
        // The first sector ends in zeros without a marker: no bytes stand
        // before it to hold a marker across its edge, and the search goes on.
        {"first sector ends in zeros, 4096-byte sectors",
         head + Filler(4096 - 9 - 4) + std::string(4, '\0') + Filler(4096) + "%%EOF\r\n", 4096, -1, 50},
    };
    for (const Case& c : cases) {
        FilePDFAnalyser analyser;
        const auto result = CarveSample(analyser, Bytes(c.text), ZerosAfter(c.sectorSize));
        ASSERT_TRUE(result.matched) << c.name;
        EXPECT_EQ(result.typeId, c.type) << c.name;
        EXPECT_EQ(result.size, c.size < 0 ? static_cast<std::int64_t>(c.text.size()) : c.size) << c.name;
    }
}

TEST(PdfCarving, EndsAtAMarkerLineThatFillsItsSectorToWithinFourBytes) {
    const std::string head = "%PDF-1.4\n";
    // `tail` closes the file so that it ends `slack` bytes before a sector's
    // end (and the line end may run into the next sector).
    const auto pdf = [&](const std::string& tail, std::size_t endInSector) {
        return head + Filler(3 * 512 + endInSector - head.size() - tail.size()) + tail;
    };
    // Behind the file: a sector of other data without an end marker (the
    // next file), a sector of zeros, then another document. A walk that
    // passes the marker runs on to that document.
    std::string behind = Filler(512);
    behind += std::string(512, '\0');
    behind += head + Filler(1000) + "%%EOF\n";
    struct Case {
        std::string name;
        std::string text;
    } cases[] = {
        {"three zero bytes after the line", pdf("%%EOF\n", 509)},
        {"two zero bytes after the line", pdf("%%EOF\r\n", 510)},
        {"one zero byte after the line", pdf("%%EOF\n", 511)},
        {"the line fills the sector", pdf("%%EOF\r\n", 512)},
        {"the marker fills the sector, no line end", pdf("%%EOF", 512)},
        // The line end continues in the next sector.
        {"LF in the next sector", pdf("%%EOF", 512) + "\n"},
        {"CR LF in the next sector", pdf("%%EOF", 512) + "\r\n"},
        {"LF after a CR in the next sector", pdf("%%EOF\r", 512) + "\n"},
        // An earlier save's marker in a full sector, the last one near the end.
        {"incremental", pdf("%%EOF\r\n" + Filler(300) + "%%EOF\r\n", 510)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file, the rest of its last sector as it was (zeros), then what
        // lies behind it.
        std::vector<std::uint8_t> sample = Bytes(c.text);
        sample.resize((sample.size() + 511) / 512 * 512, 0);
        sample.insert(sample.end(), behind.begin(), behind.end());
        FilePDFAnalyser analyser;
        const auto result = CarveSample(analyser, sample, ZerosAfter());
        ASSERT_TRUE(result.matched);
        EXPECT_EQ(result.size, static_cast<std::int64_t>(c.text.size()));
    }
}

TEST(PdfCarving, WithoutAMarkerTheFileRunsToTheLimitOrIsKeptToItsLastTextWhenTheDeviceEndsFirst) {
    const auto text = Bytes("%PDF-1.4\n" + Filler(3000));
    FilePDFAnalyser analyser;
    // The device ends first: kept to the end of its last sector that is not
    // all zeros (the zeros behind it are no text of its), not known whole.
    const auto atTheEnd = CarveSample(analyser, text, ZerosAfter());
    EXPECT_EQ(atTheEnd.size, 3072);
    EXPECT_TRUE(atTheEnd.cut);
    // Text up to the device's last byte: kept whole to it.
    CarveOptions endsWithIt;
    endsWithIt.endAfterSample = true;
    const auto cutByTheEnd = CarveSample(analyser, Bytes("%PDF-1.4\n" + Filler(3072 - 9)), endsWithIt);
    EXPECT_EQ(cutByTheEnd.size, 3072);
    EXPECT_TRUE(cutByTheEnd.cut);
    SetCarvedFileLimit(analyser, 20000);
    EXPECT_EQ(CarveSample(analyser, text, ZerosAfter()).size, 20000);
    EXPECT_FALSE(CarveSample(analyser, Bytes("%PDF+1.4\n%%EOF\r\n")).matched);
}

TEST(PdfCarving, RealFilesEndAtTheirLastEndMarker) {
    std::vector<std::vector<std::uint8_t>> samples;
    if (const auto fixture = qvtest::FixtureBytes(qvtest::SharedFixtures() / "exiftool-samples" / "PDF.pdf"))
        samples.push_back(*fixture);
    if (qvtest::MissingTools({"ps2pdf"}).empty()) {
        qvtest::TempDir dir("qvpdf");
        const auto ps = dir.Write("page.ps", "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                                             "72 700 moveto (Recovered page) show\nshowpage\n");
        const auto run = qvtest::RunTool({"ps2pdf", ps.string(), (dir / "page.pdf").string()});
        ASSERT_TRUE(run.Ok()) << run.Describe();
        samples.push_back(qvtest::ReadFileBytes(dir / "page.pdf"));
    }
    if (samples.empty()) GTEST_SKIP() << "neither the shared fixtures nor ps2pdf are available";
    for (const auto& sample : samples) {
        const std::string text(sample.begin(), sample.end());
        const auto last = text.rfind("%%EOF");
        ASSERT_NE(last, std::string::npos);
        // The marker's line end, as the file has it.
        std::size_t end = last + 5;
        if (end < text.size() && text[end] == '\r') ++end;
        if (end < text.size() && text[end] == '\n') ++end;
        FilePDFAnalyser analyser;
        const auto result = CarveSample(analyser, sample);
        EXPECT_EQ(result.typeId, 50);
        EXPECT_EQ(result.size, static_cast<std::int64_t>(end));
    }
}

TEST(RtfCarving, EndsWhereTheOuterGroupCloses) {
    struct Case {
        std::string text;
        std::int64_t size;
    } cases[] = {
        {"{\\rtf1 {a}{b}}", 14},
        {"{\\rtf1 {a}{b}}trailing text", 14},
        {std::string("{\\rtf1 {a", 9) + std::string(1, '\0') + "}}", 9},  // a zero byte before the braces balance
    };
    for (const Case& c : cases) {
        FileRTFAnalyser analyser;
        const auto result = CarveSample(analyser, Bytes(c.text));
        EXPECT_EQ(result.typeId, 60) << c.text;
        EXPECT_EQ(result.size, c.size) << c.text;
    }
    FileRTFAnalyser analyser;
    EXPECT_FALSE(CarveSample(analyser, Bytes("{\\rtx1 }")).matched);

    const auto fixture = qvtest::FixtureBytes(qvtest::SharedFixtures() / "exiftool-samples" / "RTF.rtf");
    if (!fixture) GTEST_SKIP() << "shared fixtures not available";
    const std::string text(fixture->begin(), fixture->end());
    EXPECT_EQ(CarveSample(analyser, *fixture).size, static_cast<std::int64_t>(text.rfind('}') + 1));
}

TEST(WordPerfectCarving, ProductAndVersionBytesGiveTheType) {
    struct Case {
        std::vector<std::uint8_t> at8, at14;
        int type;  // -1: no match
    } cases[] = {
        {{0x01, 0x0A, 0x02, 0x01}, {0x00, 0x02, 0x05, 0x00}, 68},
        {{0x01, 0x16, 0x02, 0x00}, {0x00, 0x00, 0x03, 0x00}, 69},
        {{0x0F, 0x0F, 0x01, 0x00}, {0x00, 0x00, 0x03, 0x00}, 61},
        {{0x01, 0x0A, 0x02, 0x01}, {0x00, 0x02, 0x05, 0x01}, -1},
        {{0x01, 0x16, 0x01, 0x00}, {0x00, 0x00, 0x03, 0x00}, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> header(512, 0);
        const std::uint8_t magic[] = {0xFF, 'W', 'P', 'C'};
        std::memcpy(header.data(), magic, 4);
        std::copy(c.at8.begin(), c.at8.end(), header.begin() + 8);
        std::copy(c.at14.begin(), c.at14.end(), header.begin() + 14);
        const std::uint32_t length = 70000;
        std::memcpy(&header[20], &length, 4);
        FileWPDAnalyser analyser;
        const auto result = CarveSample(analyser, header);
        EXPECT_EQ(result.matched, c.type >= 0) << c.type;
        if (c.type >= 0) {
            EXPECT_EQ(result.typeId, c.type);
            EXPECT_EQ(result.size, 70000);
            EXPECT_FALSE(result.analysed);
        }
    }
}

TEST(HtmlCarving, StartTagsAnyCaseAndTheEndTagRoundedToSectors) {
    struct Case {
        std::string text;
        std::uint32_t sectorSize;
        std::int64_t size;  // 0: no match
    } cases[] = {
        {"<html><body>" + Filler(600) + "</body></html>\n", 512, 1024},
        {"<HTML><BODY>" + Filler(600) + "</BODY></HTML>\n", 512, 1024},
        {"<!doctype html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html>" + Filler(100) + "</html>", 512, 512},
        {"<html>" + Filler(600) + "</html>", 4096, 4096},
        {"<?xml version=\"1.0\"?>\n<html></html>", 512, 0},
        {"<htm>" + Filler(100) + "</html>", 512, 0},
    };
    for (const Case& c : cases) {
        FileHTMAnalyser analyser;
        const auto result = CarveSample(analyser, Bytes(c.text), ZerosAfter(c.sectorSize));
        EXPECT_EQ(result.matched, c.size != 0) << c.text.substr(0, 20);
        EXPECT_EQ(result.size, c.size) << c.text.substr(0, 20);
        if (c.size) {
            EXPECT_EQ(result.typeId, 33);
        }
    }
}

namespace {

std::vector<std::uint8_t> Utf16(const std::string& ascii, bool byteOrderMark = true) {
    std::vector<std::uint8_t> bytes;
    if (byteOrderMark) bytes = {0xFF, 0xFE};
    for (char c : ascii) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

}  // namespace

TEST(HtmlCarving, Utf16PagesEndAtTheirEndTagOrAnEndCharacter) {
    const std::string body = "<head><title>t</title></head><body>" + Filler(900) + "</body>";
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::int64_t size;  // 0: dropped
    } cases[] = {
        {"lower-case end tag", Utf16("<html>" + body + "</html>"), 2 + 2 * static_cast<std::int64_t>(6 + body.size()) + 16},
        {"upper-case end tag", Utf16("<HTML>" + body + "</HTML>"), 2 + 2 * static_cast<std::int64_t>(6 + body.size()) + 16},
        {"doctype first", Utf16("<!DOCTYPE html>\r\n<html>" + body + "</html>"),
         2 + 2 * static_cast<std::int64_t>(23 + body.size()) + 16},
        {"no end tag", Utf16("<html>" + body), 2 + 2 * static_cast<std::int64_t>(6 + body.size())},
        {"no start tag", Utf16("<head>" + body + "</html>"), 0},
    };
    for (const Case& c : cases) {
        FileUnicodeHTMAnalyser analyser;
        const auto result = CarveSample(analyser, c.bytes, ZerosAfter());
        ASSERT_TRUE(result.matched) << c.name;
        EXPECT_EQ(result.size, c.size) << c.name;
    }
}

TEST(EpsCarving, BinaryHeadersAreSizedFromTheirSections) {
    struct Case {
        std::uint8_t kind[4];
        std::int64_t size;  // 0: no match
    } cases[] = {
        {{0xFF, 0xFF, 'I', 'I'}, 30 + 1000},
        {{0xFF, 0xFF, 'i', 'i'}, 30 + 1000},
        {{0xFF, 0xFF, '%', '!'}, 2000 + 300 + 4000 + 500},
        {{0xFF, 0xFF, 0, 0}, 2000 + 300 + 4000 + 500},
        {{0xFF, 0xFF, 'M', 'M'}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> header(512, 0);
        const std::uint32_t fields[] = {0xC6D3D0C5, 30, 1000, 2000, 300, 4000, 500};
        std::memcpy(header.data(), fields, sizeof fields);
        std::memcpy(&header[28], c.kind, 4);
        FileEPSAnalyser analyser;
        const auto result = CarveSample(analyser, header);
        EXPECT_EQ(result.matched, c.size != 0) << c.size;
        EXPECT_EQ(result.size, c.size);
    }
}

TEST(EpsCarving, TextFormEndsAfterTheIllustrationMarkerOrRunsOn) {
    const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
    const std::string marked = head + Filler(3000) + "%AI9_PrivateDataEnd\r\n";
    FileEPSAnalyser analyser;
    auto result = CarveSample(analyser, Bytes(marked), ZerosAfter());
    EXPECT_EQ(result.typeId, 27);
    EXPECT_EQ(result.size, static_cast<std::int64_t>(marked.size()));
    // The marker across a sector edge.
    const std::string split = head + Filler(2048 - head.size() - 7) + "%AI9_PrivateDataEnd\r\n";
    EXPECT_EQ(CarveSample(analyser, Bytes(split), ZerosAfter()).size, static_cast<std::int64_t>(split.size()));
    // Without the marker: to the device's end, or to a quarter of the limit.
    const std::string plain = head + Filler(1500);
    EXPECT_EQ(CarveSample(analyser, Bytes(plain), ZerosAfter()).size, 1536 + 16 * 4096);
    SetCarvedFileLimit(analyser, 4 * 8000);
    EXPECT_EQ(CarveSample(analyser, Bytes(plain), ZerosAfter()).size, 8192);
}
