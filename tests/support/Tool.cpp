/*
 * Runs a command-line tool to its end, feeding its stdin and collecting stdout, stderr and the
 * exit code. RunTool resolves the program with FindTool, joins three pipes to the child's standard
 * streams and spawns it with the list from Environment. Exchange then moves the data until both
 * outputs have closed, and only after that is the child waited for. The parent must drop its
 * copies of the child's pipe ends before Exchange, or the outputs would never reach their end.
 */
#include "tests/support/Tool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace qvtest {

namespace {

// Both ends of a pipe, closed when the object goes.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        // Close-on-exec keeps the child from inheriting the original ends; otherwise it would hold
        // the write end of its own stdin and never see the input end. The dup2 copies on 0, 1 and
        // 2 stay open.
        if (::pipe2(fd, O_CLOEXEC) != 0) fd[0] = fd[1] = -1;
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool Ok() const { return fd[0] >= 0; }
    void CloseRead() {
        if (fd[0] >= 0) ::close(fd[0]);
        // The -1 makes a second close harmless and tells Exchange that this end is done.
        fd[0] = -1;
    }
    void CloseWrite() {
        if (fd[1] >= 0) ::close(fd[1]);
        fd[1] = -1;
    }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    // Keeps the '=' in the name: "PATH=/bin" gives "PATH=", which cannot match a longer name such
    // as "PATHEXT=".
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    auto replaced = [&](const std::string& entry) {
        if (name(entry) == "MTOOLS_SKIP_CHECK=") return true;
        for (const auto& e : extra)
            if (name(e) == name(entry)) return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    env.emplace_back("MTOOLS_SKIP_CHECK=1");
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into `words`, which must stay alive and unchanged while they are used; the
// closing null marks the end of the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> out;
    for (auto& w : words) out.push_back(w.data());
    out.push_back(nullptr);
    return out;
}

// Feeds stdin and drains stdout and stderr together, so that a tool blocked
// on a full pipe never waits for us while we wait for it.
void Exchange(Pipe& in, Pipe& out, Pipe& err, const ToolInput& toolInput, ToolRun& run) {
    const std::string& input = toolInput.stdinText;
    std::size_t written = 0;
    if (input.empty()) in.CloseWrite();
    // Ends when both outputs are closed, even with input left over, so a tool may ignore its
    // stdin.
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        // poll skips negative descriptors and sets their revents to 0, so closed ends can stay in
        // the array.
        std::array<pollfd, 3> fds = {pollfd{in.fd[1], POLLOUT, 0}, pollfd{out.fd[0], POLLIN, 0},
                                     pollfd{err.fd[0], POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::write(in.fd[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n <= 0 || written == input.size()) in.CloseWrite();
        }
        auto drain = [](pollfd& p, Pipe& pipe, std::string& text) {
            // Any event leads to a read, as a hangup may come with data still in the pipe; the end
            // is closed once read returns 0 or truly fails. 100000 bytes take at least two rounds.
            if (p.revents == 0) return;
            char buffer[65536];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) pipe.CloseRead();
        };
        drain(fds[1], out, run.out);
        const std::size_t said = run.err.size();
        drain(fds[2], err, run.err);
        // Passes all of stderr so far, not just the new piece, and only when it has grown.
        if (toolInput.onError && run.err.size() > said) toolInput.onError(run.err);
    }
}

}  // namespace

std::string FindTool(std::string_view name) {
    namespace fs = std::filesystem;
    if (name.find('/') != std::string_view::npos) return ::access(std::string(name).c_str(), X_OK) == 0 ? std::string(name) : "";
    std::string dirs = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // These come after PATH, so PATH wins; they reach the sbin folders an ordinary user's PATH may
    // lack.
    dirs += ":/usr/sbin:/sbin:/usr/bin:/bin:/usr/local/sbin:/usr/local/bin";
    // With "/a:/b" (size 5) start goes 0, 3, 6 and the loop stops after both entries.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

std::string MissingTools(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (FindTool(name).empty()) return std::string(name) + " is not installed";
    return {};
}

std::string ToolRun::Describe() const {
    std::string text = exitCode < 0 ? "did not start or was killed" : "exited with " + std::to_string(exitCode);
    if (!err.empty()) text += ": " + err;
    return text;
}

ToolRun RunTool(const std::vector<std::string>& args, const ToolInput& input) {
    // A tool that exits before reading all its input must not kill the test
    // program with SIGPIPE; the write then just fails.
    static const bool ignoringPipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)ignoringPipe;
    ToolRun run;
    if (args.empty()) return run;
    std::vector<std::string> argv = args;
    // posix_spawn does not search PATH, so the program needs its resolved path here.
    argv[0] = FindTool(args[0]);
    if (argv[0].empty()) {
        run.err = args[0] + " is not installed";
        return run;
    }
    Pipe in, out, err;
    if (!in.Ok() || !out.Ok() || !err.Ok()) return run;
    SpawnActions spawn;
    posix_spawn_file_actions_adddup2(&spawn.actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, err.fd[1], 2);
    std::vector<std::string> env = Environment(input.env);
    std::vector<char*> argp = Pointers(argv), envp = Pointers(env);
    pid_t pid = 0;
    if (posix_spawn(&pid, argp[0], &spawn.actions, nullptr, argp.data(), envp.data()) != 0) return run;
    in.CloseRead();
    out.CloseWrite();
    err.CloseWrite();
    Exchange(in, out, err, input, run);
    in.CloseWrite();  // a tool that closed its output but still reads sees the end
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return run;
    // An exit with 3 gives 3; an end by a signal gives -1, which Describe words as not started or
    // killed.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace qvtest
