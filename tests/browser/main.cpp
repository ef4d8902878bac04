// Test main for the browser: one QApplication, offscreen, a pinned time zone,
// and per-user folders (log, settings) in a temporary folder of the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("TZ", "UTC", 1);
    tzset();
    const qvtest::TempDir home("qvbrowser-home");
    if (!home.path().empty()) {
        for (const char* var : {"XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) setenv(var, home.path().c_str(), 1);
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
