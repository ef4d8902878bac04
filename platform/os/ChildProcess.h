// A program started from an argument vector, never through a shell: each
// argument reaches the program as it is, whatever spaces, quotes or dashes it
// holds. The object owns the child: going out of scope ends a child that is
// still running and collects it, so no zombie is left behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
public:
    // Own: the child leads a process group of its own, and ending it ends
    // every process of that group (what the child started and left running).
    enum class Group { Ours, Own };

    // Starts argv[0] (a path; no search of PATH) with argv as its arguments.
    // nullopt when it cannot be started (missing, not executable ...).
    static std::optional<ChildProcess> Start(const std::vector<std::string>& argv, Group group = Group::Ours);
    // As Start, with the child's standard output going to a pipe this object
    // reads through ReadOutput.
    static std::optional<ChildProcess> StartWithOutput(const std::vector<std::string>& argv,
                                                       Group group = Group::Ours);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Waits up to `timeout` for the child to end; true when it has ended.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Ends a running child (SIGKILL; with its group when it leads its own)
    // and collects it.
    void Terminate();
    // The exit code of a child that ended normally; nullopt while it runs or
    // when a signal ended it.
    std::optional<int> ExitCode() const { return exitCode_; }
    bool Ended() const { return pid_ < 0; }
    // What the child wrote since the last call, without waiting; empty when
    // nothing is there or its output is not ours.
    std::string ReadOutput();

private:
    ChildProcess(pid_t pid, int output, bool ownGroup) : pid_(pid), output_(output), ownGroup_(ownGroup) {}
    static std::optional<ChildProcess> Spawn(const std::vector<std::string>& argv, bool captureOutput, Group group);
    bool Collect(bool block);

    pid_t pid_ = -1;
    int output_ = -1;  // read end of the child's standard output
    bool ownGroup_ = false;
    std::optional<int> exitCode_;
};

}  // namespace platform
