/*
 * Checks what WriteLog and LogRunTo put out: lines stay whole under many threads, long messages
 * are cut, an existing log is added to, and the debug output still gets a line when the file
 * cannot be opened. The LogFile fixture leads the log into a temporary folder through
 * XDG_STATE_HOME and resets the log before and after each test. Tests read the file back with
 * Contents and skip the time stamp before they compare text.
 */
#include "platform/os/Log.h"

#include "platform/os/DebugOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kStampLength = 13;  // "HH:MM:SS:mmm "

class LogFile : public ::testing::Test {
protected:
    void SetUp() override { platform::ResetLogForTests(); }
    void TearDown() override {
        // Tests install sinks that capture their own local vector by reference. That vector is
        // gone by now, so the sink has to go before anything else logs.
        platform::SetDebugOutputSink({});
        platform::ResetLogForTests();
    }
    std::string Contents() const { return qvtest::ReadFileText(dir_ / "Quarvelton" / "Quarvelton.log"); }

    qvtest::TempDir dir_;
    // Has to be declared after dir_, because members are built in that order and this one reads
    // the folder's path.
    qvtest::ScopedEnv state_{"XDG_STATE_HOME", dir_.path().string()};
};

// Splits at CR LF only, so a lone LF stays inside a line. Text after the last CR LF fails the test
// and is not returned.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (std::size_t e; (e = text.find("\r\n", pos)) != std::string::npos; pos = e + 2) lines.push_back(text.substr(pos, e - pos));
    EXPECT_EQ(pos, text.size()) << "text after the last line end";
    return lines;
}

}  // namespace

TEST_F(LogFile, LinesFromManyThreadsComeOutWhole) {
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Long enough that a torn write would show; the letter ties the body to its thread.
            const std::string body(150, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) WriteLog("thread %d line %d %s\r\n", t, i, body.c_str());
        });
    }
    for (auto& th : threads) th.join();

    // The back reference asks for 149 more of the captured letter, 150 in all, so a line with
    // letters of two threads mixed in does not match.
    const std::regex shape(R"(\d\d:\d\d:\d\d:\d\d\d thread (\d) line (\d+) ([a-h])\3{149})");
    std::map<std::pair<int, int>, int> seen;
    for (const auto& line : SplitLines(Contents())) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        int t = std::stoi(m[1]), i = std::stoi(m[2]);
        EXPECT_EQ(m[3].str()[0], 'a' + t) << line;
        ++seen[{t, i}];
    }
    // 8 threads with 500 lines each give 4000 different pairs. Together with the check that each
    // pair was seen once, this rules out lost and doubled lines.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
    for (const auto& [key, n] : seen) EXPECT_EQ(n, 1) << key.first << "/" << key.second;
}

TEST_F(LogFile, MessageIsCutTo2000BytesInFileAndDebugOutput) {
    std::vector<std::string> debug;
    platform::SetDebugOutputSink([&](std::string_view s) { debug.emplace_back(s); });
    const std::string e_acute = "\xC3\xA9";
    struct Case {
        std::string message;
        std::string kept;
    };
    const Case cases[] = {
        {std::string(2000, 'x'), std::string(2000, 'x')},
        {std::string(2001, 'y'), std::string(2000, 'y')},
        {std::string(5000, 'z'), std::string(2000, 'z')},
        // A two-byte character across the limit is left out whole.
        {std::string(1999, 'w') + e_acute, std::string(1999, 'w')},
        {std::string(1998, 'v') + e_acute + "tail", std::string(1998, 'v') + e_acute},
    };
    std::string expectedFile;
    for (const auto& c : cases) {
        int written = WriteLog("%s", c.message.c_str());
        // The result counts the stamp too: a message kept at 1999 bytes gives 13 + 1999 = 2012.
        EXPECT_EQ(written, static_cast<int>(kStampLength + c.kept.size()));
        ASSERT_FALSE(debug.empty());
        EXPECT_EQ(debug.back().substr(kStampLength), c.kept);
        // The debug output receives the same bytes as the file, stamp included, so its pieces
        // joined in order are the expected file. These messages carry no line end and simply
        // follow one another.
        expectedFile += debug.back();
    }
    EXPECT_EQ(Contents(), expectedFile);
}

TEST_F(LogFile, AppendsToAnExistingLogAndUnderstands64BitLengthModifier) {
    std::filesystem::create_directories(dir_ / "Quarvelton");
    qvtest::WriteFileText(dir_ / "Quarvelton" / "Quarvelton.log", "earlier run\r\n");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    // Format warnings are off around this call because of the I64 length modifier. Both numbers
    // need more than 32 bits, so a value read at the wrong width would print differently.
    WriteLog("%s curSector %I64d %I64u\r\n", "NTFS", static_cast<long long>(-5000000000LL),
             static_cast<unsigned long long>(1ULL << 40));
#pragma GCC diagnostic pop
    LogRunTo("RecoveryGraph::ScanThread", 12);
    auto lines = SplitLines(Contents());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_EQ(lines[1].substr(kStampLength), "NTFS curSector -5000000000 1099511627776");
    EXPECT_TRUE(std::regex_match(lines[2].substr(kStampLength),
                                 std::regex(R"(P\[\d{4,}\]:T\[\d{4,}\] run to RecoveryGraph::ScanThread 12)")))
        << lines[2];
}

TEST_F(LogFile, UnwritableFolderLosesOnlyTheFileCopy) {
    // The state folder's place is taken by a plain file: the log cannot open.
    qvtest::WriteFileText(dir_ / "Quarvelton", "not a folder");
    std::vector<std::string> debug;
    platform::SetDebugOutputSink([&](std::string_view s) { debug.emplace_back(s); });
    // The 7 is "hello" with CR LF. The count returned is that of the full line although no file
    // took it.
    EXPECT_EQ(WriteLog("hello\r\n"), static_cast<int>(kStampLength + 7));
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].substr(kStampLength), "hello\r\n");

    // Once the folder can be made, the next line opens the file.
    std::filesystem::remove(dir_ / "Quarvelton");
    WriteLog("again\r\n");
    // The file begins with the new line: "hello", logged while the file could not be opened, is
    // not written later.
    EXPECT_EQ(Contents().substr(kStampLength), "again\r\n");
}
