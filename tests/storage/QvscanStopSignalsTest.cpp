// qvscan stopped by the signals a script or a closed terminal sends: TERM
// (what `timeout` and a shutdown send) and HUP (the terminal went away) stop
// it as Ctrl-C does, while the drive holds a read: what was found is listed,
// nothing more is read, and the status is 128 plus the signal's number.
#include "tests/storage/BitmapDiskImage.h"
#include "tests/support/FuseImage.h"
#include "tests/support/ProcessEnd.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifdef QVSCAN_PATH

namespace fs = std::filesystem;

constexpr std::uint64_t kSector = 512;
// Past the first block the deep scan reads: the bitmap is found before it.
constexpr std::uint64_t kHeldSector = 40000;

// The process of thread `tid`; -1 when it is gone.
long ProcessOf(pid_t tid) {
    const std::string status = qvtest::ReadFileText("/proc/" + std::to_string(tid) + "/status");
    const std::size_t at = status.find("\nTgid:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

struct HeldRun {
    qvtest::ToolRun tool;
    qvtest::FuseImage::Status fuse;
    std::string skip;
};

// Runs qvscan over the image served through FUSE; the first read of
// kHeldSector is held, and `signal` is sent to the process as it is. The
// held read is let go (failed) once the tool's main thread has ended, so
// that its process can end.
HeldRun RunWithHeldRead(const std::vector<std::string>& args, const fs::path& image, const fs::path& scratch,
                        int signal) {
    HeldRun run;
    qvtest::FuseImage fuse(image, scratch / "mnt");
    if (!fuse.SkipReason().empty()) {
        run.skip = fuse.SkipReason();
        return run;
    }
    std::atomic<pid_t> process{0};
    fuse.SetSlowAreas({{kHeldSector * kSector, (kHeldSector + 1) * kSector, 1, 0}},
                      [signal, &process](int, std::uint32_t pid) {
                          const long owner = ProcessOf(static_cast<pid_t>(pid));
                          if (owner <= 0) return;
                          process = static_cast<pid_t>(owner);
                          ::kill(static_cast<pid_t>(owner), signal);
                      });
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock hold(lock);
        // The main thread's end is looked at every few milliseconds.
        while (!ended.wait_for(hold, std::chrono::milliseconds(10), [&] { return done; })) {
            const pid_t pid = process.load();
            if (pid != 0 && fuse.Now().held > 0 && qvtest::ProcessEndsWithin(pid, std::chrono::milliseconds(0)))
                fuse.FailSlowReads();
        }
    });
    std::vector<std::string> argv = {QVSCAN_PATH};
    for (const std::string& a : args) argv.push_back(a == "IMAGE" ? fuse.Path().string() : a);
    run.tool = qvtest::RunTool(argv);
    run.fuse = fuse.Now();
    {
        std::lock_guard hold(lock);
        done = true;
    }
    ended.notify_all();
    guard.join();
    return run;
}

TEST(QvscanStopSignals, TermAndHupWhileTheDriveHoldsAReadListWhatWasFound) {
    struct Case {
        const char* name;
        int signal;
        int status;
        bool recover;
    };
    const Case cases[] = {
        {"TERM in the deep scan", SIGTERM, 143, false},
        {"HUP in the deep scan", SIGHUP, 129, false},
        {"TERM in a deep scan that was to recover", SIGTERM, 143, true},
    };
    qvtest::TempDir dir("qvsignals");
    const fs::path image = storage_test::MakeBitmapImage(dir, 32 << 20);
    ASSERT_FALSE(image.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir scratch("qvsignals");
        std::vector<std::string> args = {"deep", "IMAGE"};
        if (c.recover) args.insert(args.end(), {"--recover", (scratch.path() / "out").string()});
        const HeldRun run = RunWithHeldRead(args, image, scratch.path(), c.signal);
        if (!run.skip.empty()) GTEST_SKIP() << run.skip;
        EXPECT_EQ(run.tool.exitCode, c.status) << run.tool.out << run.tool.err;
        // What the scan found before the held read is listed, and where it stopped.
        EXPECT_NE(run.tool.out.find(".BMP\t"), std::string::npos) << run.tool.out;
        EXPECT_NE(run.tool.out.find("\n# Stopped at sector "), std::string::npos) << run.tool.out;
        if (c.recover) {
            EXPECT_NE(run.tool.out.find("# not recovered: the scan was stopped"), std::string::npos) << run.tool.out;
        }
        EXPECT_EQ(run.fuse.slowReads, 1u) << "the held sector was read again after the stop";
    }
}

#endif  // QVSCAN_PATH

}  // namespace
