/*
 * Installs the process's crash hooks and writes the dump when one of them fires. Fatal signals
 * enter OnFatalSignal, uncaught exceptions OnTerminate, exhausted memory OnMemoryExhausted; from
 * there the path goes through SetCrashEvent and WriteDump to the end of the process. The folder,
 * alternate stack, unwinder and memory reserve are set up beforehand by SetCrashExceptionFilter,
 * so that the signal path needs only plain buffers and system calls. g_dumpWritten links the
 * paths: OnTerminate's abort raises SIGABRT, whose handler sees the flag and writes no second
 * dump.
 */
#include "app/crash/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <mutex>
#include <string>
#include <typeinfo>

#include "app/ResourceManager.h"
#include "app/crash/SignalSafeWriter.h"
#include "engine/ScanSettings.h"
#include "platform/os/Log.h"
#include "platform/os/OutOfMemory.h"
#include "platform/os/Paths.h"
#include "platform/ui/Prompts.h"

namespace {

// Everything the handlers need is prepared before a crash: they may not
// allocate, lock or format with the C library.
char g_folder[PATH_MAX];                 // dump folder, no trailing '/'
std::atomic<int> g_dumpCounter{0};       // the n of Zidorid<n>.dmp
volatile sig_atomic_t g_dumpWritten = 0;  // a dump of this crash exists
// Set at the first fatal signal and not cleared, so a further one during the dump ends the process
// instead of starting another dump.
volatile sig_atomic_t g_inHandler = 0;
char* g_memoryReserve = nullptr;          // freed first when memory runs out
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "none";
    }
}

// mkdir -p of the dump folder, one component at a time.
void MakeFolder() {
    char path[PATH_MAX];
    crash::CopyText(path, sizeof path, g_folder);
    // For /a/b the loop cuts the text at the second slash and makes /a, then the call after it
    // makes /a/b. Results are ignored because a folder that exists already is an error to mkdir;
    // one that is really missing shows up when the file is opened.
    for (char* p = path + 1; *p != '\0'; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        ::mkdir(path, 0700);
        *p = '/';
    }
    ::mkdir(path, 0700);
}

int OpenInFolder(const char* name) {
    char path[PATH_MAX];
    crash::CopyText(path, sizeof path, g_folder);
    const std::size_t len = std::strlen(path);
    // Each piece gets only the room that is left. With a folder text of PATH_MAX - 1 characters
    // the slash gets size 1 and the name size 0, so both copies add nothing and stay inside the
    // buffer.
    crash::CopyText(path + len, sizeof path - len, "/");
    crash::CopyText(path + len + 1, sizeof path - len - 1, name);
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void SetCrashEvent(const char* name) {
    MakeFolder();
    const int fd = OpenInFolder(name);
    if (fd < 0) return;
    crash::SignalSafeWriter(fd).Decimal(::getpid()).Text("\n");
    ::close(fd);
}

void WriteRegisters(crash::SignalSafeWriter& out, const void* context) {
    // Only a signal brings a context; terminate and out-of-memory dumps pass null and get no
    // register section.
    if (context == nullptr) return;
    const auto* uc = static_cast<const ucontext_t*>(context);
    out.Text("registers:\n");
#if defined(__x86_64__)
    static const struct {
        const char* name;
        int index;
    } regs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
                {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
                {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
                {"r14", REG_R14}, {"r15", REG_R15}, {"efl", REG_EFL}};
    for (const auto& r : regs)
        out.Text("  ").Text(r.name).Text(" ").Hex(static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[r.index])).Text("\n");
#elif defined(__aarch64__)
    out.Text("  pc ").Hex(uc->uc_mcontext.pc).Text("\n  sp ").Hex(uc->uc_mcontext.sp).Text("\n");
    for (int i = 0; i < 31; ++i) out.Text("  x").Decimal(i).Text(" ").Hex(uc->uc_mcontext.regs[i]).Text("\n");
#else
    out.Text("  (not recorded on this processor)\n");
#endif
}

void CopyMemoryMap(crash::SignalSafeWriter& out) {
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    out.Text("maps:\n");
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(maps, buf, sizeof buf);
        // A read interrupted by a signal is repeated; the end of the map or a real error ends the
        // copy.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.Bytes(buf, static_cast<std::size_t>(n));
    }
    ::close(maps);
}

// Writes the next Zidorid<n>.dmp. Only async-signal-safe calls.
void WriteDump(int sig, const siginfo_t* info, const void* context, const char* reason, const char* detail) {
    MakeFolder();
    char name[64];
    crash::CopyText(name, sizeof name, "Zidorid");
    // The number is taken before the file is opened, so a failed open uses it up: the first
    // attempt goes to Zidorid0.dmp, the next to Zidorid1.dmp.
    crash::AppendDecimal(name, sizeof name, static_cast<unsigned>(g_dumpCounter.fetch_add(1)));
    crash::CopyText(name + std::strlen(name), sizeof name - std::strlen(name), ".dmp");
    const int fd = OpenInFolder(name);
    if (fd < 0) return;
    crash::SignalSafeWriter out(fd);
    out.Text("Quarvelton crash dump\nreason: ").Text(reason).Text("\n");
    if (detail != nullptr && detail[0] != '\0') out.Text("detail: ").Text(detail).Text("\n");
    out.Text("pid: ").Decimal(::getpid()).Text("\nsignal: ").Decimal(sig).Text(" (").Text(SignalName(sig)).Text(")\n");
    if (info != nullptr) {
        out.Text("code: ").Decimal(info->si_code).Text("\n");
        out.Text("address: ").Hex(reinterpret_cast<std::uintptr_t>(info->si_addr)).Text("\n");
    }
    WriteRegisters(out, context);
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    out.Text("backtrace: ").Decimal(count).Text(" frames\n");
    ::backtrace_symbols_fd(frames, count, fd);
    // Libraries load at changing addresses, so the backtrace can be resolved later only with the
    // map of this very process.
    CopyMemoryMap(out);
    ::close(fd);
    // Reached only when the file could be opened; otherwise the flag stays 0 and the SIGABRT after
    // OnTerminate makes one more attempt.
    g_dumpWritten = 1;
}

void DieBy(int sig) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered when the handler returns
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
    if (g_inHandler || g_dumpWritten) {
        DieBy(sig);
        return;
    }
    g_inHandler = 1;
    // A dump writer that hangs ends with the process after 10 seconds.
    ::alarm(10);
    SetCrashEvent(kCrashEventName);
    WriteDump(sig, info, context, "signal", nullptr);
    DieBy(sig);
}

void OnTerminate() {
    if (!g_dumpWritten) {
        char detail[256] = "";
        // Null when terminate was called with no exception in flight; detail then stays empty and
        // the dump has no detail line.
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            crash::CopyText(detail, sizeof detail, "uncaught exception of type ");
            int status = 0;
            char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            const std::size_t len = std::strlen(detail);
            // A name that cannot be demangled is written as it is; St13runtime_error becomes
            // std::runtime_error.
            crash::CopyText(detail + len, sizeof detail - len, status == 0 && readable ? readable : type->name());
            std::free(readable);
        }
        SetCrashEvent(kCrashEventName);
        WriteDump(SIGABRT, nullptr, nullptr, "terminate", detail);
    }
    std::abort();  // the SIGABRT handler sees the dump and only ends the process
}

void OnMemoryExhausted() {
    static std::atomic<bool> entered{false};
    if (entered.exchange(true)) {
        // Ran out again while reporting: end at once.
        WriteDump(0, nullptr, nullptr, "out of memory", nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    delete[] g_memoryReserve;  // room for the notice below
    g_memoryReserve = nullptr;
    WriteLog("out of memory\r\n");
    const std::string text = LoadLangString("WithoutMem");
    // The notice needs the user-interface thread; elsewhere it goes to the log.
    if (qApp != nullptr && QThread::currentThread() == qApp->thread())
        platform::ui::GetPrompts().MessageBox(nullptr, text, "Quarvelton Data Recovery", 0x30);
    else
        WriteLog("%s\r\n", text.c_str());
    SetCrashEvent(ScanSettings::Instance().rawSearch != 0 ? kMemoryCrashEventName : kCrashEventName);
    WriteDump(0, nullptr, nullptr, "out of memory", nullptr);
    // Skips exit handlers and static destructors, which could allocate again or free what other
    // threads still use.
    std::_Exit(EXIT_FAILURE);
}

void StoreFolder(const std::filesystem::path& folder) { crash::CopyText(g_folder, sizeof g_folder, folder.c_str()); }

}  // namespace

void SetCrashDumpFolder(const std::filesystem::path& folder) { StoreFolder(folder); }

void SetCrashExceptionFilter() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (g_folder[0] == '\0') StoreFolder(platform::StateDir());
        // backtrace() loads its unwinder on first use; do that now, not in a handler.
        void* warm[2];
        ::backtrace(warm, 2);
        // Static because the kernel keeps using it after this call. A stack overflow leaves no
        // room on the normal stack for the handler to run.
        static char altStack[64 * 1024];
        stack_t ss{};
        ss.ss_sp = altStack;
        ss.ss_size = sizeof altStack;
        ::sigaltstack(&ss, nullptr);
        struct sigaction sa {};
        sa.sa_sigaction = OnFatalSignal;
        // SA_RESETHAND restores the default action on entry, so the same signal does not come here
        // twice.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        // Nothing extra is blocked: a SIGBUS during the dump of a SIGSEGV still arrives, finds
        // g_inHandler set and ends the process.
        sigemptyset(&sa.sa_mask);
        for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
        std::set_terminate(OnTerminate);
        g_memoryReserve = new char[1 << 20];
        platform::SetOutOfMemoryHook(OnMemoryExhausted);
    });
}
