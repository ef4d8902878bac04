#include "platform/os/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

std::optional<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv, Group group) {
    return Spawn(argv, false, group);
}

std::optional<ChildProcess> ChildProcess::StartWithOutput(const std::vector<std::string>& argv, Group group) {
    return Spawn(argv, true, group);
}

std::optional<ChildProcess> ChildProcess::Spawn(const std::vector<std::string>& argv, bool captureOutput,
                                                Group group) {
    if (argv.empty() || ::access(argv[0].c_str(), X_OK) != 0) return std::nullopt;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (captureOutput && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
    const auto closePipe = [&] {
        for (int& fd : pipeEnds)
            if (fd >= 0) ::close(fd), fd = -1;
    };
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        closePipe();
        return std::nullopt;
    }
    // The child's end loses O_CLOEXEC through dup2; its copy of the pipe's
    // ends is closed at exec, so only its standard output stays.
    if (captureOutput) ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The child starts with no blocked signals and default dispositions,
    // whatever this process blocks or ignores.
    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        closePipe();
        return std::nullopt;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (group == Group::Own) {
        // Group id 0: the child's own id.
        ::posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    ::posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is used as given.
    const int failed = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    pipeEnds[1] = -1;
    if (failed != 0) {
        closePipe();
        return std::nullopt;
    }
    return ChildProcess(pid, pipeEnds[0], group == Group::Own);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), output_(other.output_), ownGroup_(other.ownGroup_), exitCode_(other.exitCode_) {
    other.pid_ = -1;
    other.output_ = -1;
}

ChildProcess::~ChildProcess() {
    Terminate();
    if (output_ >= 0) ::close(output_);
}

std::string ChildProcess::ReadOutput() {
    std::string out;
    if (output_ < 0) return out;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;  // nothing more now (EAGAIN), the end, or an error
    }
    return out;
}

bool ChildProcess::Collect(bool block) {
    if (pid_ < 0) return true;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    if (got == pid_ && WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    pid_ = -1;  // collected (or no longer ours to collect)
    return true;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Collect(false)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ChildProcess::Terminate() {
    if (pid_ < 0 || Collect(false)) return;
    // The child is not collected yet, so its id still names its group.
    if (ownGroup_) ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    Collect(true);
}

}  // namespace platform
