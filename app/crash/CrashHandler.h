// Turns every crash into a dump file: fatal signals (on an alternate stack),
// std::terminate and running out of memory each write Zidorid<n>.dmp in the
// state folder (signal, fault address, registers, backtrace, memory map) and
// mark a named crash event; running out of memory first tells the user
// ("WithoutMem"). The process then ends.
#pragma once

#include <filesystem>

// Installs the handlers once (later calls do nothing): signal handlers for
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, the terminate handler and the
// out-of-memory hook. Dumps go to the state folder as it is at this call.
void SetCrashExceptionFilter();

// Moves the dump folder (tests); takes effect at once.
void SetCrashDumpFolder(const std::filesystem::path& folder);

// Names of the crash events: files of these names in the dump folder are
// created (or rewritten) with the process id when a crash happens, for an
// outside watcher. The second marks running out of memory during a scan with
// signature carving on.
inline constexpr const char* kCrashEventName = "QMT_Crash_{FC1A0E29-3523-4152-B110-3340363E5DB7}";
inline constexpr const char* kMemoryCrashEventName = "QMT_Memory_Crash_{c3d61a40-a3e6-402b-b373-fd90d30893c8}";
