// The optional usage-report library. When "kivrot1111.so" or "kivrot112.so"
// lies in the program folder it is loaded (by absolute path only, never
// through the library search path) and usage events are handed to it; when
// it is absent every call here is a no-op and nothing else changes. No result
// of the library is relied on, and any exception it throws is swallowed.
#pragma once

#include <cstdint>

namespace platform {

// The object returned by the library's export `GetTallowin`, used through its
// table of operations. Unused positions are placeholders that keep the used
// ones (0, 2, 4, 6, 7, 8) where the library expects them.
class IUsageReport {
public:
    virtual void Release() = 0;                                         // 0
    virtual void Reserved1() = 0;                                       // 1
    virtual void ReportPair(int first, int second) = 0;                 // 2
    virtual void Reserved3() = 0;                                       // 3
    virtual void ReportNumber(int code, std::int64_t value) = 0;        // 4
    virtual void Reserved5() = 0;                                       // 5
    virtual void ReportText(int code, const char* text) = 0;            // 6
    virtual void ReportInventory(const void* records, int count) = 0;   // 7
    virtual void ReportEvent(int code) = 0;                             // 8

protected:
    ~IUsageReport() = default;
};

// Exports looked up in the libraries (declared extern "C" there).
using GetTallowinFunction = IUsageReport* (*)();
using QuorlSetTextExAFunction = int (*)(int code, const char* text);
using QuorlSetTextExFunction = int (*)(int code, const char16_t* text);

// Loads kivrot1111.so from the program folder on the first call and keeps the
// result, a missing library included: later calls never try again.
void* LoadUsageReportLibrary();
// The library's usage-report object, asked for while not yet obtained; null without one.
IUsageReport* GetUsageReport();

void SendUsageEvent(int code, std::int64_t value);          // entry 4
void SendUsageEvent(int code);                              // entry 8
void SendUsagePair(int first, int second);                  // entry 2
void SendUsageObjectText(int code, const char* text);       // entry 6
void SendUsageInventory(const void* records, int count);    // entry 7

// Hands an event with a text to kivrot112.so's `QuorlSetTextExA`. A missing
// library is tried again at each call. The export's result, or 0 without it.
int SendUsageText(int code, const char* text);
// The same with a UTF-16 text, through `QuorlSetTextEx`.
int SendUsageTextW(int code, const char16_t* text);

// Unloads both libraries and forgets what was cached (tests).
void ResetUsageReportForTests();

}  // namespace platform
