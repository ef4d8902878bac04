// The crash handler in child processes: a fatal signal, an uncaught exception
// and running out of memory each leave one dump with what happened.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "app/crash/CrashHandler.h"
#include "platform/os/OutOfMemory.h"
#include "platform/ui/Prompts.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The dump folder of one test, the same in the parent and in its re-run child.
fs::path DumpFolder(const char* test) {
    const std::string var = std::string("QV_CRASH_DIR_") + test;
    if (const char* dir = std::getenv(var.c_str())) return dir;
    const fs::path dir = fs::temp_directory_path() / ("qv-crash-" + std::to_string(::getpid()) + "-" + test);
    fs::remove_all(dir);
    setenv(var.c_str(), dir.c_str(), 1);
    return dir;
}

[[noreturn]] void Crash() {
    volatile int* volatile target = nullptr;
    *target = 42;
    std::abort();
}

// Throwing out of a noexcept function is the point here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
void ThrowThroughNoexcept() noexcept { throw std::runtime_error("escaped"); }
#pragma GCC diagnostic pop

}  // namespace

TEST(CrashHandler, SegmentationFaultWritesDumpZeroWithSignalRegistersAndBacktrace) {
    const fs::path dir = DumpFolder("segv");
    // A dump of an earlier run is replaced, not appended to.
    fs::create_directories(dir);
    std::ofstream(dir / "Zidorid0.dmp") << std::string(100000, 'x');
    EXPECT_EXIT(
        {
            SetCrashDumpFolder(dir);
            SetCrashExceptionFilter();
            Crash();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string dump = qvtest::ReadFileText(dir / "Zidorid0.dmp");
    EXPECT_NE(dump.find("signal: 11 (SIGSEGV)"), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find("address: 0x0000000000000000"), std::string::npos);
    EXPECT_NE(dump.find("registers:"), std::string::npos);
    EXPECT_NE(dump.find("backtrace: "), std::string::npos);
    EXPECT_NE(dump.find("app_tests"), std::string::npos) << "backtrace frames name the executable";
    EXPECT_NE(dump.find("maps:"), std::string::npos);
    EXPECT_EQ(dump.find("xxxx"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "Zidorid1.dmp"));
    EXPECT_TRUE(fs::exists(dir / kCrashEventName));
    fs::remove_all(dir);
}

TEST(CrashHandler, UncaughtExceptionWritesOneDumpNamingItsType) {
    const fs::path dir = DumpFolder("terminate");
    EXPECT_EXIT(
        {
            SetCrashDumpFolder(dir);
            SetCrashExceptionFilter();
            ThrowThroughNoexcept();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    const std::string dump = qvtest::ReadFileText(dir / "Zidorid0.dmp");
    EXPECT_NE(dump.find("reason: terminate"), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find("std::runtime_error"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "Zidorid1.dmp")) << "the abort after terminate must not dump again";
    fs::remove_all(dir);
}

TEST(CrashHandler, OutOfMemoryTellsTheUserThenDumps) {
    const fs::path dir = DumpFolder("oom");
    struct Telling : platform::ui::QtPrompts {
        int MessageBox(QWidget*, const std::string& text, const std::string& caption, int) override {
            std::cerr << "PROMPT[" << caption << "]" << text << std::endl;
            return 1;
        }
    };
    EXPECT_EXIT(
        {
            static Telling telling;
            platform::ui::SetPromptsOverride(&telling);
            SetCrashDumpFolder(dir);
            SetCrashExceptionFilter();
            platform::OnOutOfMemory();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "PROMPT\\[Quarvelton Data Recovery\\]Quarvelton has run out of memory");
    const std::string dump = qvtest::ReadFileText(dir / "Zidorid0.dmp");
    EXPECT_NE(dump.find("reason: out of memory"), std::string::npos) << dump.substr(0, 400);
    // Carving is on by default, so the out-of-memory event is the one set.
    EXPECT_TRUE(fs::exists(dir / kMemoryCrashEventName));
    fs::remove_all(dir);
}
