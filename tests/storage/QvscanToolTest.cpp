// The developer tool qvscan, run as a program: its disk list under
// QUARVELTON_DISK_IMAGES and its sector hashes against dd and sha256sum.
#include "platform/os/BlockDeviceCatalogue.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"
#include "tests/storage/StampedImage.h"
#include "tools/qvscan/Sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

std::string FirstWord(const std::string& s) { return s.substr(0, s.find_first_of(" \t\n")); }

TEST(QvscanSha256, MatchesSha256sumAcrossBlockAndPaddingBoundaries) {
    qvtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (const std::size_t length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 100003}) {
        std::vector<std::uint8_t> data(length);
        for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
        const auto file = dir.path() / "data";
        qvtest::WriteFileBytes(file, data);
        qvscan::Sha256 sha;
        // Pieces of odd sizes, so the block buffering is exercised.
        for (std::size_t off = 0; off < length; off += 37) sha.Update(data.data() + off, std::min<std::size_t>(37, length - off));
        const qvtest::ToolRun ref = qvtest::RunTool({"sha256sum", file.string()});
        ASSERT_EQ(ref.exitCode, 0);
        EXPECT_EQ(sha.HexDigest(), FirstWord(ref.out)) << length;
    }
}

#ifdef QVSCAN_PATH

// Runs qvscan with the blank-separated arguments.
qvtest::ToolRun RunQvscan(const std::string& args, std::vector<std::string> before = {}) {
    before.push_back(QVSCAN_PATH);
    std::istringstream words(args);
    for (std::string w; words >> w;) before.push_back(w);
    return qvtest::RunTool(before);
}

class Qvscan : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.path().empty());
        m_a = m_dir.path() / "a.img";
        m_b = m_dir.path() / "b.img";
        qvtest::WriteFileBytes(m_a, storage_test::StampedBytes(9000));
        qvtest::WriteFileBytes(m_b, storage_test::StampedBytes(1100 * 8));
        m_env.emplace(platform::kDiskImagesVariable, m_a.string() + ":" + m_b.string() + "@4096");
    }

    qvtest::TempDir m_dir;
    std::filesystem::path m_a, m_b;
    std::optional<qvtest::ScopedEnv> m_env;
};

TEST_F(Qvscan, DisksListsExactlyTheImagesWithTheirSizes) {
    const qvtest::ToolRun run = RunQvscan("disks");
    ASSERT_EQ(run.exitCode, 0);
    struct Expected {
        std::filesystem::path path;
        std::string sectorSize;
        std::uintmax_t sectors;
    };
    const Expected expected[] = {{m_a, "512", std::filesystem::file_size(m_a) / 512},
                                 {m_b, "4096", std::filesystem::file_size(m_b) / 4096}};
    std::istringstream lines(run.out);
    std::string line;
    std::size_t row = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        ASSERT_LT(row, std::size(expected)) << line;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        ASSERT_EQ(f.size(), 8u) << line;
        EXPECT_EQ(f[0], std::to_string(row));
        EXPECT_EQ(f[1], expected[row].path.string());
        EXPECT_EQ(f[2], expected[row].sectorSize);
        EXPECT_EQ(f[3], std::to_string(expected[row].sectors));
        EXPECT_EQ(f[5], expected[row].path.filename().string());
        EXPECT_EQ(f[7], "0");  // an image is no USB disk
        ++row;
    }
    EXPECT_EQ(row, std::size(expected));
}

TEST_F(Qvscan, DisksListsAFifoAsUnopenedWithoutWaitingOnIt) {
    const auto fifo = m_dir.path() / "pipe.img";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    qvtest::ScopedEnv env(platform::kDiskImagesVariable, fifo.string() + ":" + m_a.string());
    const qvtest::ToolRun run = RunQvscan("disks", {"timeout", "20"});
    // 124 when the listing waited on the FIFO; 1 as a disk did not open,
    // after listing the others.
    ASSERT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("0\t" + fifo.string() + "\t-\t-\t"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1\t" + m_a.string() + "\t512\t9000\t"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("disk 0 (" + fifo.string() + ") does not open"), std::string::npos) << run.err;
}

// What each command answers for a disk given as an image file, one that
// does not exist, and a --recover folder: exit status and words.
TEST_F(Qvscan, CommandsTakeImageFilesAndSayWhatIsWrong) {
    const std::string image = m_a.string(), missing = (m_dir.path() / "card.img").string();
    const std::string out = (m_dir.path() / "out").string();
    struct Case {
        std::string args;
        int exitCode;
        std::string says;  // in standard error, or standard output when the status is 0
    };
    const Case cases[] = {
        // The README: a disk can be an image file, for read too.
        {"read " + image + " 0 1", 0, ""},
        {"read " + image + " 8999 1", 0, ""},
        {"read " + image + " 9000 1", 1, "pass the end"},
        {"read " + missing + " 0 1", 1, missing + " does not exist"},
        {"read " + image + " x 1", 2, "FIRST and COUNT must be numbers"},
        {"quick " + missing, 1, missing + " does not exist"},
        {"deep " + missing, 1, missing + " does not exist"},
        {"deep " + missing + " --recover " + out, 1, missing + " does not exist"},
        // The image's own folder is no part of the disk it serves.
        {"deep " + image + " --recover " + out, 0, "# recovered 0 files, 0 failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const qvtest::ToolRun run = RunQvscan(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE((c.exitCode == 0 ? run.out : run.err).find(c.says), std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.err.find("neither a disk number"), std::string::npos) << run.err;
    }
    // read hashes an image file as it hashes the same disk by number.
    EXPECT_EQ(FirstWord(RunQvscan("read " + image + " 3 100").out), FirstWord(RunQvscan("read 0 3 100").out));
}

TEST_F(Qvscan, ReadHashesMatchDdOfTheSameBytes) {
    struct Case {
        int disk;
        std::int64_t first, count;
    };
    // Spans across the tool's 4 MiB read chunks and up to the last sector.
    const Case cases[] = {{0, 0, 1}, {0, 0, 9000}, {0, 1, 8193}, {0, 8999, 1}, {1, 0, 1100}, {1, 3, 1025}, {1, 1099, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.disk << ": " << c.first << "+" << c.count);
        const auto& image = c.disk == 0 ? m_a : m_b;
        const int ss = c.disk == 0 ? 512 : 4096;
        const qvtest::ToolRun ours =
            RunQvscan("read " + std::to_string(c.disk) + " " + std::to_string(c.first) + " " + std::to_string(c.count));
        const qvtest::ToolRun bytes =
            qvtest::RunTool({"dd", "if=" + image.string(), "bs=" + std::to_string(ss), "skip=" + std::to_string(c.first),
                             "count=" + std::to_string(c.count), "status=none"});
        ASSERT_EQ(bytes.exitCode, 0);
        const qvtest::ToolRun dd = qvtest::RunTool({"sha256sum"}, {.stdinText = bytes.out});
        ASSERT_EQ(ours.exitCode, 0);
        ASSERT_EQ(dd.exitCode, 0);
        EXPECT_EQ(FirstWord(ours.out), FirstWord(dd.out));
        EXPECT_EQ(FirstWord(ours.out).size(), 64u);
    }
}

TEST_F(Qvscan, ReadRefusesWhatItCannotRead) {
    for (const char* args : {"read 2 0 1", "read 0 8999 2", "read 0 9001 0", "read 0 x 1", "read 0 -1 1", "read 0 0"})
        EXPECT_NE(RunQvscan(args).exitCode, 0) << args;
    EXPECT_NE(RunQvscan("nosuchcommand").exitCode, 0);
}

TEST_F(Qvscan, DeepExitCodesAndClosingLine) {
    struct Case {
        const char* args;
        int exitCode;
    };
    // Disk 0 holds no file system the linked deep searches rebuild: the scan
    // ends with nothing found, and says so in its counts.
    const Case cases[] = {{"deep 0", 0}, {"deep", 2}, {"deep 0 --partition x", 2}, {"deep 0 extra", 2}, {"deep 99", 2}};
    for (const Case& c : cases) {
        const qvtest::ToolRun run = RunQvscan(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args;
        if (c.exitCode == 0) {
            EXPECT_NE(run.out.find("# 0 files, 0 nodes in "), std::string::npos) << run.out;
        }
    }
}

// The usage names --check for both scans, and says what it does: a wrong
// argument prints the scan's own usage with it.
TEST_F(Qvscan, UsageNamesTheCheckOfGuessedFiles) {
    const qvtest::ToolRun all = RunQvscan("");
    EXPECT_EQ(all.exitCode, 2);
    for (const char* line : {"quick DISK [--partition N] [--check] [--recover DIR]",
                             "deep DISK [--partition N] [--check] [--recover DIR] [--max-carved N]",
                             "is \"not checked\" unless --check checks its bytes first"})
        EXPECT_NE(all.err.find(line), std::string::npos) << line << "\n" << all.err;
    for (const char* command : {"quick", "deep"}) {
        const qvtest::ToolRun wrong = RunQvscan(std::string(command) + " 0 --chek");
        EXPECT_EQ(wrong.exitCode, 2) << command;
        EXPECT_NE(wrong.err.find(std::string("usage: qvscan ") + command + " DISK [--partition N] [--check]"),
                  std::string::npos)
            << wrong.err;
    }
}

// A command line that is wrong prints the command's whole usage line, the
// one the help gives: an option left without its value is named there too.
TEST_F(Qvscan, AWrongCommandLinePrintsEveryOptionOfItsCommand) {
    const std::string help = RunQvscan("").err;
    const auto helpLine = [&help](const std::string& command) {
        const std::size_t at = help.find("\n  " + command + " ");
        if (at == std::string::npos) return std::string();
        return help.substr(at + 3, help.find('\n', at + 1) - at - 3);
    };
    ASSERT_NE(helpLine("deep").find("[--max-carved N]"), std::string::npos) << help;
    struct Case {
        const char* args;
        const char* command;
    } cases[] = {
        {"deep 0 --max-carved", "deep"}, {"deep 0 --recover", "deep"},    {"deep 0 --partition", "deep"},
        {"deep", "deep"},                {"quick 0 --recover", "quick"}, {"quick 0 --max-carved 3", "quick"},
        {"read 0 1", "read"},
    };
    for (const Case& c : cases) {
        const qvtest::ToolRun wrong = RunQvscan(c.args);
        EXPECT_EQ(wrong.exitCode, 2) << c.args;
        EXPECT_EQ(wrong.err, "usage: qvscan " + helpLine(c.command) + "\n") << c.args;
    }
}

// An empty image and one shorter than a sector: both scans say what is
// wrong with the disk instead of an end code.
TEST_F(Qvscan, EmptyAndTinyImagesSayWhatIsWrong) {
    struct Case {
        const char* command;
        std::size_t bytes;
        const char* says;
    };
    const Case cases[] = {
        {"deep", 0, "the disk is empty (0 bytes)"},
        {"quick", 0, "the disk is empty (0 bytes)"},
        {"deep", 300, "the disk is too small to hold a file system (300 bytes)"},
        {"quick", 300, "the disk is too small to hold a file system (300 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.bytes));
        const auto image = m_dir.path() / ("small" + std::to_string(c.bytes) + ".img");
        qvtest::WriteFileBytes(image, std::vector<std::uint8_t>(c.bytes, 0x5A));
        const qvtest::ToolRun run = RunQvscan(std::string(c.command) + " " + image.string());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("code 0x"), std::string::npos) << run.err;
    }
}

// The disk of the catalogue that holds `folder`, as `qvscan disks` numbers
// it; nullopt when its file system names no disk of its own (a memory or
// layered file system) or the catalogue does not list that disk.
std::optional<std::string> DiskHolding(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || ::major(st.st_dev) == 0) return std::nullopt;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::canonical(
        "/sys/dev/block/" + std::to_string(::major(st.st_dev)) + ":" + std::to_string(::minor(st.st_dev)), ec);
    if (ec) return std::nullopt;
    if (std::filesystem::exists(dir / "partition", ec)) dir = dir.parent_path();
    const std::string device = "/dev/" + dir.filename().string();
    std::istringstream lines(RunQvscan("disks").out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && line.compare(tab + 1, device.size() + 1, device + "\t") == 0)
            return line.substr(0, tab);
    }
    return std::nullopt;
}

// A --recover folder on the very disk a scan reads is refused before the
// scan, and nothing is made there: the tool never writes to that disk.
TEST(QvscanRecoverTarget, AFolderOnTheScannedDiskIsRefused) {
    const qvtest::ScopedEnv real(platform::kDiskImagesVariable, std::nullopt);
    qvtest::TempDir dir;
    const std::optional<std::string> disk = DiskHolding(dir.path());
    if (!disk) GTEST_SKIP() << "the temporary folder lies on no disk the catalogue lists";
    const std::filesystem::path out = dir.path() / "out";
    for (const char* command : {"quick", "deep"}) {
        SCOPED_TRACE(command);
        const qvtest::ToolRun run = RunQvscan(std::string(command) + " " + *disk + " --recover " + out.string());
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(out.string() + " lies on the disk being scanned"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

#else

TEST(Qvscan, NeedsTheToolBuilt) { GTEST_SKIP() << "qvscan is not part of this build (tools/qvscan missing)"; }

#endif

}  // namespace
