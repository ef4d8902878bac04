// qvscan deep as a person runs it at a terminal: the progress line on a
// terminal's standard error and none in a pipe, with the same listing either
// way; and Ctrl-C in the middle of a long scan, which lists what was found so
// far and exits normally. Standard error is a pseudo-terminal, standard
// output a pipe, as when a listing is redirected to a file.
#include "tests/storage/BitmapDiskImage.h"
#include "tests/support/FailingReads.h"
#include "tests/support/FuseImage.h"
#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

#ifdef QVSCAN_PATH

using storage_test::Bitmap;

std::filesystem::path MakeImage(const qvtest::TempDir& dir, std::uint64_t bytes) {
    return storage_test::MakeBitmapImage(dir, bytes);
}

struct TerminalRun {
    std::string out;       // standard output (a pipe)
    std::string terminal;  // what reached the terminal on standard error
    int status = -1;       // as waitpid gives it
    bool timedOut = false;
};

// Runs qvscan with standard error on a pseudo-terminal (or, without
// `terminal`, a pipe). With `interrupt`, sends SIGINT once the progress line
// counts the bitmap, found in the first block. `env` ("NAME=value") is added
// to its environment; `onError` is told what reached standard error so far,
// each time more came. A run still going at the deadline is killed, and
// `onDeadline` lets go of whatever the test's disk holds it in.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, bool interrupt, const std::vector<std::string>& env = {},
                          const std::function<void(const std::string&)>& onError = {}, bool terminal = true,
                          const std::function<void()>& onDeadline = {}) {
    TerminalRun run;
    int master = -1, slave = -1, out[2];
    if (terminal) {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    } else {
        int err[2];
        if (::pipe(err) != 0) return run;
        master = err[0];
        slave = err[1];
    }
    if (::pipe(out) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, STDIN_FILENO);
        ::close(master);
        ::close(out[0]);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(out[1]);
    // Far longer than a stopped scan needs; a scan the signal did not stop
    // runs past it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool signalled = false;
    pollfd fds[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.terminal, &run.out};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            if (onDeadline) onDeadline();
            break;
        }
        if (::poll(fds, 2, 200) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
                if (i == 0 && onError) onError(run.terminal);
            } else {  // the end, or EIO once the child has closed the terminal
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (interrupt && !signalled && run.terminal.find("candidates by content: 1") != std::string::npos) {
            ::kill(pid, SIGINT);
            signalled = true;
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    ::waitpid(pid, &run.status, 0);
    return run;
}

bool ListsBitmap(const std::string& listing) { return listing.find(".bmp") != std::string::npos ||
                                                      listing.find(".BMP") != std::string::npos; }

TEST(QvscanDeepTerminal, ShowsProgressOnATerminalAndNothingExtraInAPipe) {
    qvtest::TempDir dir("qvdeeptty");
    const auto image = MakeImage(dir, 64ull << 20);
    ASSERT_FALSE(image.empty());

    const TerminalRun tty = RunOnTerminal({QVSCAN_PATH, "deep", image.string()}, false);
    ASSERT_FALSE(tty.timedOut);
    ASSERT_TRUE(WIFEXITED(tty.status) && WEXITSTATUS(tty.status) == 0) << tty.terminal;
    const std::string total = "131072/131072 sectors 100.0%";
    EXPECT_NE(tty.terminal.find("\r0/131072 sectors   0.0%"), std::string::npos) << tty.terminal;
    EXPECT_NE(tty.terminal.find("\r" + total), std::string::npos) << tty.terminal;
    EXPECT_NE(tty.terminal.find("files found: 1"), std::string::npos) << tty.terminal;

    const qvtest::ToolRun piped = qvtest::RunTool({QVSCAN_PATH, "deep", image.string()});
    ASSERT_TRUE(piped.Ok()) << piped.Describe();
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(ListsBitmap(piped.out)) << piped.out;
    EXPECT_EQ(qvtest::WithoutTiming(tty.out), qvtest::WithoutTiming(piped.out));
}

// A FAT16 volume holding three bitmaps: the volume's search finds them as
// its files and the carver as carved ones, which the results merge into one
// listing of three.
std::filesystem::path MakeFatImage(const qvtest::TempDir& dir) {
    const auto path = dir / "fat.img";
    if (!qvtest::RunTool({"mkfs.fat", "-C", "-F", "16", "-S", "512", "-s", "4", path.string(), "32768"}).Ok()) return {};
    for (int i = 0; i < 3; ++i) {
        auto bmp = Bitmap();
        bmp[100] = static_cast<std::uint8_t>(i);
        const auto file = dir / ("p" + std::to_string(i) + ".bmp");
        if (!qvtest::WriteFileBytes(file, bmp) ||
            !qvtest::RunTool({"mcopy", "-i", path.string(), file.string(), "::/" + file.filename().string()}).Ok())
            return {};
    }
    return path;
}

TEST(QvscanDeepTerminal, TheProgressLineEndsCountingTheFilesListed) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy");
    qvtest::TempDir dir("qvdeepcount");
    struct Case {
        const char* name;
        std::filesystem::path image;
    };
    const Case cases[] = {
        {"one carved bitmap", MakeImage(dir, 64ull << 20)},
        {"a volume's files the carver finds too", MakeFatImage(dir)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.image.empty());
        const TerminalRun tty = RunOnTerminal({QVSCAN_PATH, "deep", c.image.string()}, false);
        ASSERT_FALSE(tty.timedOut);
        long long listed = -1;
        const std::size_t total = tty.out.rfind("\n# ");
        ASSERT_NE(total, std::string::npos) << tty.out;
        ASSERT_EQ(std::sscanf(tty.out.c_str() + total, "\n# %lld files", &listed), 1) << tty.out;
        EXPECT_GT(listed, 0) << tty.out;
        // The line's last drawing, up to its end (the terminal ends lines
        // with "\r\n" too).
        const std::size_t drawn = tty.terminal.rfind("files found: ");
        ASSERT_NE(drawn, std::string::npos) << tty.terminal;
        const std::size_t last = tty.terminal.rfind('\r', drawn);
        ASSERT_NE(last, std::string::npos) << tty.terminal;
        const std::string line = tty.terminal.substr(last, tty.terminal.find("\x1b[K", last) - last);
        EXPECT_NE(line.find("  files found: " + std::to_string(listed)), std::string::npos) << line << "\n" << tty.out;
        // No drawing before it counts more files than the listing holds.
        for (std::size_t at = tty.terminal.find("files found: "); at != std::string::npos;
             at = tty.terminal.find("files found: ", at + 1))
            EXPECT_LE(std::atoll(tty.terminal.c_str() + at + 13), listed) << tty.terminal;
    }
}

#ifdef QV_FAILING_READS_LIB
TEST(QvscanDeepTerminal, TheProgressLineSaysTheSectorsThatDidNotRead) {
    // A dead band over a third of the disk: the line counts what the disk
    // could not read, as the listing's note does.
    qvtest::TempDir dir("qvdeepbad");
    const auto image = MakeImage(dir, 64ull << 20);
    ASSERT_FALSE(image.empty());
    const auto env = qvtest::FailingReadsEnv(QV_FAILING_READS_LIB, image, "40000-80000", dir / "failed-reads");
    const TerminalRun tty = RunOnTerminal({QVSCAN_PATH, "deep", image.string()}, false, env);
    ASSERT_FALSE(tty.timedOut);
    long long unread = -1, areas = -1, stepped = -1;
    const std::size_t note = tty.out.find("# Unreadable areas met: ");
    ASSERT_NE(note, std::string::npos) << tty.out;
    ASSERT_EQ(std::sscanf(tty.out.c_str() + note, "# Unreadable areas met: %lld sectors did not read (%lld areas); %lld sectors",
                          &unread, &areas, &stepped),
              3);
    const std::size_t at = tty.terminal.rfind("\r131072/131072 sectors 100.0%");
    ASSERT_NE(at, std::string::npos) << tty.terminal;
    const std::string last = tty.terminal.substr(at, tty.terminal.find("\x1b[K", at) - at);
    EXPECT_NE(last.find("  " + std::to_string(unread + stepped) + " sectors not read"), std::string::npos) << last;
}
#endif

// The sectors "A to B" (or the one "A") that follow `words` in `text`, and
// the sector after "failed at sector " when it follows them.
struct SaidRead {
    long long first = -1, last = -1, failedAt = -1;
};
SaidRead ReadAfter(const std::string& text, const std::string& words) {
    SaidRead said;
    const std::size_t at = text.find(words);
    if (at == std::string::npos) return said;
    const char* p = text.c_str() + at + words.size();
    char* end = nullptr;
    if (std::strncmp(p, "sectors ", 8) == 0) {
        said.first = std::strtoll(p + 8, &end, 10);
        if (std::strncmp(end, " to ", 4) == 0) said.last = std::strtoll(end + 4, &end, 10);
    } else if (std::strncmp(p, "sector ", 7) == 0) {
        said.first = said.last = std::strtoll(p + 7, &end, 10);
    }
    if (end && std::strncmp(end, " failed at sector ", 18) == 0) said.failedAt = std::strtoll(end + 18, nullptr, 10);
    return said;
}

// A read the drive holds in the first blocks of a deep scan is said from
// its fifth second on, on a terminal in the progress line (the scan has not
// yet said that it started), and in lines of their own in a pipe; the words
// name the request's sectors, and a read that fails, also one that
// delivered the sectors before its bad one, is said to have failed, at the
// sector where it did. The drive fails the read once it has been said.
TEST(QvscanDeepTerminal, AHeldReadIsSaidWithItsSectorsAndAFailedOneAsFailed) {
    struct Case {
        const char* name;
        bool terminal;
        std::uint64_t bad;  // the sector the drive holds, then fails
        bool answersShort;  // the read delivers the sectors before it
        const char* waiting;  // the words before the sectors while it is held
        const char* back;     // the words before the sectors once it failed; none on a terminal
    };
    const Case cases[] = {
        {"terminal, sector 3000", true, 3000, false, "the disk is slow on the read of ", nullptr},
        {"terminal, a read that delivers part", true, 11100, true, "the disk is slow on the read of ", nullptr},
        {"pipe, sector 3000", false, 3000, false, "waiting for the disk: it is slow on the read of ",
         "qvscan deep: the read of "},
        {"pipe, a read that delivers part", false, 11100, true, "waiting for the disk: it is slow on the read of ",
         "qvscan deep: the read of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir("qvdeepheld");
        const auto image = MakeImage(dir, 64ull << 20);
        ASSERT_FALSE(image.empty());
        qvtest::FuseImage fuse(image, dir / "mnt");
        if (!fuse.SkipReason().empty()) GTEST_SKIP() << fuse.SkipReason();
        const qvtest::FuseImage::SlowArea held{c.bad * 512, (c.bad + 1) * 512, -1, 1 << 30, c.answersShort};
        fuse.SetSlowAreas({held});
        bool failed = false;
        // Once said, the read fails, and so does every read of the sector
        // after it; also should it never be said, once the run was killed.
        const auto fail = [&] {
            failed = true;
            auto atOnce = held;
            atOnce.asksBeforeFailing = 0;
            fuse.SetSlowAreas({atOnce});
            fuse.FailSlowReads();
        };
        const auto onError = [&](const std::string& said) {
            if (!failed && said.find(c.waiting) != std::string::npos) fail();
        };
        const TerminalRun run = RunOnTerminal({QVSCAN_PATH, "deep", fuse.Path().string()}, false,
                                              {"QUARVELTON_ASK_AGAIN_MS=0,0,0"}, onError, c.terminal, fail);
        ASSERT_FALSE(run.timedOut) << "the held read was never said\n" << run.terminal;
        ASSERT_TRUE(WIFEXITED(run.status)) << run.terminal;
        const SaidRead waiting = ReadAfter(run.terminal, c.waiting);
        EXPECT_LE(waiting.first, static_cast<long long>(c.bad)) << run.terminal;
        EXPECT_GE(waiting.last, static_cast<long long>(c.bad)) << run.terminal;
        if (c.terminal) {
            EXPECT_EQ(run.terminal.find("qvscan deep: waiting for the disk"), std::string::npos) << run.terminal;
        } else {
            const SaidRead back = ReadAfter(run.terminal, c.back);
            EXPECT_EQ(back.first, waiting.first) << run.terminal;
            EXPECT_EQ(back.last, waiting.last) << run.terminal;
            EXPECT_GE(back.failedAt, waiting.first) << run.terminal;
            EXPECT_LE(back.failedAt, static_cast<long long>(c.bad)) << run.terminal;
            if (c.answersShort) {
                EXPECT_GT(back.failedAt, waiting.first) << run.terminal;
            }
            EXPECT_EQ(run.terminal.find("answered the read"), std::string::npos) << run.terminal;
        }
        EXPECT_TRUE(ListsBitmap(run.out)) << run.out;
    }
}

TEST(QvscanDeepTerminal, CtrlCStopsALongScanAndListsWhatWasFound) {
    qvtest::TempDir dir("qvdeepint");
    // Sparse: a terabyte takes far longer than the test waits, even as holes.
    const std::uint64_t bytes = 1ull << 40;
    const auto image = MakeImage(dir, bytes);
    ASSERT_FALSE(image.empty());
    const auto out = dir / "out";

    const TerminalRun run = RunOnTerminal({QVSCAN_PATH, "deep", image.string(), "--recover", out.string()}, true);
    ASSERT_FALSE(run.timedOut) << "the scan did not stop on SIGINT";
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
    EXPECT_EQ(WEXITSTATUS(run.status), 130) << "a stop is said in the exit status\n" << run.terminal;
    EXPECT_NE(run.terminal.find("qvscan deep: stopped after "), std::string::npos) << run.terminal;
    EXPECT_TRUE(ListsBitmap(run.out)) << run.out;
    // A stop leaves the disk alone: nothing is written after it, and the
    // listing says so and how to recover the files.
    EXPECT_FALSE(std::filesystem::exists(out) && !std::filesystem::is_empty(out));
    EXPECT_NE(run.out.find("# not recovered: the scan was stopped, so nothing was written; run the command again"),
              std::string::npos)
        << run.out;
}

#endif

}  // namespace
