// User signature scripts: the line grammar of a script (keys, fields,
// numbers, limits), matching a sector against the loaded patterns, loading a
// folder (order, skipped scripts with their log line), the user type ids a
// match gives, and the user signatures the raw search tries.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "carving/analysers/scripts/CCustomHeader.h"
#include "carving/analysers/scripts/CCustomHeaderManage.h"
#include "carving/analysers/scripts/CScriptProcess.h"
#include "carving/analysers/scripts/CustomFileAnalyser.h"
#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/types/RawFileTypes.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/Log.h"
#include "platform/os/Paths.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

// Checks user signature scripts from the text up to the raw search. Script, Sign and PaddedScript
// build script texts, which the grammar tests load straight into a CCustomHeader or CScriptProcess
// and the match tests try against a made-up sector. The ScriptFolder tests write such texts to
// disk and load them as a folder, through CCustomHeaderManage, CustomFileAnalyser and lastly the
// analyser registry. A folder must be written before it is loaded or the registry's list rebuilt,
// because the tests see new scripts only after that step.
std::string Script(std::initializer_list<std::string_view> lines) {
    std::string text;
    bool first = true;
    for (std::string_view line : lines) {
        // The separator goes between lines and not after the last one: a closing CR LF would add
        // an empty last line, and a script with an empty line is rejected.
        if (!first) text += "\r\n";
        text += line;
        first = false;
    }
    return text;
}

// The three lines most scripts here are made of. kCharSign wants "QV" at the sector's start;
// kByteSign wants 01 FF at 0x1F0, which is 496.
constexpr std::string_view kInfo = "FILEINFO: EXTNAME=\"ABC\"";
constexpr std::string_view kCharSign = "FILESIGN: OFFSET=0x0 TYPE=CHAR VALUE=\"QV\"";
constexpr std::string_view kByteSign = "FILESIGN: OFFSET=0x1F0 TYPE=BYTE VALUE=0x01,0xFF";

// An expected signature. The bytes are kept in a std::string so that their count is part of the
// expectation and an empty pattern can be written as "".
struct Record {
    std::uint32_t offset;
    std::string bytes;
};

// The defaults let a rejected row end after `loads`, as nothing else is compared for it. A
// fileSize of 0 means the script names no size.
struct GrammarCase {
    const char* name;
    std::string text;
    bool loads;
    std::string extName = {};
    std::vector<Record> records = {};
    std::uint32_t fileSize = 0;
};

// For rows about TYPE and VALUE, where the offset plays no part.
std::string Sign(std::string_view fields) { return "FILESIGN: OFFSET=0x0 " + std::string(fields); }

// A script of exactly `total` bytes whose last line is a FILESIGN line.
std::string PaddedScript(std::size_t total) {
    // The REMARK line takes up the slack: head is 33 bytes and tail 43, so 1024 leaves 948 times
    // 'x'. A total below 76 would make the unsigned subtraction wrap. With the signature last, a
    // read that stopped early would lose it and the record count would show that.
    const std::string head = std::string(kInfo) + "\r\nREMARK: ";
    const std::string tail = "\r\n" + std::string(kCharSign);
    return head + std::string(total - head.size() - tail.size(), 'x') + tail;
}

// One bad line rejects the whole script, even when the lines before it were good, so each row
// expects either a full result or none.
TEST(CustomScriptGrammar, ScriptsLoadOrAreRejectedWhole) {
    const std::string base = Script({kInfo, kCharSign, kByteSign});
    // Some limits behind the rows: 0x1F0 is the highest offset because a pattern of 16 bytes there
    // ends exactly at 512. A name loses its first and last character whether or not they are
    // quotes and is put in upper case, so abcd gives BC. A number takes at most eight digits as an
    // offset. A byte list ends at a blank, so "0x41 0x42" gives one byte, while a blank after a
    // comma leaves the list unfinished and fails.
    const GrammarCase cases[] = {
        {"three lines", base, true, "ABC", {{0, "QV"}, {496, "\x01\xFF"}}},
        {"CR LF after the last line", base + "\r\n", false},
        {"empty line inside", Script({kInfo, "", kCharSign}), false},
        {"blank line inside", Script({kInfo, " \t ", kCharSign}), false},
        {"empty file", "", false},
        {"text ends at a NUL", base + std::string("\0garbage", 8), true, "ABC", {{0, "QV"}, {496, "\x01\xFF"}}},
        {"1024 bytes read in full", PaddedScript(1024), true, "ABC", {{0, "QV"}}},
        {"1025 bytes", PaddedScript(1025), false},
        {"keys in any case", Script({"fileinfo: EXTNAME=\"ABC\"", "Remark: x", "filesign: OFFSET=0x0 TYPE=CHAR VALUE=\"QV\""}),
         true, "ABC", {{0, "QV"}}},
        {"field names in another case", Script({kInfo, "FILESIGN: offset=0x0 TYPE=CHAR VALUE=\"QV\""}), false},
        {"comment without a colon", Script({kInfo, "just a comment", kCharSign}), false},
        {"remark with anything", Script({"REMARK: a: b \"c\" =", kInfo, kCharSign}), true, "ABC", {{0, "QV"}}},
        {"unknown key", Script({kInfo, "FILESIZE: 0x10", kCharSign}), false},
        {"no FILEINFO line", Script({kCharSign}), false},
        {"FILEINFO without signatures", Script({kInfo}), true, "ABC", {}},
        {"empty quoted name", Script({"FILEINFO: EXTNAME=\"\"", kCharSign}), false},
        {"lone quote name", Script({"FILEINFO: EXTNAME=\"", kCharSign}), false},
        {"unquoted name loses its ends", Script({"FILEINFO: EXTNAME=abcd", kCharSign}), true, "BC", {{0, "QV"}}},
        {"16-character name", Script({"FILEINFO: EXTNAME=\"ABCDEFGHIJKLMNOP\"", kCharSign}), true, "ABCDEFGHIJKLMNOP",
         {{0, "QV"}}},
        {"17-character name", Script({"FILEINFO: EXTNAME=\"ABCDEFGHIJKLMNOPQ\"", kCharSign}), false},
        {"name with a path separator", Script({"FILEINFO: EXTNAME=\"../X\"", kCharSign}), false},
        {"name of dots", Script({"FILEINFO: EXTNAME=\"..\"", kCharSign}), false},
        {"second FILEINFO must be valid too", Script({kInfo, "FILEINFO: EXTNAME=\"\"", kCharSign}), false},
        {"first FILEINFO names", Script({kInfo, "FILEINFO: EXTNAME=\"XYZ\"", kCharSign}), true, "ABC", {{0, "QV"}}},
        {"file size", Script({"FILEINFO: EXTNAME=\"ABC\" FILESIZE=0x2000", kCharSign}), true, "ABC", {{0, "QV"}},
         0x2000},
        {"decimal file size", Script({"FILEINFO: EXTNAME=\"ABC\" FILESIZE=8192", kCharSign}), false},
        {"file size 0", Script({"FILEINFO: EXTNAME=\"ABC\" FILESIZE=0x0", kCharSign}), false},
        {"offset 0x1F0", Script({kInfo, "FILESIGN: OFFSET=0x1F0 TYPE=CHAR VALUE=\"Q\""}), true, "ABC", {{496, "Q"}}},
        {"offset 0x1F1", Script({kInfo, "FILESIGN: OFFSET=0x1F1 TYPE=CHAR VALUE=\"Q\""}), false},
        {"decimal offset", Script({kInfo, "FILESIGN: OFFSET=16 TYPE=CHAR VALUE=\"Q\""}), false},
        {"upper-case 0X", Script({kInfo, "FILESIGN: OFFSET=0X10 TYPE=CHAR VALUE=\"Q\""}), true, "ABC", {{16, "Q"}}},
        {"offset of nine digits", Script({kInfo, "FILESIGN: OFFSET=0x000000010 TYPE=CHAR VALUE=\"Q\""}), false},
        {"offset with a sign", Script({kInfo, "FILESIGN: OFFSET=-0x1 TYPE=CHAR VALUE=\"Q\""}), false},
        {"type in lower case", Script({kInfo, Sign("TYPE=char VALUE=\"QV\"")}), true, "ABC", {{0, "QV"}}},
        {"type WORD", Script({kInfo, Sign("TYPE=WORD VALUE=0x41")}), false},
        {"missing VALUE", Script({kInfo, Sign("TYPE=BYTE")}), false},
        {"empty CHAR value matches all", Script({kInfo, Sign("TYPE=CHAR VALUE=\"\"")}), true, "ABC", {{0, ""}}},
        {"quotes inside a CHAR value", Script({kInfo, Sign("TYPE=CHAR VALUE=\"a\"b\"")}), true, "ABC", {{0, "a\"b"}}},
        {"16 characters", Script({kInfo, Sign("TYPE=CHAR VALUE=\"0123456789ABCDEF\"")}), true, "ABC",
         {{0, "0123456789ABCDEF"}}},
        {"17 characters", Script({kInfo, Sign("TYPE=CHAR VALUE=\"0123456789ABCDEFG\"")}), false},
        {"two bytes", Script({kInfo, Sign("TYPE=BYTE VALUE=0x41,0x42")}), true, "ABC", {{0, "AB"}}},
        {"blank after a comma", Script({kInfo, Sign("TYPE=BYTE VALUE=0x41, 0x42")}), false},
        {"blank between numbers", Script({kInfo, Sign("TYPE=BYTE VALUE=0x41 0x42")}), true, "ABC", {{0, "A"}}},
        {"run of commas", Script({kInfo, Sign("TYPE=BYTE VALUE=0x41,,0x42")}), true, "ABC", {{0, "AB"}}},
        {"leading comma", Script({kInfo, Sign("TYPE=BYTE VALUE=,0x41")}), false},
        {"byte above 255", Script({kInfo, Sign("TYPE=BYTE VALUE=0x100")}), false},
        {"long number before the last", Script({kInfo, Sign("TYPE=BYTE VALUE=0x041,0x42")}), true, "ABC",
         {{0, "AB"}}},
        {"long last number", Script({kInfo, Sign("TYPE=BYTE VALUE=0x42,0x041")}), false},
        {"16 bytes", Script({kInfo, Sign("TYPE=BYTE VALUE=0x1,0x2,0x3,0x4,0x5,0x6,0x7,0x8,0x9,0xA,0xB,0xC,0xD,0xE,0xF,0x10")}),
         true, "ABC", {{0, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"}}},
        {"17 bytes", Script({kInfo, Sign("TYPE=BYTE VALUE=0x1,0x2,0x3,0x4,0x5,0x6,0x7,0x8,0x9,0xA,0xB,0xC,0xD,0xE,0xF,0x10,0x11")}),
         false},
        {"field name inside an earlier value", Script({kInfo, "FILESIGN: VALUE=\"TYPE\" TYPE=CHAR OFFSET=0x0"}), false},
        {"fields in any order", Script({kInfo, "FILESIGN: VALUE=\"QV\" OFFSET=0x4 TYPE=CHAR"}), true, "ABC", {{4, "QV"}}},
        {"blanks around =", Script({kInfo, "FILESIGN: OFFSET \t= 0x4 TYPE= CHAR VALUE =\"QV\""}), true, "ABC",
         {{4, "QV"}}},
        {"text between name and =", Script({kInfo, "FILESIGN: OFFSET x=0x4 TYPE=CHAR VALUE=\"QV\""}), false},
    };
    for (const GrammarCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCustomHeader header;
        std::string why;
        // The reason is printed when a row that should load does not. As an ASSERT it ends the
        // test at the first wrong row, before the fields of a failed header are read.
        ASSERT_EQ(header.LoadText(c.text, &why), c.loads ? 1 : 0) << why;
        if (!c.loads) {
            // A rejection must come with a reason.
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(header.GetName(), c.extName);
        EXPECT_EQ(header.GetFileSize(), c.fileSize);
        // The counts must agree before the loop indexes both lists by the same number.
        ASSERT_EQ(header.Records().size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            const FileSignRecord& r = header.Records()[i];
            EXPECT_EQ(r.offset, c.records[i].offset);
            ASSERT_EQ(r.length, c.records[i].bytes.size());
            // The length is passed along, so the comparison does not stop at a zero byte.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data()), r.length), c.records[i].bytes);
            // The storage is longer than a short pattern; the rest must be zero and not left from
            // other data.
            for (std::size_t k = r.length; k < r.bytes.size(); ++k) ASSERT_EQ(r.bytes[k], 0);
        }
    }
}

// A CR or LF on its own is ordinary text. The input holds three CR LF pairs and so four lines, the
// last two empty.
TEST(CustomScriptGrammar, LinesSplitAtCrLfOnlyAndAreTrimmed) {
    CScriptProcess script;
    script.OpenText(" \tA: 1 \r\nB:\r2\n\t\r\n\r\n");
    std::string line;
    ASSERT_EQ(script.LineCount(), 4u);
    ASSERT_TRUE(script.GetLine(0, line));
    EXPECT_EQ(line, "A: 1");
    ASSERT_TRUE(script.GetLine(1, line));
    // The tab after the LF is trimmed but the LF stays: only blanks and tabs are taken off the
    // ends.
    EXPECT_EQ(line, "B:\r2\n");
    ASSERT_TRUE(script.GetLine(3, line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(script.GetLine(4, line));
    // GetLine hands out empty lines without complaint; it is Validate that turns the script down
    // for them.
    EXPECT_FALSE(script.Validate());

    // Blanks around the key go, its case stays, so ignoring case is left to whoever compares the
    // key.
    EXPECT_EQ(CScriptProcess::GetKey("  FileSign \t: x"), "FileSign");
    EXPECT_EQ(CScriptProcess::GetKey("no colon"), "");
    // A value that opens with a quote runs to the last quote of the line, which lets quotes stand
    // inside it, and is returned with its quotes. An unquoted one ends at the first blank or tab.
    EXPECT_EQ(CScriptProcess::GetValue("X: VALUE=\"a b\" c\"", "VALUE"), "\"a b\" c\"");
    EXPECT_EQ(CScriptProcess::GetValue("X: VALUE=\"", "VALUE"), "\"");
    EXPECT_EQ(CScriptProcess::GetValue("X: VALUE=ab\tc", "VALUE"), "ab");
    EXPECT_EQ(CScriptProcess::GetValue("X: VALUE=", "VALUE"), "");
}

// The prefix is required, in either case, and the value must fit 32 bits: 0xFFFFFFFF is the
// largest accepted, while 0x1FFFFFFFF fails.
TEST(CustomScriptGrammar, HexNumbers) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"0x0", 0u},          {"0XfF", 255u},        {"0xFFFFFFFF", 0xFFFFFFFFu}, {"0x", std::nullopt},
        {"0x1FFFFFFFF", std::nullopt}, {"1x10", std::nullopt}, {"0x1G", std::nullopt}, {"16", std::nullopt},
        {"0x 1", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // 7 is what the variable must still hold after a failed parse, since callers may rely on
        // the output staying as it was.
        std::uint32_t value = 7;
        EXPECT_EQ(CScriptProcess::ParseHexNumber(text, value), expected ? 1 : 0);
        EXPECT_EQ(value, expected.value_or(7));
    }
}

std::vector<std::uint8_t> Sector(std::size_t size = 512) {
    std::vector<std::uint8_t> s(size);
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Gives 3, 10, 17 and so on, modulo 256. The start matches no signature used here until a test
    // copies one in, and neighbouring bytes differ, so a pattern compared one byte off would fail.
    return s;
}

TEST(CustomScriptMatch, EveryPatternMustFitTheSectorAtItsOffset) {
    std::vector<std::uint8_t> sector = Sector();
    std::memcpy(sector.data(), "QV", 2);
    std::string tail = "FILESIGN: OFFSET=0x1F0 TYPE=BYTE VALUE=";
    // Spells out the sector's last 16 bytes as hex numbers, high digit first. The first is 496 * 7
    // + 3 = 3475, which is 147 modulo 256, so the list begins with 0x93.
    for (int i = 496; i < 512; ++i) tail += (i > 496 ? "," : "") + std::string("0x") + "0123456789ABCDEF"[sector[i] >> 4] + "0123456789ABCDEF"[sector[i] & 15];
    CCustomHeader last16;
    ASSERT_TRUE(last16.LoadText(Script({kInfo, tail})));
    EXPECT_TRUE(last16.Match(SectorView(sector)));
    EXPECT_FALSE(last16.Match(SectorView(sector).first(511)));  // a short view holds no pattern past its end
    // One flipped bit in the very last byte is enough to fail, which shows that the pattern is
    // compared to its end.
    sector[511] ^= 1;
    EXPECT_FALSE(last16.Match(SectorView(sector)));

    CCustomHeader both;
    // Byte 2 is still 17 from Sector, so the second signature fails until the 'X' is written
    // below.
    ASSERT_TRUE(both.LoadText(Script({kInfo, kCharSign, "FILESIGN: OFFSET=0x2 TYPE=CHAR VALUE=\"X\""})));
    EXPECT_FALSE(both.Match(SectorView(sector)));  // the first fits, the second not
    sector[2] = 'X';
    EXPECT_TRUE(both.Match(SectorView(sector)));

    CCustomHeader none;
    // A script without signatures loads, so it is up to Match to refuse it; otherwise it would
    // claim every sector.
    ASSERT_TRUE(none.LoadText(Script({kInfo})));
    EXPECT_FALSE(none.Match(SectorView(sector)));  // without patterns, never
    CCustomHeader empty;
    ASSERT_TRUE(empty.LoadText(Script({kInfo, Sign("TYPE=CHAR VALUE=\"\"")})));
    EXPECT_TRUE(empty.Match(SectorView(sector)));  // an empty pattern fits anything
    EXPECT_FALSE(empty.Carves());                  // but never carves
}

// A folder of scripts with the log pointed at a folder of the test.
struct ScriptFolder : ::testing::Test {
    // Order matters: env takes its value from state's path, so state must be built first.
    // Destruction runs backwards, which puts the variable back before the folder goes.
    qvtest::TempDir state{"qvscriptlog"};
    qvtest::ScopedEnv env{"XDG_STATE_HOME", state.path().string()};
    qvtest::TempDir dir{"qvscripts"};

    // The members exist before SetUp runs, so the variable already names the test's folder when
    // the log is reset.
    void SetUp() override { platform::ResetLogForTests(); }
    // Runs before the members are destroyed, so the log is reset while its folder still exists.
    void TearDown() override { platform::ResetLogForTests(); }
    std::string Log() const { return qvtest::ReadFileText(state / "Quarvelton" / "Quarvelton.log"); }
};

TEST_F(ScriptFolder, LoadsValidScriptsInNameOrderAndLogsTheOthers) {
    // Written before a.fhs on purpose: if AYE wins below, the order comes from the names and not
    // from when the files were made.
    dir.Write("CustomFileScript/b.fhs", Script({"FILEINFO: EXTNAME=\"BEE\"", kCharSign}));
    dir.Write("CustomFileScript/a.fhs", Script({"FILEINFO: EXTNAME=\"AYE\"", kCharSign}));
    dir.Write("CustomFileScript/c.FHS", Script({"FILEINFO: EXTNAME=\"CEE\"", "FILESIGN: OFFSET=0x2 TYPE=CHAR VALUE=\"c\""}));
    dir.Write("CustomFileScript/broken.fhs", Script({kInfo, "# a comment", kCharSign}));
    dir.Write("CustomFileScript/big.fhs", PaddedScript(1025));
    dir.Write("CustomFileScript/notes.txt", "anything");
    // A directory that carries the script extension, to show that the extension alone does not
    // make a script.
    std::filesystem::create_directories(dir / "CustomFileScript/folder.fhs");

    CCustomHeaderManage scripts;
    // Skipped entries do not fail the load: it returns 1 with three scripts kept and three names
    // logged.
    EXPECT_EQ(scripts.Load(dir / "CustomFileScript"), 1);
    EXPECT_EQ(scripts.Count(), 3u);
    std::vector<std::uint8_t> sector = Sector();
    // These three bytes fit all the loaded scripts at once: "QV" at 0 for a and b, 'c' at 2 for
    // the third.
    std::memcpy(sector.data(), "QVc", 3);
    const CCustomHeader* first = scripts.Match(SectorView(sector));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), "AYE");  // both a and b fit: the first loaded wins
    // Breaks "QV" and leaves byte 2, so only the script from c.FHS still fits. That also proves
    // the upper-case extension was accepted.
    sector[0] = 'x';
    ASSERT_NE(scripts.Match(SectorView(sector)), nullptr);
    EXPECT_EQ(scripts.Match(SectorView(sector))->GetName(), "CEE");

    const std::string log = Log();
    EXPECT_NE(log.find("broken.fhs skipped: line 2 is not valid"), std::string::npos) << log;
    EXPECT_NE(log.find("big.fhs skipped: longer than 1024 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("folder.fhs skipped: not a regular file"), std::string::npos) << log;
    // A file with another extension is passed over silently; only entries named like scripts are
    // logged.
    EXPECT_EQ(log.find("notes.txt"), std::string::npos);

    // Loading again starts over; a missing folder leaves nothing.
    EXPECT_EQ(scripts.Load(dir / "missing"), 0);
    EXPECT_EQ(scripts.Count(), 0u);
    EXPECT_EQ(scripts.Match(SectorView(sector)), nullptr);
}

TEST_F(ScriptFolder, MatchGivesUserTypeIdsByNameAndTheScriptsSize) {
    dir.Write("s/one.fhs", Script({"FILEINFO: EXTNAME=\"usrdoc\" FILESIZE=0x3000", kCharSign}));
    // The same name as in one.fhs but in another case, and without a size.
    dir.Write("s/two.fhs", Script({"FILEINFO: EXTNAME=\"USRDOC\"", "FILESIGN: OFFSET=0x0 TYPE=CHAR VALUE=\"ZZ\""}));
    dir.Write("s/three.fhs", Script({"FILEINFO: EXTNAME=\"USRDOC2LONGNAME\"", "FILESIGN: OFFSET=0x0 TYPE=CHAR VALUE=\"YY\""}));
    // AllScripts also keeps the two scripts without FILESIZE, which the raw search would leave
    // out.
    CustomFileAnalyser analyser(dir / "s", CCustomHeaderManage::Use::AllScripts);
    // Before a match the analyser has no type of its own; the id depends on which script fits and
    // is written to the record.
    EXPECT_EQ(analyser.GetTypeId(), -1);

    std::vector<std::uint8_t> sector = Sector();
    std::memcpy(sector.data(), "QV", 2);
    CRawFileInfo sized;
    ASSERT_EQ(analyser.Match(SectorView(sector), &sized), 1);
    // User ids form a range that includes kFirstUserId and ends before kRowCount. The exact id is
    // not checked, only that it lies inside.
    EXPECT_GE(sized.GetTypeId(), RawFileTypes::kFirstUserId);
    EXPECT_LT(sized.GetTypeId(), RawFileTypes::kRowCount);
    EXPECT_EQ(RawFileTypes::ShortName(sized.GetTypeId()), "USRDOC");
    EXPECT_EQ(sized.GetSize(), 0x3000);
    // With the size already set by Match, Analyse returns 0, needs no device here and must not
    // change the record.
    EXPECT_EQ(analyser.Analyse(&sized, nullptr), 0);
    EXPECT_EQ(sized.GetSize(), 0x3000);

    std::memcpy(sector.data(), "ZZ", 2);
    CRawFileInfo unsized;
    ASSERT_EQ(analyser.Match(SectorView(sector), &unsized), 1);
    EXPECT_EQ(unsized.GetTypeId(), sized.GetTypeId());  // the same name, the same id
    EXPECT_EQ(unsized.GetSize(), 0);

    std::memcpy(sector.data(), "YY", 2);
    CRawFileInfo cut;
    ASSERT_EQ(analyser.Match(SectorView(sector), &cut), 1);
    EXPECT_NE(cut.GetTypeId(), sized.GetTypeId());
    // The 15-character name is cut to USRDOC2L, which still differs from USRDOC, so it gets a row
    // of its own.
    EXPECT_EQ(RawFileTypes::ShortName(cut.GetTypeId()), "USRDOC2L");  // rows hold eight characters

    std::memcpy(sector.data(), "QQ", 2);
    CRawFileInfo none;
    // A sector that no script claims must leave an id set earlier in place, as with the built-in
    // analysers.
    none.SetTypeId(5);
    EXPECT_EQ(analyser.Match(SectorView(sector), &none), 0);
    EXPECT_EQ(none.GetTypeId(), 5);
}

TEST_F(ScriptFolder, RawSearchTriesOnlyScriptsThatSizeTheirFilesAfterTheSlowPath) {
    // Puts the program folder back when the test ends, also when an ASSERT returns early. The old
    // path is saved as the object is built, so this has to stand before the folder is changed.
    struct Restore {
        std::filesystem::path saved = platform::ProgramDir();
        ~Restore() { platform::SetProgramDirForTests(saved); }
    } restore;
    platform::SetProgramDirForTests(dir.path());
    RawAnalyserRegistry registry;
    registry.RebuildActiveList(nullptr);
    // The count without user scripts, the base for the comparisons below; a fixed number would
    // break whenever an analyser is added.
    const std::size_t slowPath = registry.GetAnalyserList(false).size();
    EXPECT_EQ(MakeUserSignatureSearch(), nullptr);  // no folder

    dir.Write("CustomFileScript/unsized.fhs", Script({kInfo, kCharSign}));
    // Each of the two scripts lacks one thing: the first has a signature but no size, the second a
    // size but only an empty pattern. Neither can carve, so no search is made.
    dir.Write("CustomFileScript/empty.fhs", Script({"FILEINFO: EXTNAME=\"E\" FILESIZE=0x10", Sign("TYPE=CHAR VALUE=\"\"")}));
    EXPECT_EQ(MakeUserSignatureSearch(), nullptr);
    registry.RebuildActiveList(nullptr);
    EXPECT_EQ(registry.GetAnalyserList(false).size(), slowPath);

    dir.Write("CustomFileScript/sized.fhs", Script({"FILEINFO: EXTNAME=\"SZD\" FILESIZE=0x10", kCharSign}));
    registry.RebuildActiveList(nullptr);
    // Must hold before back() is used, and shows that all scripts together add a single analyser,
    // at the end of the list.
    ASSERT_EQ(registry.GetAnalyserList(false).size(), slowPath + 1);
    IRawFileAnalyser& last = *registry.GetAnalyserList(false).back();
    // The cast gives null for any other analyser, so this also checks that the new entry is the
    // user signature search.
    const auto* user = dynamic_cast<CustomFileAnalyser*>(&last);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Headers().Count(), 1u);  // only the sized script

    // The list of all analysers keeps every valid script (the known-signature test).
    const CustomFileAnalyser all;
    // Three valid scripts are in the folder: unsized, empty and sized. The raw search above kept
    // one of them.
    EXPECT_EQ(all.Headers().Count(), 3u);
}

}  // namespace
