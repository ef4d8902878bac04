#include "platform/os/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

std::optional<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv) {
    if (argv.empty() || ::access(argv[0].c_str(), X_OK) != 0) return std::nullopt;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child starts with no blocked signals and default dispositions,
    // whatever this process blocks or ignores.
    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) return std::nullopt;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is used as given.
    const int failed = ::posix_spawn(&pid, argv[0].c_str(), nullptr, &attr, args.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    if (failed != 0) return std::nullopt;
    return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), exitCode_(other.exitCode_) {
    other.pid_ = -1;
}

ChildProcess::~ChildProcess() { Terminate(); }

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
    ::kill(pid_, SIGKILL);
    Collect(true);
}

}  // namespace platform
