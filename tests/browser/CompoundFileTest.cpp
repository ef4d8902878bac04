// The compound-file test behind the Office preview: Word and Excel files
// (built here byte by byte) are told from other compound files, and damaged
// ones (bad signature, short file, a chain or a directory tree that loops,
// links out of the table) are refused without hanging.
#include <gtest/gtest.h>

#include "CompoundFileMaker.h"
#include "browser/preview/CompoundFile.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;
using officetest::MakeCompoundFile;

namespace {

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(CompoundFile, WordAndExcelAreToldByTheirStreams) {
    struct Case {
        const char* what;
        std::vector<std::u16string> streams;
        bool word, excel;
    };
    const Case cases[] = {
        {"Word", {u"\x01" u"CompObj", u"WordDocument", u"1Table", u"\x05SummaryInformation"}, true, false},
        {"Excel", {u"Workbook", u"\x05SummaryInformation"}, false, true},
        {"older Excel", {u"Book"}, false, true},
        {"names compare without case", {u"WORKBOOK", u"worddocument"}, true, true},
        {"PowerPoint", {u"PowerPoint Document", u"Current User"}, false, false},
        {"a longer name is another stream", {u"WordDocument2", u"Books"}, false, false},
        {"empty root", {}, false, false},
    };
    qvtest::TempDir dir("compound");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = MakeCompoundFile(c.streams);
        const auto file = ReadCompoundFile(bytes);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->rootEntries.size(), c.streams.size());
        EXPECT_EQ(HasWordDocumentStream(*file), c.word);
        EXPECT_EQ(HasWorkbookStream(*file), c.excel);
        const auto path = dir / "copy.tmp";
        ASSERT_TRUE(qvtest::WriteFileBytes(path, bytes));
        EXPECT_EQ(IsWordOrExcelCompoundFile(path.string()), c.word || c.excel);
    }
}

TEST(CompoundFile, DamagedFilesAreRefusedWithoutHanging) {
    using Damage = void (*)(std::vector<std::uint8_t>&);
    struct Case {
        const char* what;
        Damage damage;
    };
    const Case cases[] = {
        {"bad signature", [](auto& b) { b[0] = 0; }},
        {"bad byte order", [](auto& b) { b[0x1C] = 0; }},
        {"unknown sector size", [](auto& b) { b[0x1E] = 10; }},
        {"no allocation table", [](auto& b) { Put32(b, 0x2C, 0); }},
        {"allocation table beyond the file", [](auto& b) { Put32(b, 0x4C, 5000); }},
        {"directory beyond the file", [](auto& b) { Put32(b, 0x30, 77); }},
        {"directory chain loops", [](auto& b) { Put32(b, officetest::kFatSectorOffset + 4 * 2, 1); }},
        {"sibling loop", [](auto& b) { Put32(b, officetest::kDirectoryOffset + 128 * 2 + 0x48, 1); }},
        {"sibling out of the table", [](auto& b) { Put32(b, officetest::kDirectoryOffset + 128 + 0x44, 900); }},
        {"first entry not the root", [](auto& b) { b[officetest::kDirectoryOffset + 0x42] = 1; }},
        {"cut inside the header", [](auto& b) { b.resize(300); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = MakeCompoundFile({u"WordDocument", u"1Table", u"Data", u"ObjectPool", u"Workbook"});
        ASSERT_TRUE(ReadCompoundFile(bytes));
        c.damage(bytes);
        EXPECT_FALSE(ReadCompoundFile(bytes));
    }
    qvtest::TempDir dir("compound");
    EXPECT_FALSE(IsWordOrExcelCompoundFile((dir / "missing.doc").string()));
    EXPECT_FALSE(IsWordOrExcelCompoundFile(dir.path().string()));  // a folder
}

}  // namespace
