// Start-up of the program: the skin description check, the single-instance
// guard and the whole start-up sequence around a stand-in main dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/ResourceManager.h"
#include "app/ResourceXml.h"
#include "app/crash/CrashHandler.h"
#include "app/startup/ApplicationStartup.h"
#include "app/startup/ResourceCheck.h"
#include "app/startup/SingleInstance.h"
#include "platform/os/Log.h"
#include "platform/os/Paths.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/app/HeldDiskSet.h"
#include "tests/app/RecordingPrompts.h"
#include "tests/support/TempDir.h"

namespace {

// Runs whole program starts and the single-instance guard, and judges them by return values,
// recorded message boxes and lines counted in the log. The SingleInstance and Startup tests begin
// with a StartupEnvironment, which points process-wide state (environment variables, program
// folder, log) at temporary folders and must outlive the guards and prompts declared after it. The
// main dialog is a lambda handed to RunApplication, so its return value and whether it ran show
// how far the start got. The StartupChild tests do their work only when RunChildStart launches
// this same binary again with variables naming the runtime folder and the disk.
std::string ReadLog() {
    std::ifstream in(platform::StateDir() / "Quarvelton.log", std::ios::binary);
    std::stringstream text;
    // A log that is absent or empty inserts nothing, so the result is an empty string and Count
    // gives 0 for it.
    text << in.rdbuf();
    return text.str();
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A private runtime folder for the lock and the socket, and a program folder
// with the given skin description; both restored afterwards.
class StartupEnvironment {
public:
    // A null description writes no Resource.xml at all, which is the missing-file case. The order
    // matters: the variables and the program folder are set before the log, the description and
    // the guard state are reset, so that what is loaded next comes from the new places.
    explicit StartupEnvironment(const char* resourceXml)
        : runtime_("runtime"), program_("program"), state_("state") {
        // The old value is copied into a string before setenv, because the pointer from getenv
        // need not stay valid afterwards. An optional left empty records that the variable was not
        // set.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime_ = old;
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        // A log of this test's own: other test processes write theirs meanwhile.
        if (const char* old = std::getenv("XDG_STATE_HOME")) oldState_ = old;
        setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
        platform::ResetLogForTests();
        // The enumeration started by start-up sees one small image, not the machine's disks.
        const auto image = program_.Write("disk.img", std::string(64 * 1024, '\0'));
        setenv("QUARVELTON_DISK_IMAGES", image.c_str(), 1);
        if (resourceXml) program_.Write("Resource.xml", resourceXml);
        // The wording is this test's own, so a box that shows "Already running here." proves that
        // the text was read from this program folder.
        program_.Write("English.dat",
                       "[string]\nAlreadyRun=Already running here.\nStillWaitingDisk=Still waiting for %s since %s.\n");
        platform::SetProgramDirForTests(program_.path());
        ReloadResourceXml();
        ResetSingleInstanceForTests();
    }
    // The body runs before the TempDir members are destroyed, so the process is pointed away from
    // the temporary folders before they go.
    ~StartupEnvironment() {
        QApplication::setFont(font_);
        ResetSingleInstanceForTests();
        // A variable that was not set before is removed, since an empty value is not the same as
        // none.
        if (oldRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        if (oldState_) setenv("XDG_STATE_HOME", oldState_->c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
        platform::ResetLogForTests();
        SetCrashDumpFolder(platform::StateDir());
        platform::SetProgramDirForTests(QV_SOURCE_DIR);
        ReloadResourceXml();
        // Loaded only after the program folder is back at the source tree, because the language is
        // given by file name alone.
        ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    }
    const std::filesystem::path& runtime() const { return runtime_.path(); }

private:
    qvtest::TempDir runtime_;
    qvtest::TempDir program_;
    qvtest::TempDir state_;
    std::optional<std::string> oldRuntime_;
    std::optional<std::string> oldState_;
    // Taken before the constructor body runs, hence before any start-up can change the font. It
    // needs the QApplication that main creates.
    QFont font_ = QApplication::font();
};

// A description that passes the start-up check: the root's name is accepted in lower case, and
// ShowAd is present.
constexpr const char* kUsableResource = "<resource><ShowAd/></resource>";

// Runs the child test `name` (a program start) in a process of its own with
// the environment's runtime folder (and the disk it is told of): it must pass.
void RunChildStart(const StartupEnvironment& env, const char* name, const std::string& disk = {}) {
    QProcess child;
    // A copy of this process's environment, so the two variables added below reach the child only.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QV_STARTUP_CHILD_RUNTIME", QString::fromStdString(env.runtime().string()));
    if (!disk.empty()) environment.insert("QV_STARTUP_CHILD_DISK", QString::fromStdString(disk));
    child.setProcessEnvironment(environment);
    // Both output streams end up in one buffer, so a failed expectation below prints what the
    // child reported.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + name});
    // This blocks without running the parent's event loop, so an activation the child asks for is
    // handled only once the caller waits for it. A failed ASSERT leaves this helper, not the
    // calling test.
    ASSERT_TRUE(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // Exit code 0 is not enough: a skipped test, or a filter that matches nothing, also ends with
    // 0. Only a test that really ran and passed gives this line.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

}  // namespace

TEST(SingleInstance, ALaterInstanceIsRefusedAndAsksTheRunningOneToComeToTheFront) {
    StartupEnvironment env(kUsableResource);
    int activations = 0;
    // Held by pointer so that the first instance can be ended in the middle of the test.
    auto first = std::make_unique<SingleInstanceGuard>("QvTestInstance", [&] { ++activations; });
    ASSERT_EQ(first->Acquire(), 1);
    EXPECT_TRUE(std::filesystem::exists(env.runtime() / "QvTestInstance.lock"));

    const int loggedBefore = Count(ReadLog(), "coming to the front");
    SingleInstanceGuard second("QvTestInstance");
    EXPECT_EQ(second.Acquire(), 0);
    EXPECT_FALSE(second.Holds());
    // The result only tells that the request went out. The callback runs from the event loop,
    // which the next line keeps turning for up to 5 seconds.
    EXPECT_TRUE(second.ActivateRunningInstance());
    QTRY_COMPARE_WITH_TIMEOUT(activations, 1, 5000);
    EXPECT_EQ(Count(ReadLog(), "coming to the front"), loggedBefore + 1);

    // Another name is another program: it runs.
    SingleInstanceGuard other("QvTestOtherInstance");
    EXPECT_EQ(other.Acquire(), 1);

    // Once the first ends, the next one becomes the instance.
    first.reset();
    SingleInstanceGuard third("QvTestInstance");
    EXPECT_EQ(third.Acquire(), 1);
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceDoesNotStopTheNextOne) {
    StartupEnvironment env(kUsableResource);
    // An ordinary file takes the path where the guard's socket belongs; the lock lies beside it
    // under the same name with ".lock".
    std::ofstream(env.runtime() / "QvTestCrashed") << "stale";
    int activations = 0;
    SingleInstanceGuard first("QvTestCrashed", [&] { ++activations; });
    ASSERT_EQ(first.Acquire(), 1);
    SingleInstanceGuard second("QvTestCrashed");
    ASSERT_EQ(second.Acquire(), 0);
    // Holding the lock would not prove that the stale file was replaced; a request that arrives
    // shows that the first guard is listening.
    EXPECT_TRUE(second.ActivateRunningInstance());
    QTRY_COMPARE_WITH_TIMEOUT(activations, 1, 5000);
}

TEST(SingleInstance, ARequestOtherThanActivationIsIgnored) {
    StartupEnvironment env(kUsableResource);
    int activations = 0;
    SingleInstanceGuard first("QvTestGarbage", [&] { ++activations; });
    ASSERT_EQ(first.Acquire(), 1);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString((env.runtime() / "QvTestGarbage").string()));
    ASSERT_TRUE(socket.waitForConnected(2000));
    // The first line starts like the real request but has one letter more, so a comparison of the
    // beginning alone would be caught.
    socket.write("activatex\nhello\n");
    socket.waitForBytesWritten(2000);
    // There is no event to wait for when nothing should happen, so the event loop gets 200 ms in
    // which a wrong activation could show up.
    QTest::qWait(200);
    EXPECT_EQ(activations, 0);
}

TEST(Startup, AnUnusableSkinDescriptionStopsBeforeAnyWindow) {
    struct Case {
        const char* what;
        const char* resourceXml;  // null: no file
        bool starts;
    } cases[] = {
        {"root in other case", "<resource><ShowAd/></resource>", true},
        {"no ShowAd", "<Resource><MessageBox/></Resource>", false},
        {"other root", "<Skin><ShowAd/></Skin>", false},
        {"missing", nullptr, false},
    };
    // Each case gets a fresh environment and a fresh recorder, so boxes and loaded descriptions do
    // not carry over. The dialog returns 7 to tell its result, passed through RunApplication, from
    // the 0 of a refused start.
    for (const Case& c : cases) {
        StartupEnvironment env(c.resourceXml);
        apptest::RecordingPrompts prompts;
        bool dialogRan = false;
        const int result = RunApplication(0, nullptr, [&] {
            dialogRan = true;
            return 7;
        });
        EXPECT_EQ(dialogRan, c.starts) << c.what;
        EXPECT_EQ(result, c.starts ? 7 : 0) << c.what;
        if (c.starts) {
            EXPECT_TRUE(prompts.boxes.empty()) << c.what;
        } else {
            ASSERT_EQ(prompts.boxes.size(), 1u) << c.what;
            EXPECT_EQ(prompts.boxes[0].text, "Please Reinstall Quarvelton");
            EXPECT_EQ(prompts.boxes[0].caption, "Quarvelton Runtime Error");
        }
    }
}

TEST(Startup, TheFirstInstanceLogsItsStartAndComesToTheFrontWhenAnotherStarts) {
    StartupEnvironment env(kUsableResource);
    const int startLines = Count(ReadLog(), " build on ");
    QWidget mainWindow;
    bool restored = false;
    const int result = RunApplication(0, nullptr, [&] {
        // Minimised first, so that the wait below can succeed only after the window has been
        // restored.
        mainWindow.showMinimized();
        SetApplicationMainWindow(&mainWindow);
        // A second program start while the main dialog runs.
        SingleInstanceGuard second(kSingleInstanceName);
        // RunApplication already holds this name while its dialog runs, so a guard in the same
        // process is refused just as another program would be.
        EXPECT_EQ(second.Acquire(), 0);
        EXPECT_TRUE(second.ActivateRunningInstance());
        restored = QTest::qWaitFor([&] { return !mainWindow.isMinimized() && mainWindow.isVisible(); }, 5000);
        return 5;
    });
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(restored) << "the running instance's window was not brought back";
    EXPECT_EQ(Count(ReadLog(), " build on "), startLines + 1);
}

TEST(Startup, ASecondInstanceShowsAlreadyRunAndEndsWithoutItsDialog) {
    StartupEnvironment env(kUsableResource);
    int activations = 0;
    // Plays the running program, so the guard inside RunApplication is the one refused.
    SingleInstanceGuard first(kSingleInstanceName, [&] { ++activations; });
    ASSERT_EQ(first.Acquire(), 1);
    apptest::RecordingPrompts prompts;
    bool dialogRan = false;
    EXPECT_EQ(RunApplication(0, nullptr, [&] {
                  dialogRan = true;
                  return 1;
              }),
              0);
    EXPECT_FALSE(dialogRan);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Already running here.");
    QTRY_COMPARE_WITH_TIMEOUT(activations, 1, 5000);
}

// The second program start of the next test, run in a process of its own: it
// must be refused (no dialog) after showing "AlreadyRun".
TEST(StartupChild, SecondProgramStart) {
    // Without the variable, as in an ordinary run of the whole binary, the test is skipped.
    const char* runtime = std::getenv("QV_STARTUP_CHILD_RUNTIME");
    if (!runtime) GTEST_SKIP() << "runs only as the child process of a start-up test";
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    apptest::RecordingPrompts prompts;
    bool dialogRan = false;
    EXPECT_EQ(RunApplication(0, nullptr, [&] {
                  dialogRan = true;
                  return 1;
              }),
              0);
    EXPECT_FALSE(dialogRan);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    // The child's main sets the program folder to the source tree, so the expected text is looked
    // up there and not taken from the parent's English.dat.
    EXPECT_EQ(prompts.boxes[0].text, LoadLangString("AlreadyRun"));
}

TEST(Startup, AProgramStartedInAnotherProcessIsRefusedAndBringsTheFirstToTheFront) {
    StartupEnvironment env(kUsableResource);
    int activations = 0;
    SingleInstanceGuard first(kSingleInstanceName, [&] { ++activations; });
    ASSERT_EQ(first.Acquire(), 1);

    RunChildStart(env, "StartupChild.SecondProgramStart");
    // The request was sent while the parent was blocked waiting for the child, so it is picked up
    // here.
    QTRY_COMPARE_WITH_TIMEOUT(activations, 1, 5000);
}

// The start of the next test while the program it started first was closed
// during a held read: it says which disk that one waits for, and runs.
TEST(StartupChild, StartWhileAnEarlierInstanceWaitsForADisk) {
    const char* runtime = std::getenv("QV_STARTUP_CHILD_RUNTIME");
    const char* disk = std::getenv("QV_STARTUP_CHILD_DISK");
    if (!runtime || !disk) GTEST_SKIP() << "runs only as the child process of a start-up test";
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    apptest::RecordingPrompts prompts;
    bool dialogRan = false;
    EXPECT_EQ(RunApplication(0, nullptr, [&] {
                  dialogRan = true;
                  return 7;
              }),
              7);
    EXPECT_TRUE(dialogRan) << "the start was refused";
    ASSERT_EQ(prompts.boxes.size(), 1u);
    // The text also carries a time, so only the disk's path is looked for.
    EXPECT_NE(prompts.boxes[0].text.find(disk), std::string::npos) << prompts.boxes[0].text;
    EXPECT_NE(prompts.boxes[0].text, LoadLangString("AlreadyRun"));
}

TEST(Startup, ClosedWhileADiskHoldsAReadTheNextStartSaysWhichDiskAndRuns) {
    StartupEnvironment env(kUsableResource);
    apptest::HeldDiskSet disks("/fake/held-start-", 1, 0);
    // The program is closed while the disk holds a read a scan left.
    EXPECT_EQ(RunApplication(0, nullptr, [&] {
                  apptest::LeaveAHeldRead(disks, 0);
                  return 3;
              }),
              3);
    // The read must outlast the closed program; otherwise the child would have nothing to report.
    ASSERT_GT(disks.HeldNow(), 0);

    RunChildStart(env, "StartupChild.StartWhileAnEarlierInstanceWaitsForADisk", disks.Path(0));

    // The held read is let go only after the child has ended, and before the disk set itself is
    // destroyed.
    disks.Release();
    ASSERT_EQ(disks.HeldNow(), 0);
}
