#include "platform/os/UsageReport.h"

#include "platform/os/Paths.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace platform {

namespace {

constexpr const char* kReportLibrary = "kivrot1111.so";
constexpr const char* kTextLibrary = "kivrot112.so";

// The cached handles and pointers. A mutex guards them so that threads
// reaching the first event together do not race; calls into the library run
// outside it.
struct State {
    std::mutex mutex;
    bool reportTried = false;
    void* reportLibrary = nullptr;
    IUsageReport* report = nullptr;
    void* textLibrary = nullptr;
    QuorlSetTextExAFunction setTextA = nullptr;
    QuorlSetTextExFunction setTextW = nullptr;
};

State& TheState() {
    static State* state = new State;  // never destroyed: exit-time events still work
    return *state;
}

// Only a library file in the program folder, named by its absolute path.
void* OpenFromProgramFolder(const char* name) {
    std::filesystem::path dir = ProgramDir();
    if (!dir.is_absolute()) return nullptr;
    std::filesystem::path file = dir / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LoadReportLibraryLocked(State& s) {
    if (!s.reportTried) {
        s.reportTried = true;
        s.reportLibrary = OpenFromProgramFolder(kReportLibrary);
    }
    return s.reportLibrary;
}

void* LoadTextLibraryLocked(State& s) {
    if (!s.textLibrary) s.textLibrary = OpenFromProgramFolder(kTextLibrary);
    return s.textLibrary;
}

template <typename Call>
void WithReport(Call call) {
    IUsageReport* report = GetUsageReport();
    if (!report) return;
    try {
        call(*report);
    } catch (...) {
        // Whatever the library throws is its own business.
    }
}

}  // namespace

void* LoadUsageReportLibrary() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    return LoadReportLibraryLocked(s);
}

IUsageReport* GetUsageReport() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    if (s.report) return s.report;
    void* lib = LoadReportLibraryLocked(s);
    if (!lib) return nullptr;
    auto get = reinterpret_cast<GetTallowinFunction>(dlsym(lib, "GetTallowin"));
    if (!get) return nullptr;
    try {
        s.report = get();
    } catch (...) {
        s.report = nullptr;
    }
    return s.report;
}

void SendUsageEvent(int code, std::int64_t value) { WithReport([&](IUsageReport& r) { r.ReportNumber(code, value); }); }
void SendUsageEvent(int code) { WithReport([&](IUsageReport& r) { r.ReportEvent(code); }); }
void SendUsagePair(int first, int second) { WithReport([&](IUsageReport& r) { r.ReportPair(first, second); }); }
void SendUsageObjectText(int code, const char* text) {
    WithReport([&](IUsageReport& r) { r.ReportText(code, text ? text : ""); });
}
void SendUsageInventory(const void* records, int count) {
    WithReport([&](IUsageReport& r) { r.ReportInventory(records, count); });
}

namespace {

// Looks the text export up in kivrot112.so until it is found (loading the
// library while it is missing), then calls it outside the lock.
template <typename Function, typename Char>
int CallTextExport(Function State::*slot, const char* exportName, int code, const Char* text, const Char* empty) {
    Function fn = nullptr;
    {
        State& s = TheState();
        std::lock_guard lock(s.mutex);
        if (!(s.*slot)) {
            if (void* lib = LoadTextLibraryLocked(s)) s.*slot = reinterpret_cast<Function>(dlsym(lib, exportName));
        }
        fn = s.*slot;
    }
    if (!fn) return 0;
    try {
        return fn(code, text ? text : empty);
    } catch (...) {
        return 0;
    }
}

}  // namespace

int SendUsageText(int code, const char* text) {
    return CallTextExport(&State::setTextA, "QuorlSetTextExA", code, text, "");
}

int SendUsageTextW(int code, const char16_t* text) {
    return CallTextExport(&State::setTextW, "QuorlSetTextEx", code, text, u"");
}

void ResetUsageReportForTests() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    if (s.reportLibrary) dlclose(s.reportLibrary);
    if (s.textLibrary) dlclose(s.textLibrary);
    s.reportTried = false;
    s.reportLibrary = nullptr;
    s.report = nullptr;
    s.textLibrary = nullptr;
    s.setTextA = nullptr;
    s.setTextW = nullptr;
}

}  // namespace platform
