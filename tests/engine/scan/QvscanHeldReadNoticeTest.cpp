// What qvscan says while the disk holds a read: on its error output, that it
// waits for the disk, where the disk is slow and for how long, then that the
// read came back and it goes on; on a terminal, the deep scan's progress
// line says where the disk is slow and for how long instead. The held read
// is made here as the disk's reading thread marks one.
#include "storage/DiskHeldRead.h"
#include "tools/qvscan/DeepProgress.h"
#include "tools/qvscan/HeldReadNotice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

// A pipe whose write end is a stream, as the tool's error output may be.
class StreamPipe {
public:
    StreamPipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        read_ = fds[0];
        stream_ = ::fdopen(fds[1], "w");
    }
    ~StreamPipe() {
        if (stream_) std::fclose(stream_);
        if (read_ >= 0) ::close(read_);
    }
    StreamPipe(const StreamPipe&) = delete;
    StreamPipe& operator=(const StreamPipe&) = delete;

    std::FILE* Stream() { return stream_; }
    // What came so far, once it holds `text` after byte `from` (false after
    // a bound against a hang: the text never came).
    bool WaitFor(const std::string& text, std::size_t from = 0) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (said_.find(text, from) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left <= 0ms) return false;
            pollfd p{read_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(read_, buffer, sizeof buffer);
            if (n <= 0) return false;
            said_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    // What is in the pipe now, without waiting.
    const std::string& Drain() {
        for (;;) {
            pollfd p{read_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::read(read_, buffer, sizeof buffer);
            if (n <= 0) break;
            said_.append(buffer, static_cast<std::size_t>(n));
        }
        return said_;
    }
    const std::string& Said() const { return said_; }

private:
    int read_ = -1;
    std::FILE* stream_ = nullptr;
    std::string said_;
};

TEST(QvscanHeldReadNotice, AHeldReadIsSaidWithWhereAndHowLongAndItsReturn) {
    struct Case {
        const char* name;
        bool terminal;  // the deep scan's progress line is drawn
        bool failed;    // the read comes back failing (a bad sector the drive gave up)
        bool started = true;  // the scan said it started (its first blocks are read before)
    };
    const Case cases[] = {{"lines of their own on the error output", false, false},
                          {"lines of their own, the read failing", false, true},
                          {"the deep scan's line on a terminal", true, false},
                          {"the deep scan's line before the scan said it started", true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamPipe errors, terminal;
        // Said at once, here: the test makes the read and ends it.
        const qvscan::HeldReadNotice notice("deep", errors.Stream(), {0ms, 1h});
        std::optional<qvscan::DeepProgress> progress;
        if (c.terminal) {
            progress.emplace(1 << 20, 512, terminal.Stream(), [] { return std::int64_t{0}; });
            ProgressRecord starts;
            starts.kind = kProgressScanStarts;
            starts.total = 257;
            if (c.started) progress->OnProgress(&starts);
        }
        std::optional<disk_held_read::Scope> held(std::in_place, 40000, 8);
        if (c.terminal) {
            ASSERT_TRUE(terminal.WaitFor("the disk is slow on the read of sectors 40000 to 40007: waiting 0:00:0")) << terminal.Said();
            EXPECT_NE(terminal.Said().find(" for its answer"), std::string::npos) << terminal.Said();
            const std::size_t slow = terminal.Said().rfind('\r');
            held.reset();
            // Drawn again once it came back, without the words.
            ASSERT_TRUE(terminal.WaitFor("\r", slow + 1)) << terminal.Said();
            ASSERT_TRUE(terminal.WaitFor("\x1b[K", terminal.Said().rfind('\r'))) << terminal.Said();
            const std::string last = terminal.Said().substr(terminal.Said().rfind('\r'));
            EXPECT_EQ(last.find("slow"), std::string::npos) << last;
            progress.reset();
            EXPECT_EQ(errors.Drain(), "") << "the line says it: no lines of their own";
        } else {
            ASSERT_TRUE(errors.WaitFor("\n")) << errors.Said();
            EXPECT_EQ(errors.Said().rfind("qvscan deep: waiting for the disk: it is slow on the read of sectors 40000 to "
                                          "40007, and its answer has been waited for 0:00:0",
                                          0),
                      0u)
                << errors.Said();
            EXPECT_NE(errors.Said().find("Ctrl-C stops and lists what was found"), std::string::npos) << errors.Said();
            const std::size_t waited = errors.Said().size();
            if (c.failed) held->Failed(40003);
            held.reset();
            // A read the drive gave up is not said to be answered.
            const char* back = c.failed ? "qvscan deep: the read of sectors 40000 to 40007 failed at sector 40003 after 0:00:0"
                                        : "qvscan deep: the disk answered the read of sectors 40000 to 40007 after 0:00:0";
            ASSERT_TRUE(errors.WaitFor(back, waited)) << errors.Said();
            EXPECT_TRUE(errors.WaitFor("; going on\n", waited)) << errors.Said();
            EXPECT_EQ(errors.Said().find("answered", waited) == std::string::npos, c.failed) << errors.Said();
        }
    }
}

}  // namespace
