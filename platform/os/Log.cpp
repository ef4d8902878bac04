#include "platform/os/Log.h"

#include "platform/os/DebugOutput.h"
#include "platform/os/Paths.h"
#include "platform/os/Text.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace platform {
namespace {

// The process-wide log file, opened by the first line and kept open. Never
// destroyed, so objects torn down at exit can still log.
struct LogFile {
    std::mutex mutex;
    int fd = -1;
};

LogFile& TheLog() {
    static LogFile* log = new LogFile;
    return *log;
}

void OpenLocked(LogFile& log) {
    std::filesystem::path dir = StateDir();
    if (!EnsureDirectory(dir)) return;
    std::filesystem::path file = dir / "Quarvelton.log";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) log.fd = fd;
}

// One write of the whole line, continued after a partial write; -1 on failure.
long WriteAllLocked(int fd, const char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return done ? static_cast<long>(done) : -1;
        }
        done += static_cast<std::size_t>(w);
    }
    return static_cast<long>(done);
}

// glibc reads "%I64d" as a flag and a width; the program's callers mean a
// 64-bit length modifier. "I32" is the 32-bit spelling of no modifier.
std::string PortableFormat(const char* format) {
    std::string out;
    for (const char* p = format; *p; ++p) {
        out.push_back(*p);
        if (*p != '%') continue;
        for (++p; *p && std::string_view("-+ #0123456789.*'").find(*p) != std::string_view::npos; ++p) out.push_back(*p);
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            out += "ll";
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        }
        if (!*p) break;
        out.push_back(*p);
    }
    return out;
}

}  // namespace

void ResetLogForTests() {
    LogFile& log = TheLog();
    std::lock_guard lock(log.mutex);
    if (log.fd >= 0) ::close(log.fd);
    log.fd = -1;
}

}  // namespace platform

int WriteLogV(const char* format, va_list args) {
    using namespace platform;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    char stamp[32];
    int stampLen = std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d:%03d ", tm.tm_hour, tm.tm_min, tm.tm_sec,
                                 static_cast<int>(now.tv_nsec / 1000000));

    // Room for one byte past the limit, so a cut can tell whether the byte at
    // the limit starts a new character.
    char message[kLogMessageLimit + 8];
    std::string fmt = PortableFormat(format ? format : "");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::vsnprintf(message, sizeof message, fmt.c_str(), args);
#pragma GCC diagnostic pop
    std::size_t have = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof message - 1);
    std::string line(stamp, static_cast<std::size_t>(stampLen));
    line += CutUtf8View(std::string_view(message, have), kLogMessageLimit);

    OutputDebugText(line);

    LogFile& log = TheLog();
    std::lock_guard lock(log.mutex);
    if (log.fd < 0) OpenLocked(log);
    if (log.fd < 0) return static_cast<int>(line.size());
    long written = WriteAllLocked(log.fd, line.data(), line.size());
    return written < 0 ? 0 : static_cast<int>(written);
}

int WriteLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = WriteLogV(format, args);
    va_end(args);
    return r;
}

void LogRunTo(const char* method, int line) {
    WriteLog("P[%04d]:T[%04d] run to %s %d\r\n", static_cast<int>(getpid()), static_cast<int>(syscall(SYS_gettid)),
             method ? method : "", line);
}
