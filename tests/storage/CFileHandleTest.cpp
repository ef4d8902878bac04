/*
 * Checks CFileHandle against real files in a temporary folder, comparing return values with what
 * is on disk. Two tests walk tables of cases, one for opening modes and one for line reading, and
 * give each row a file of its own. The others follow one handle through a fixed sequence, so each
 * expected position depends on the calls before it. Output arguments and buffers start with marker
 * values, which shows whether a refused call wrote to them.
 */
#include "storage/CFileHandle.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

// googletest builds a new fixture for each test, so file names need to be unique only within one
// test.
class FileHandle : public ::testing::Test {
protected:
    qvtest::TempDir dir_;
};

}  // namespace

TEST_F(FileHandle, ModesOpenReadWriteCreateAndTruncateAsTheyShould) {
    struct Case {
        int mode;
        bool exists;
        bool opens;
        bool reads;
        bool writes;
        std::int64_t sizeAfterOpen;  // -1: no file afterwards
    };
    // Mode 4 on a missing file has reads false because the new file is empty: Read returns 0, not
    // 5.
    const Case cases[] = {
        {0, true, true, true, false, 5},    {0, false, false, false, false, -1},
        {1, true, true, false, true, 5},    {1, false, false, false, false, -1},
        {2, true, true, true, true, 5},     {2, false, false, false, false, -1},
        {3, true, true, false, true, 0},    {3, false, true, false, true, 0},  // created or emptied
        {4, true, true, true, true, 5},     {4, false, true, false, true, 0},  // content kept
        {5, true, false, false, false, 5},  {5, false, false, false, false, -1},
        {-1, false, false, false, false, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.exists ? " existing" : " missing"));
        // A fresh name per row keeps a file created by one row from turning a later "missing" row
        // into an existing one.
        fs::path file = dir_ / ("f" + std::to_string(n++));
        if (c.exists) qvtest::WriteFileText(file, "hello");
        CFileHandle h;
        EXPECT_EQ(h.Open(file.string(), c.mode), c.opens ? 1 : 0);
        EXPECT_EQ(h.IsOpen(), c.opens);
        char buf[8] = {};
        EXPECT_EQ(h.Read(buf, 5) == 5, c.reads);
        if (c.reads) {
            EXPECT_EQ(std::string(buf, 5), "hello");
        }
        std::error_code ec;
        if (c.sizeAfterOpen < 0) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            // With an error code, file_size returns -1 converted to unsigned instead of throwing;
            // cast back, it matches no expected size, so the check simply fails.
            EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file, ec)), c.sizeAfterOpen);
        }
        // Writing comes last because it could change the size just checked: after reading "hello"
        // in mode 4, two more bytes would make it 7.
        EXPECT_EQ(h.Write("XY", 2), c.writes ? 1 : 0);
    }
}

TEST_F(FileHandle, UnknownModeOnOpenHandleLeavesItClosed) {
    fs::path file = dir_ / "a";
    qvtest::WriteFileText(file, "abc");
    CFileHandle h(file.string(), 0);
    ASSERT_TRUE(h.IsOpen());
    // The refused call still gives up the file that was open before it; the old handle does not
    // survive a failed Open.
    EXPECT_EQ(h.Open(file.string(), 5), 0);
    EXPECT_FALSE(h.IsOpen());
    // Folders and paths with a NUL inside are refused too.
    EXPECT_EQ(h.Open(dir_.path().string(), 0), 0);
    // As a C string this path would end at the NUL and name the existing file "a", so only a check
    // of the full length can refuse it.
    EXPECT_EQ(h.Open(file.string() + std::string(1, '\0') + "x", 0), 0);
    EXPECT_FALSE(h.IsOpen());
}

TEST_F(FileHandle, ClosedHandleDoesNothingAndReportsZero) {
    CFileHandle h;
    char buf[4] = {'q', 'q', 'q', 'q'};
    std::int64_t v = 77;
    EXPECT_EQ(h.Read(buf, 4), 0u);
    EXPECT_EQ(h.Write(buf, 4), 0);
    // An empty write fails here, while on an open handle it succeeds, so the result tells whether
    // the handle is open.
    EXPECT_EQ(h.Write(buf, 0), 0);
    EXPECT_EQ(h.Seek(0), 0);
    EXPECT_EQ(h.GetPointer(&v), 0);
    EXPECT_EQ(h.GetSize(&v), 0);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(h.GetPosition(), -1);
    h.SeekToBegin();
    h.SeekToEnd();
    EXPECT_EQ(h.ReadLine(buf, 3), 0u);
    EXPECT_EQ(std::string(buf, 4), "qqqq");
}

TEST_F(FileHandle, PositionAndSizeFollowSeeksAndWrites) {
    fs::path file = dir_ / "pos";
    CFileHandle h(file.string(), CFileHandle::kCreateAlways);
    ASSERT_TRUE(h.IsOpen());
    EXPECT_EQ(h.Write("", 0), 1);
    EXPECT_EQ(h.Write("abcdef", 6), 1);
    EXPECT_EQ(h.GetPosition(), 6);
    EXPECT_EQ(h.Seek(2), 1);
    char buf[4] = {};
    EXPECT_EQ(h.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "cd");
    std::int64_t pos = -5, size = -5;
    EXPECT_EQ(h.GetPointer(&pos), 1);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(h.GetPointer(nullptr), 0);
    // A refused seek must not move the position: it stays at 4, reached by seeking to 2 and
    // reading two bytes.
    EXPECT_EQ(h.Seek(-1), 0);
    EXPECT_EQ(h.GetPosition(), 4);
    h.SeekToEnd();
    EXPECT_EQ(h.GetPosition(), 6);
    EXPECT_EQ(h.Read(buf, 4), 0u);
    h.SeekToBegin();
    EXPECT_EQ(h.GetPosition(), 0);
    // Writing past the end after a seek leaves a hole and grows the file.
    EXPECT_EQ(h.Seek(10), 1);
    EXPECT_EQ(h.Write("z", 1), 1);
    EXPECT_EQ(h.GetSize(&size), 1);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(h.GetSize(nullptr), 0);

    // Moving hands the descriptor over; the moved-from object is closed.
    CFileHandle moved(std::move(h));
    EXPECT_FALSE(h.IsOpen());
    EXPECT_EQ(moved.GetPosition(), 11);
}

TEST_F(FileHandle, ReadLineSplitsFilesIntoLines) {
    struct Case {
        std::string content;
        // Counts text only, without the terminator, so the buffer must hold at least length + 1
        // bytes.
        std::uint32_t length;
        std::vector<std::string> lines;  // what each call delivers, until a call returns 0
    };
    // The newline is delivered with its line and counts towards the limit. For "ab\ncd" with
    // length 2, "ab" uses up the first call, so the second delivers "\n" alone.
    const Case cases[] = {
        {"ab\r\ncd", 269, {"ab\r\n", "cd"}},
        {"abcdef", 3, {"abc", "def"}},
        {"abcdefg", 3, {"abc", "def", "g"}},
        {"\n\nx\n", 10, {"\n", "\n", "x\n"}},
        {"ab\ncd", 2, {"ab", "\n", "cd"}},
        {"", 5, {}},
        {"abc", 0, {}},  // nothing asked for, nothing read
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.content) + " / " + std::to_string(c.length));
        fs::path file = dir_ / ("l" + std::to_string(n++));
        qvtest::WriteFileText(file, c.content);
        CFileHandle h(file.string(), 0);
        ASSERT_TRUE(h.IsOpen());
        // The spare bytes keep the check behind the terminator in range: a line has at most length
        // characters, so the highest index used is length + 1.
        std::vector<char> buf(c.length + 8, '#');
        for (const auto& expected : c.lines) {
            std::fill(buf.begin(), buf.end(), '#');
            ASSERT_EQ(h.ReadLine(buf.data(), c.length), expected.size());
            EXPECT_EQ(std::string(buf.data(), expected.size()), expected);
            EXPECT_EQ(buf[expected.size()], '\0');
            EXPECT_EQ(buf[expected.size() + 1], '#') << "wrote past the terminator";
        }
        std::fill(buf.begin(), buf.end(), '#');
        // Rows without lines skip the loop and are tested only here; returning 0 must leave even
        // the terminator unwritten.
        EXPECT_EQ(h.ReadLine(buf.data(), c.length), 0u);
        EXPECT_EQ(std::count(buf.begin(), buf.end(), '#'), static_cast<long>(buf.size())) << "buffer touched";
    }
}
