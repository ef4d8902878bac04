// The text and hex views' pages: byte-exact goldens (UTF-8 text, UTF-16 text
// with its byte-order mark, binary bytes), line breaking, signed page
// clamping, the 1 MiB read window and the size limit, and a file that can no
// longer be read showing nothing rather than bytes it did not read now.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/preview/HexPageSource.h"
#include "browser/preview/TextPageSource.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

using namespace FileSelCtrl;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Files {
    qvtest::TempDir dir{"qvpages"};
    int next = 0;
    std::string Write(const Bytes& bytes) {
        const fs::path p = dir.path() / ("f" + std::to_string(next++));
        qvtest::WriteFileBytes(p, bytes);
        return p.string();
    }
};

template <class Source>
std::string Page(const std::string& path, int perPage, std::int64_t first = 0) {
    Source source;
    if (!source.OpenFile(path)) return "<refused>";
    source.SetLinesPerPage(perPage);
    return source.ShowPage(first);
}

TEST(PreviewPages, TextGoldens) {
    Files files;
    struct Case {
        const char* what;
        Bytes bytes;
        std::string page;
    };
    const std::string u16 = std::string("\xFF\xFE", 2) + std::string("h\0i\0\n\0", 6) + std::string("\xE9\0!\0", 4);
    const Case cases[] = {
        // Control bytes (the line's own CR and LF too) become spaces; every
        // line ends in a tab and CR LF.
        {"utf-8", B("Gr\xC3\xBC\xC3\x9F" "e\r\nzweite\tZeile\n\xE2\x82\xAC 5"),
         "Gr\xC3\xBC\xC3\x9F" "e  \t\r\nzweite Zeile \t\r\n\xE2\x82\xAC 5\t\r\n"},
        // UTF-16 is shown byte by byte: the mark as it is, the zeros as spaces.
        {"utf-16 with bom", Bytes(u16.begin(), u16.end()),
         std::string("\xFF\xFE", 2) + "h i  \t\r\n \xE9 ! \t\r\n"},
        {"binary", Bytes{0x00, 0x1D, 0x1E, 0x1F, 0x7F, 0x80, 0xFF, 0x0A, 0x41},
         std::string("  \x1E\x1F\x7F\x80\xFF \t\r\nA\t\r\n")},
        // A final line feed makes no empty last line.
        {"final line feed", B("one\ntwo\n"), "one \t\r\ntwo \t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Page<TextPageSource>(files.Write(c.bytes), 50), c.page);
    }
}

TEST(PreviewPages, LongLinesAreCutWithoutSplittingAHighBytePair) {
    Files files;
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::uint32_t> starts;
    };
    Bytes pairCut(400, 'a');
    // Bytes 150..159 are high: an odd run of 9 at byte 159 (a forced break)
    // would end inside a pair, so the first line ends one byte earlier.
    for (int i = 151; i < 160; ++i) pairCut[static_cast<std::size_t>(i)] = 0xC4;
    const Case cases[] = {
        {"400 bytes without line feeds", Bytes(400, 'x'), {0, 160, 319, 400}},
        {"odd high run at the cut", pairCut, {0, 159, 318, 400}},
        {"line feeds", B("ab\ncd\n\nef"), {0, 3, 6, 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextPageSource source;
        ASSERT_TRUE(source.OpenFile(files.Write(c.bytes)));
        EXPECT_EQ(source.LineStarts(), c.starts);
        EXPECT_EQ(source.GetLineCount(), c.starts.size() - 1);
    }
}

TEST(PreviewPages, HexGoldens) {
    Files files;
    Bytes sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back(static_cast<std::uint8_t>(0x41 + i));
    Bytes seventeen = sixteen;
    seventeen.push_back(0x0A);
    const std::string header = HexPageSource().Header();
    const std::string fullRow = "00000000\t\t41\t42\t43\t44\t45\t46\t47\t48\t49\t4A\t4B\t4C\t4D\t4E\t4F\t50";
    auto missing = [](int count) {
        std::string gaps;
        for (int i = 0; i < count; ++i) gaps += "\t ";
        return gaps;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string page;
    };
    const Case cases[] = {
        // A complete last row is laid out as every other row.
        {"16 bytes", sixteen, header + fullRow + "\t\tABCDEFGHIJKLMNOP\t\r\n"},
        {"17 bytes", seventeen,
         header + fullRow + "\t\tABCDEFGHIJKLMNOP\t\r\n" + "00000010\t\t0A" + missing(15) + "\t\t.\t\r\n"},
        // Only printable ASCII is shown as itself; every other byte is a dot.
        {"binary", Bytes{0x00, 0xFF, 0x1D, 0x1E, 0x7F, 0x20, 0x7E, 0xC3, 0xA9},
         header + "00000000\t\t00\tFF\t1D\t1E\t7F\t20\t7E\tC3\tA9" + missing(7) + "\t\t..... ~..\t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page = Page<HexPageSource>(files.Write(c.bytes), 50);
        EXPECT_EQ(page, c.page);
        // Every row has as many tabs before its characters as a full row.
        std::size_t from = page.find("\r\n") + 2;
        while (from < page.size()) {
            const std::size_t end = page.find("\r\n", from);
            const std::string row = page.substr(from, end - from);
            const std::size_t characters = row.rfind("\t\t") + 2;
            EXPECT_EQ(std::count(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(characters), '\t'), 19) << row;
            from = end + 2;
        }
    }
}

TEST(PreviewPages, PagesAreClampedSignedSoShortFilesStartAtTheTop) {
    struct Case {
        std::int64_t count, perPage, first;
        std::int64_t wantFirst, wantEnd;
    };
    const Case cases[] = {
        {3, 10, 0, 0, 3},           // a page longer than the file: not a huge unsigned start
        {3, 10, 2, 0, 3},
        {100, 10, 95, 90, 100},     // the last page is full
        {100, 10, 40, 40, 50},
        {100, 10, -5, 0, 10},       // never before the first line
        {70000, 20, 69990, 69980, 70000},  // beyond 16 bits
    };
    for (const Case& c : cases) {
        std::int64_t first = c.first, end = 0;
        FilePageSource::ClampPage(c.count, c.perPage, first, end);
        EXPECT_EQ(first, c.wantFirst) << c.count << "/" << c.perPage << "/" << c.first;
        EXPECT_EQ(end, c.wantEnd);
    }
}

TEST(PreviewPages, HexRowsBeyondTheFirstMebibyteAreReadFromTheirOwnWindow) {
    Files files;
    Bytes bytes(3u << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i / 16) * 7 + i);
    HexPageSource hex;
    ASSERT_TRUE(hex.OpenFile(files.Write(bytes)));
    hex.SetLinesPerPage(2);
    EXPECT_EQ(hex.GetLineCount(), bytes.size() / 16);
    // Rows 65535 and 65536 straddle the 1 MiB boundary.
    const std::string page = hex.ShowPage(65535);
    char expect[64];
    std::snprintf(expect, sizeof expect, "000FFFF0\t\t%02X\t", bytes[0xFFFF0]);
    EXPECT_NE(page.find(expect), std::string::npos) << page;
    std::snprintf(expect, sizeof expect, "00100000\t\t%02X\t%02X", bytes[0x100000], bytes[0x100001]);
    EXPECT_NE(page.find(expect), std::string::npos) << page;
    EXPECT_EQ(hex.OffsetToLine(0x100000), 65536u);
    EXPECT_EQ(hex.LineToOffset(65536), 0x100000u);
}

TEST(PreviewPages, TextLinesMapToOffsetsAndBack) {
    Files files;
    TextPageSource text;
    ASSERT_TRUE(text.OpenFile(files.Write(B("ab\ncd\n\nef"))));
    struct Case {
        std::uint32_t offset, line;
    };
    for (const Case c : {Case{0, 0}, Case{2, 0}, Case{3, 1}, Case{6, 2}, Case{8, 3}, Case{9, 0}, Case{1000, 0}})
        EXPECT_EQ(text.OffsetToLine(c.offset), c.line) << c.offset;
    EXPECT_EQ(text.LineToOffset(3), 7u);
    EXPECT_EQ(text.LineToOffset(4), 0u);  // past the last line
}

TEST(PreviewPages, FilesUpTo100MiBAreShownAndLargerOnesRefused) {
    Files files;
    const std::string atLimit = files.Write({});
    fs::resize_file(atLimit, FilePageSource::kMaxFileSize);
    const std::string above = files.Write({});
    fs::resize_file(above, FilePageSource::kMaxFileSize + 1);
    HexPageSource hex;
    EXPECT_TRUE(hex.OpenFile(atLimit));
    EXPECT_EQ(hex.GetLineCount(), FilePageSource::kMaxFileSize / 16);
    EXPECT_FALSE(hex.OpenFile(above));
    EXPECT_EQ(hex.GetLineCount(), 0u);
    EXPECT_EQ(hex.ShowPage(0), "");
    TextPageSource text;
    EXPECT_FALSE(text.OpenFile(above));
    EXPECT_EQ(text.ShowPage(0), "");
    EXPECT_FALSE(text.OpenFile((files.dir.path() / "missing").string()));
}

TEST(PreviewPages, AFileThatCannotBeReadAgainShowsNoOldBytes) {
    Files files;
    const std::string path = files.Write(Bytes(2u << 20, 'Q'));
    HexPageSource hex;
    ASSERT_TRUE(hex.OpenFile(path));
    hex.SetLinesPerPage(4);
    fs::remove(path);  // the copy is gone (as after a device went away)
    const std::string header = HexPageSource().Header();
    EXPECT_EQ(hex.ShowPage(100000), header);  // beyond the window: nothing to read
    // The window was given up with the failed read: the first rows are not
    // shown from it either.
    EXPECT_EQ(hex.ShowPage(0), header);
    // A new file at the same path is read, never mixed with the old bytes.
    qvtest::WriteFileBytes(path, Bytes(64, 'Z'));
    EXPECT_EQ(hex.ShowPage(0).find('Q'), std::string::npos);
}

}  // namespace
