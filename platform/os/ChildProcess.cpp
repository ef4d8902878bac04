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
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is used as given.
    if (::posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ) != 0) return std::nullopt;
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
