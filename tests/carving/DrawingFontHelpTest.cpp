/*
 * Builds small drawings, help files and font directories byte by byte and checks what the carving
 * analysers make of them: whether the header matches, which type id they give and how many bytes
 * they claim. The helpers write fields at fixed offsets, CarveSample runs the analyser over the
 * bytes, and the tests compare its result. A refused header shows as no match, while a drawing
 * with a good version but unusable sections still matches, with size 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "carving/analysers/document/FileCHMAnalyser.h"
#include "carving/analysers/document/FileDWGAnalyser.h"
#include "carving/analysers/document/FileDXFAnalyser.h"
#include "carving/analysers/document/FileFH11Analyser.h"
#include "carving/analysers/document/FileHLPAnalyser.h"
#include "carving/analysers/document/FileTTFAnalyser.h"
#include "engine/search/CRawFileInfo.h"
#include "tests/carving/CarveSample.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

using qvtest::CarveSample;

namespace {

// Grows the buffer with zeros when the text reaches past its end, so writing at `bytes.size()`
// appends; bytes already there are overwritten in place.
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, const std::string& text) {
    if (bytes.size() < at + text.size()) bytes.resize(at + text.size(), 0);
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Copies the value as it lies in memory, so the field is little-endian only on a little-endian
// host.
void PutLE32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    Put(bytes, at, std::string(reinterpret_cast<const char*>(&value), 4));
}

// `sectors` sectors of non-zero filler behind a header.
std::vector<std::uint8_t> Drawing(const std::string& version, std::size_t sectors) {
    std::vector<std::uint8_t> bytes(sectors * 512);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
    Put(bytes, 0, version + std::string(2, '\0'));
    return bytes;
}

const std::string kAC1018Block("\x68\x40\xF8\xF7\x92\x2A\xB5\xEF\x18\xDD\x0B\xF1\xF1\xBB\xE9\xEB", 16);
const std::string kSentinel("\x1F\x25\x6D\x07\xD4\x36\x28\x28\x9D\x57\xCA\x3F\x9D\x44\x10\x2B", 16);

// Lays out the section table: a count at byte 21, then nine-byte records from byte 25, each a
// number, a position and a length. Record 1, for example, has them at 34, 35 and 39. `count` is
// passed apart from `records` so that the two can disagree, and the value at byte 13 points to
// where the sentinel goes.
std::vector<std::uint8_t> LocatorDrawing(std::uint32_t count, std::vector<std::pair<std::uint32_t, std::uint32_t>> records,
                                         bool sentinel = true) {
    auto bytes = Drawing("AC1015", 4);
    PutLE32(bytes, 13, 1024);
    PutLE32(bytes, 21, count);
    for (std::size_t i = 0; i < records.size(); ++i) {
        bytes[25 + 9 * i] = static_cast<std::uint8_t>(i);
        PutLE32(bytes, 26 + 9 * i, records[i].first);
        PutLE32(bytes, 30 + 9 * i, records[i].second);
    }
    if (sentinel) Put(bytes, 1024, kSentinel);
    return bytes;
}

}  // namespace

// The size is position plus length of the record with the highest position: 5000 + 20 = 5020,
// though the sample holds only 2048 bytes. When two records share that position the first one
// counts, so 5000 + 99 is not used. An unusable table gives size 0 but keeps the match; a version
// that is not taken, or a space at byte 6, loses the match itself.
TEST(DwgCarving, OlderLayoutsAreSizedByTheirFarthestSection) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> three = {{100, 10}, {5000, 20}, {300, 30}};
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::int64_t size;
    } cases[] = {
        {"three records", LocatorDrawing(3, three), 5020},
        {"equal positions: the first", LocatorDrawing(2, {{5000, 20}, {5000, 99}}), 5020},
        {"no record", LocatorDrawing(0, three), 0},
        {"101 records", LocatorDrawing(101, three), 0},
        {"no image sentinel", LocatorDrawing(3, three, false), 0},
        {"zero length", LocatorDrawing(1, {{5000, 0}}), 0},
        {"layout AC1009", Drawing("AC1009", 4), 0},
    };
    for (const Case& c : cases) {
        FileDWGAnalyser analyser;
        const auto result = CarveSample(analyser, c.bytes);
        ASSERT_TRUE(result.matched) << c.name;
        EXPECT_EQ(result.typeId, 24) << c.name;
        EXPECT_EQ(result.size, c.size) << c.name;
    }
    FileDWGAnalyser analyser;
    EXPECT_FALSE(CarveSample(analyser, Drawing("AC1016", 2)).matched);
    auto noZeros = Drawing("AC1015", 2);
    noZeros[6] = ' ';
    EXPECT_FALSE(CarveSample(analyser, noZeros).matched);
}

// The size runs from the copy of the 16 bytes at 128. With the copy at 5 * 512 + 40 = 2600, AC1018
// and AC1024 add 108 and give 2708, while AC1021 adds 1024 and gives 3624, past the 3072 bytes of
// the sample. AC1018 wants one fixed block; the other two accept the file's own bytes.
TEST(DwgCarving, NewerLayoutsEndAfterTheCopyOfTheirBlock) {
    const std::string own("0123456789ABCDEF");
    // Six sectors: the block at 128, filler, and the copy at byte 40 of the
    // last sector, which ends in zeros.
    const auto withCopy = [](const std::string& version, const std::string& block) {
        auto bytes = Drawing(version, 6);
        Put(bytes, 128, block);
        std::fill(bytes.begin() + 5 * 512 + 200, bytes.end(), 0);
        Put(bytes, 5 * 512 + 40, block);
        return bytes;
    };
    auto wrongBlock = withCopy("AC1018", kAC1018Block);
    // Only the block at 128 changes, by one bit. The untouched copy in the last sector is then not
    // enough, and the size is 0.
    wrongBlock[130] ^= 1;
    // AC1021: no copy anywhere; the fifth sector ends in eight zero bytes.
    auto endsAtZeros = Drawing("AC1021", 6);
    Put(endsAtZeros, 128, own);
    // Everything from byte 2348 on is zero. The expected size, 4 * 512 = 2048, is the start of the
    // fifth sector, so its 300 bytes of filler are not counted.
    std::fill(endsAtZeros.begin() + 4 * 512 + 300, endsAtZeros.end(), 0);
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::int64_t size;
    } cases[] = {
        {"AC1018", withCopy("AC1018", kAC1018Block), 5 * 512 + 40 + 108},
        {"AC1018 with another block", wrongBlock, 0},
        // The search of AC1021 covers the second half of each sector (it
        // starts at 256): the copy at 40 is found from the sector before.
        {"AC1021", withCopy("AC1021", own), 5 * 512 + 40 + 1024},
        {"AC1021 without a copy", endsAtZeros, 4 * 512},
        {"AC1024", withCopy("AC1024", own), 5 * 512 + 40 + 108},
    };
    for (const Case& c : cases) {
        FileDWGAnalyser analyser;
        const auto result = CarveSample(analyser, c.bytes);
        ASSERT_TRUE(result.matched) << c.name;
        EXPECT_EQ(result.size, c.size) << c.name;
    }
}

TEST(TextDrawingCarving, DxfAndFh11EndAtTheirEndMarks) {
    std::string dxf = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  0\r\nENDSEC\r\n";
    // Sixty entities bring the text to 1881 bytes, so the end mark lies in the fourth sector and
    // has to be found by reading on from the header.
    for (int i = 0; i < 60; ++i) dxf += "  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n" + std::to_string(i) + ".0\r\n";
    dxf += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    FileDXFAnalyser dxfAnalyser;
    auto result = CarveSample(dxfAnalyser, {dxf.begin(), dxf.end()});
    EXPECT_EQ(result.typeId, 25);
    EXPECT_EQ(result.size, static_cast<std::int64_t>(dxf.size()));
    std::string notDxf = dxf;
    notDxf[7] = 'X';
    EXPECT_FALSE(CarveSample(dxfAnalyser, {notDxf.begin(), notDxf.end()}).matched);

    std::vector<std::uint8_t> fh(1500, 'x');
    Put(fh, 0, std::string("\x1C\x01\x00\x00\x02\x00\x04\x1C\x01\x14\x00\x02\x00\x14\x1C\x01", 16));
    Put(fh, 34, "11");
    const std::string mark("Decode\0\xFF\xFF\xFF\xFF", 11);
    // The 11-byte mark starts at 1500 and nine more bytes follow, so the file ends at 1520; the
    // size has to include those nine.
    Put(fh, fh.size(), mark + "123456789");
    FileFH11Analyser fhAnalyser;
    result = CarveSample(fhAnalyser, fh);
    EXPECT_EQ(result.typeId, 29);
    EXPECT_EQ(result.size, static_cast<std::int64_t>(fh.size()));
    fh[35] = '0';
    EXPECT_FALSE(CarveSample(fhAnalyser, fh).matched);
}

// A header matches when the size at byte 12 is at least 512 and the directory value at byte 4 does
// not exceed it. The cases sit on the edges: 512 with 512 is taken, 511 is refused, and so is 5000
// in a file of 4096.
TEST(HelpFileCarving, HlpHeaderSizeMustHoldItsDirectory) {
    struct Case {
        std::uint32_t directory, size;
        bool match;
    } cases[] = {{100, 4096, true}, {512, 512, true}, {100, 511, false}, {5000, 4096, false}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> header(512, 0);
        Put(header, 0, std::string("\x3F\x5F\x03\x00", 4));
        PutLE32(header, 4, c.directory);
        PutLE32(header, 12, c.size);
        FileHLPAnalyser analyser;
        const auto result = CarveSample(analyser, header);
        EXPECT_EQ(result.matched, c.match) << c.size;
        if (c.match) {
            EXPECT_EQ(result.typeId, 32);
            EXPECT_EQ(result.size, c.size);
        }
    }
}

TEST(HelpFileCarving, ChmIsSizedFromHeaderSectionZero) {
    QV_SKIP_WITHOUT_TOOLS("chmcmd");
    qvtest::TempDir dir("qvchm");
    dir.Write("index.html", "<html><body><h1>Lost help</h1><p>Found again.</p></body></html>\n");
    // Topics are named from the project's folder, the output from the working
    // folder unless it is a full path.
    dir.Write("help.hhp", "[OPTIONS]\nCompiled file=" + (dir / "help.chm").string() +
                              "\nDefault topic=index.html\nTitle=Help\n\n[FILES]\nindex.html\n");
    const auto run = qvtest::RunTool({"chmcmd", (dir / "help.hhp").string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    auto chm = qvtest::ReadFileBytes(dir / "help.chm");
    ASSERT_GT(chm.size(), 512u);
    // This compiler writes the first GUID twice; the platform's help
    // compiler stores the second one, which the header test wants.
    chm[40] = 0x11;
    FileCHMAnalyser analyser;
    auto result = CarveSample(analyser, chm);
    EXPECT_EQ(result.typeId, 14);
    EXPECT_EQ(result.size, static_cast<std::int64_t>(chm.size()));
    EXPECT_FALSE(result.analysed);

    auto wrongLength = chm;
    wrongLength[8] = 97;
    EXPECT_FALSE(CarveSample(analyser, wrongLength).matched);
    auto wrongSection = chm;
    // Section zero lies right behind the 96-byte header; one changed byte, 16 bytes into it, is
    // enough to refuse the file.
    wrongSection[96 + 16] = 1;
    EXPECT_FALSE(CarveSample(analyser, wrongSection).matched);
}

namespace {

// Writes the table count big-endian at byte 4 and 16-byte rows from byte 12. The first `knownTags`
// rows take names from the list, going round again after ten; the rest are `GSUB`, a tag outside
// the list.
std::vector<std::uint8_t> FontDirectory(std::uint16_t tables, int knownTags) {
    std::vector<std::uint8_t> bytes(512, 0);
    Put(bytes, 0, std::string("\x00\x01\x00\x00", 4));
    bytes[4] = static_cast<std::uint8_t>(tables >> 8);
    bytes[5] = static_cast<std::uint8_t>(tables);
    const char* known[] = {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post", "OS/2"};
    // Stops where a row would pass the sector's end: row 30 ends at 508 and row 31 would end at
    // 524, so a count of 32 is written with only 31 rows.
    for (int i = 0; i < tables && 12 + 16 * i + 16 <= 512; ++i) {
        Put(bytes, 12 + 16 * static_cast<std::size_t>(i), i < knownTags ? known[i % 10] : "GSUB");
        bytes[12 + 16 * i + 15] = 10;  // length 10, padded to 12
    }
    return bytes;
}

}  // namespace

// Half of the tags must be known: 6 of 12 match, 5 of 12 do not. The size is the 12-byte head, 16
// bytes a row and each table's length rounded up to a multiple of four, so 12 tables of length 10
// give 12 + 192 + 144 = 348.
TEST(FontCarving, TableDirectoryWithMostlyKnownTags) {
    struct Case {
        std::uint16_t tables;
        int known;
        std::int64_t size;  // 0: no match
    } cases[] = {
        {12, 6, 12 + 16 * 12 + 12 * 12},
        {12, 5, 0},
        {31, 31, 12 + 16 * 31 + 31 * 12},
        {32, 32, 0},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        FileTTFAnalyser analyser;
        const auto result = CarveSample(analyser, FontDirectory(c.tables, c.known));
        EXPECT_EQ(result.matched, c.size != 0) << c.tables << "/" << c.known;
        EXPECT_EQ(result.size, c.size) << c.tables << "/" << c.known;
    }

    const auto font = qvtest::ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (font.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    FileTTFAnalyser analyser;
    const auto result = CarveSample(analyser, font);
    EXPECT_EQ(result.typeId, 65);
    EXPECT_EQ(result.size, static_cast<std::int64_t>(font.size()));
}
