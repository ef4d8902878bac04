// The program's diagnostic log: WriteLog appends one line, stamped with the
// local time "HH:MM:SS:mmm ", to Quarvelton.log in the state folder and sends
// it to the debug output. Safe to call from any thread; lines never split.
#pragma once

#include <cstdarg>

// Formats the message printf-style (the "%I64d" family of length modifiers is
// understood as "%lld"), cuts it to 2000 bytes at a character boundary, and
// appends the stamped line. Returns the bytes written to the file, or the
// line's length when the file could not be opened (the next call tries again).
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
int WriteLogV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The "run to" line of a method: "P[pid]:T[tid] run to <method> <line>\r\n".
void LogRunTo(const char* method, int line);
#define LOG_RUN_TO(method, line) LogRunTo((method), (line))

namespace platform {

// Longest message kept behind the time stamp, in bytes.
inline constexpr int kLogMessageLimit = 2000;

// Closes the log file so the next line opens it again at the then current
// state folder (tests point XDG_STATE_HOME at a temporary folder).
void ResetLogForTests();

}  // namespace platform
