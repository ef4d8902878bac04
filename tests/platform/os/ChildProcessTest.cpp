// Starting a program from an argument vector: arguments arrive unchanged
// and one by one (no shell splits or expands them), the exit code comes
// back, signals blocked here are not blocked in the child, a program that
// cannot start is told apart, and a child still running when its owner goes
// is ended and collected.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/os/ChildProcess.h"
#include "tests/support/ProcessEnd.h"
#include "tests/support/TempDir.h"

using platform::ChildProcess;

namespace {

std::string Script(const qvtest::TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir.Write(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0700);
    return path.string();
}

TEST(ChildProcess, ArgumentsArriveUnchangedAndTheExitCodeComesBack) {
    qvtest::TempDir dir("child");
    const std::string out = (dir / "args.txt").string();
    const std::string echo = Script(dir, "echo args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$1\"\nexit 7\n");
    const std::vector<std::string> tricky = {"two words", "\"quoted\" 'single'", "-rf", "$HOME;`id`|x", "*", ""};
    std::vector<std::string> argv = {echo, out};
    argv.insert(argv.end(), tricky.begin(), tricky.end());
    auto child = ChildProcess::Start(argv);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->WaitFor(std::chrono::seconds(10)));
    EXPECT_EQ(child->ExitCode(), 7);
    std::string want = "[" + out + "]";
    for (const std::string& a : tricky) want += "[" + a + "]";
    EXPECT_EQ(qvtest::ReadFileText(out), want);
}

TEST(ChildProcess, MissingOrNotExecutableProgramsDoNotStart) {
    qvtest::TempDir dir("child");
    const auto plain = dir.Write("plain", "#!/bin/sh\n");
    ::chmod(plain.c_str(), 0600);
    EXPECT_FALSE(ChildProcess::Start({(dir / "missing").string()}));
    EXPECT_FALSE(ChildProcess::Start({plain.string()}));
    EXPECT_FALSE(ChildProcess::Start({}));
    EXPECT_FALSE(ChildProcess::Start({"sh"}));  // no search of PATH
}

TEST(ChildProcess, ARunningChildIsEndedAndCollectedWhenItsOwnerGoes) {
    qvtest::TempDir dir("child");
    const std::string pidFile = (dir / "pid").string();
    const std::string sleeper = Script(dir, "sleeper", "echo $$ > \"$1\"\nexec sleep 60\n");
    pid_t pid = -1;
    {
        auto child = ChildProcess::Start({sleeper, pidFile});
        ASSERT_TRUE(child);
        EXPECT_FALSE(child->WaitFor(std::chrono::milliseconds(200)));
        EXPECT_FALSE(child->Ended());
        pid = std::stoi(qvtest::ReadFileText(pidFile));
    }
    EXPECT_NE(::kill(pid, 0), 0);  // gone, and collected: no zombie answers
}

TEST(ChildProcess, TheChildDoesNotInheritBlockedSignals) {
    qvtest::TempDir dir("child");
    const std::string selfKill = Script(dir, "self-kill", "kill -TERM $$\nexit 0\n");
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &before), 0);
    auto child = ChildProcess::Start({selfKill});
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->WaitFor(std::chrono::seconds(10)));
    EXPECT_EQ(child->ExitCode(), std::nullopt);  // the signal ended it
}

// Ending a child that leads its own process group ends what it started and
// left running too; a child in our group takes only itself.
TEST(ChildProcess, EndingAChildOfItsOwnGroupEndsWhatItStarted) {
    struct Case {
        ChildProcess::Group group;
        bool grandchildEnds;
    } cases[] = {{ChildProcess::Group::Own, true}, {ChildProcess::Group::Ours, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group == ChildProcess::Group::Own ? "own group" : "our group");
        qvtest::TempDir dir("child");
        const std::string pidFile = (dir / "grandchild").string();
        const std::string starter =
            Script(dir, "starter", "sleep 60 &\necho $! > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\nexec sleep 60\n");
        auto child = ChildProcess::Start({starter, pidFile}, c.group);
        ASSERT_TRUE(child);
        for (int i = 0; i < 500 && !std::filesystem::exists(pidFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const pid_t grandchild = std::stoi(qvtest::ReadFileText(pidFile));
        child->Terminate();
        EXPECT_TRUE(child->Ended());
        // A process killed with its group dies on its own time: it gets a
        // while; one that is not to end is given a short look only.
        EXPECT_EQ(qvtest::ProcessEndsWithin(grandchild, std::chrono::milliseconds(c.grandchildEnds ? 5000 : 300)),
                  c.grandchildEnds);
        if (!c.grandchildEnds) ::kill(grandchild, SIGKILL);
    }
}

}  // namespace
