// Test main of the wizard pages: one QApplication (offscreen), a program
// folder in a temporary folder holding copies of Resource.xml, the language
// files (tests add their own beside them) and the browser's Res folder,
// per-user folders there too.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "app/ResourceManager.h"
#include "app/ResourceXml.h"
#include "platform/os/Paths.h"
#include "tests/support/TempDir.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const qvtest::TempDir home("qv-wizard-tests");
    const fs::path program = home / "program";
    fs::create_directories(program);
    for (const char* name : {"Resource.xml", "English.dat", "Japanese.dat", "Deutsch.dat", "French.dat", "Spanish.dat",
                             "Portuguesa(Br).dat"})
        fs::copy_file(fs::path(QV_SOURCE_DIR) / name, program / name, fs::copy_options::overwrite_existing);
    fs::copy(fs::path(QV_SOURCE_DIR) / "Res", program / "Res",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    QApplication app(argc, argv);
    platform::SetProgramDirForTests(program);
    ReloadResourceXml();
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
