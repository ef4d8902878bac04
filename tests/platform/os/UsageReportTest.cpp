#include "platform/os/UsageReport.h"

#include "platform/os/Paths.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace platform;

namespace {

// A stand-in usage-report library: records every call in a text that the test
// reads back through the export RecordedCalls. Event code 666 makes it throw.
constexpr const char* kStubSource = R"(
#include "platform/os/UsageReport.h"
#include <cstdio>
#include <cstring>
static char g_calls[4096];
static char g_one[512];
static void Add() { std::strncat(g_calls, g_one, sizeof g_calls - std::strlen(g_calls) - 1); }
namespace {
struct Report final : platform::IUsageReport {
    void Release() override { std::snprintf(g_one, sizeof g_one, "release;"); Add(); }
    void Reserved1() override {}
    void ReportPair(int a, int b) override { std::snprintf(g_one, sizeof g_one, "pair %d %d;", a, b); Add(); }
    void Reserved3() override {}
    void ReportNumber(int c, std::int64_t v) override {
        if (c == 666) throw 42;
        std::snprintf(g_one, sizeof g_one, "number %d %lld;", c, static_cast<long long>(v));
        Add();
    }
    void Reserved5() override {}
    void ReportText(int c, const char* t) override { std::snprintf(g_one, sizeof g_one, "text %d %s;", c, t); Add(); }
    void ReportInventory(const void* r, int n) override {
        std::snprintf(g_one, sizeof g_one, "inventory %s %d;", static_cast<const char*>(r), n);
        Add();
    }
    void ReportEvent(int c) override { std::snprintf(g_one, sizeof g_one, "event %d;", c); Add(); }
} g_report;
}
extern "C" platform::IUsageReport* GetTallowin() { return &g_report; }
extern "C" int QuorlSetTextExA(int c, const char* t) {
    std::snprintf(g_one, sizeof g_one, "textA %d %s;", c, t);
    Add();
    return 7;
}
extern "C" int QuorlSetTextEx(int c, const char16_t* t) {
    int n = 0;
    while (t[n]) ++n;
    std::snprintf(g_one, sizeof g_one, "textW %d %d;", c, n);
    Add();
    return 8;
}
extern "C" const char* RecordedCalls() { return g_calls; }
)";

class UsageReportHook : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUsageReportForTests();
        SetProgramDirForTests(dir_.path());
    }
    void TearDown() override {
        ResetUsageReportForTests();
        SetProgramDirForTests({});
    }

    // Builds the stand-in library as `name` in the program folder; false when
    // no compiler is at hand.
    bool BuildStub(const char* name) {
        qvtest::WriteFileText(dir_ / "stub.cpp", kStubSource);
        return qvtest::RunTool({"c++", "-std=c++20", "-shared", "-fPIC", "-I" + std::string(QV_SOURCE_DIR), "-o",
                                (dir_ / name).string(), (dir_ / "stub.cpp").string()})
            .Ok();
    }

    static std::string Recorded(void* library) {
        auto fn = reinterpret_cast<const char* (*)()>(dlsym(library, "RecordedCalls"));
        return fn ? fn() : "(no RecordedCalls)";
    }

    qvtest::TempDir dir_;
};

}  // namespace

TEST_F(UsageReportHook, MissingLibraryReportsNothingAndDoesNotFail) {
    EXPECT_EQ(LoadUsageReportLibrary(), nullptr);
    EXPECT_EQ(GetUsageReport(), nullptr);
    SendUsageEvent(8448);
    SendUsageEvent(20744, 5);
    SendUsagePair(3, 100);
    SendUsageObjectText(3584, "x");
    SendUsageInventory("disk", 1);
    EXPECT_EQ(SendUsageText(8199, "1.0"), 0);
    EXPECT_EQ(SendUsageTextW(8198, u"Utopia"), 0);
    // A library of that name found on the search path elsewhere is never used:
    // only the program folder counts, and nothing was loaded.
    EXPECT_EQ(dlopen((dir_ / "kivrot1111.so").c_str(), RTLD_NOLOAD | RTLD_NOW), nullptr);
}

TEST_F(UsageReportHook, PresentLibraryGetsEveryEntryAndItsExceptionsAreSwallowed) {
    if (!BuildStub("kivrot1111.so")) GTEST_SKIP() << "no C++ compiler to build a stand-in library";
    void* lib = LoadUsageReportLibrary();
    ASSERT_NE(lib, nullptr);
    SendUsageEvent(20744);
    SendUsageEvent(8449, 1234567890123LL);
    SendUsageEvent(666, 1);  // throws inside the library
    SendUsagePair(3, 100);
    SendUsageObjectText(3584, "table");
    SendUsageInventory("disk0", 2);
    EXPECT_EQ(Recorded(lib),
              "event 20744;number 8449 1234567890123;pair 3 100;text 3584 table;inventory disk0 2;");
}

TEST_F(UsageReportHook, ReportLibraryIsTriedOnceTextLibraryAtEachCall) {
    // Nothing there at first.
    EXPECT_EQ(LoadUsageReportLibrary(), nullptr);
    EXPECT_EQ(SendUsageText(8200, "early"), 0);
    if (!BuildStub("kivrot1111.so")) GTEST_SKIP() << "no C++ compiler to build a stand-in library";
    std::filesystem::copy_file(dir_ / "kivrot1111.so", dir_ / "kivrot112.so");
    // The report library arrived too late: the first answer is kept.
    EXPECT_EQ(LoadUsageReportLibrary(), nullptr);
    EXPECT_EQ(GetUsageReport(), nullptr);
    // The text library is looked for again and now answers.
    EXPECT_EQ(SendUsageText(8200, "later"), 7);
    EXPECT_EQ(SendUsageTextW(8198, u"Utopia"), 8);
    void* textLib = dlopen((dir_ / "kivrot112.so").c_str(), RTLD_NOLOAD | RTLD_NOW);
    ASSERT_NE(textLib, nullptr);
    EXPECT_EQ(Recorded(textLib), "textA 8200 later;textW 8198 6;");
    dlclose(textLib);
}
