// Test main of the application layer: one QApplication (offscreen), the
// program folder at the source tree (Resource.xml, English.dat) and the
// per-user folders in a temporary folder of this process (ctest runs tests of
// this binary side by side, and one test's settings must not see another's).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <optional>

#include "app/ResourceManager.h"
#include "platform/os/Paths.h"
#include "tests/support/TempDir.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::optional<qvtest::TempDir> home;
    if (!std::getenv("QV_KEEP_XDG")) {
        home.emplace("qv-app-tests");
        setenv("XDG_STATE_HOME", (*home / "state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (*home / "data").c_str(), 1);
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        platform::SetProgramDirForTests(QV_SOURCE_DIR);
        ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
        ::testing::InitGoogleTest(&argc, argv);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        result = RUN_ALL_TESTS();
    }
    return result;
}
