// Settings in Config.dat and the one-time take-over of the installer's language.
#include <gtest/gtest.h>

#include <fstream>

#include "app/ResourceManager.h"
#include "app/settings/LanguageSettings.h"
#include "app/settings/Settings.h"
#include "app/settings/StartupLanguage.h"
#include "platform/os/Paths.h"
#include "platform/os/Profile.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/support/TempDir.h"

namespace {

// A fresh Config.dat and an /etc root of its own; restores English on the way out.
class SettingsSandbox {
public:
    // Removes any Config.dat an earlier test left behind, since its keys would count as settings
    // already made, and points the registry lookup at an empty temporary directory.
    SettingsSandbox() : etc_("etc") {
        std::filesystem::remove(settings::ConfigFilePath());
        platform::SetEtcDirForTests(etc_.path());
    }
    // The body runs before etc_ is destroyed, so the override is gone before its directory is.
    // Language and font face are shared by the whole process and would otherwise carry over into
    // later tests.
    ~SettingsSandbox() {
        platform::SetEtcDirForTests({});
        std::filesystem::remove(settings::ConfigFilePath());
        ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
        SetDefaultFontFace(0);
    }
    // Writes the registry file as the installer leaves it: a section line, then for example
    // Language=Japanese, both ended with CR LF. A second call replaces the value.
    void Installer(const std::string& value) const {
        etc_.Write(kRegistryFileName, std::string("[") + kRegistryLanguageSection + "]\r\nLanguage=" + value + "\r\n");
    }
    // Creates the directory first, because opening a stream does not. The text replaces the whole
    // file, so it must hold all the keys a case needs.
    void Config(const std::string& text) const {
        std::filesystem::create_directories(settings::ConfigFilePath().parent_path());
        std::ofstream(settings::ConfigFilePath()) << "[register]\n" << text;
    }

private:
    // Has to live as long as the sandbox, because the override set in the constructor points into
    // it.
    qvtest::TempDir etc_;
};

// The default tells a missing key apart from one that was written empty.
std::string Key(const char* key) { return settings::ReadString(key, "<absent>"); }

}  // namespace

// Each case starts from its own files, takes the language over, then changes the installer's value
// and asks again.
TEST(LanguageSettings, InstallerLanguageIsTakenOverOnceAndOnlyOnExactMatch) {
    struct Case {
        const char* what;
        std::optional<std::string> installer;  // registry value; none: no registry file
        std::string config;                    // Config.dat before the start
        std::string name;                      // returned language file
        std::string language, languageName;    // keys afterwards
    } cases[] = {
        {"first run, Japanese", "Japanese", "", "Japanese.dat", "1", "Japanese.dat"},
        {"first run, other case", "japanese", "", "English.dat", "<absent>", "<absent>"},
        {"first run, Brazilian", "BrazilianPortuguese", "", "Portuguesa(Br).dat", "5", "Portuguesa(Br).dat"},
        {"first run, no registry file", std::nullopt, "", "English.dat", "<absent>", "<absent>"},
        {"already looked at", "Deutsch", "ReadReg=1\nLanguage=3\nLanguageName=French.dat\n", "French.dat", "3",
         "French.dat"},
        {"ReadReg deleted: the installer overrides the menu", "Deutsch", "Language=3\nLanguageName=French.dat\n",
         "Deutsch.dat", "2", "Deutsch.dat"},
    };
    for (const Case& c : cases) {
        SettingsSandbox box;
        if (c.installer) box.Installer(*c.installer);
        // An empty text leaves Config.dat missing altogether, as on a first run.
        if (!c.config.empty()) box.Config(c.config);
        EXPECT_EQ(LanguageSettings::GetInstance()->ImportRegistryLanguage(), c.name) << c.what;
        // Set even when no language matched or no registry file exists; this mark is what stops
        // the second look below.
        EXPECT_EQ(Key("ReadReg"), "1") << c.what;
        EXPECT_EQ(Key("Language"), c.language) << c.what;
        EXPECT_EQ(Key("LanguageName"), c.languageName) << c.what;
        // Looked at once: a later change of the installer's value is not seen.
        box.Installer("Spanish");
        EXPECT_EQ(LanguageSettings::GetInstance()->ImportRegistryLanguage(), c.name) << c.what;
    }
}

TEST(LanguageSettings, SetLanguageRefusesIndexesOutsideTheTable) {
    SettingsSandbox box;
    LanguageSettings* ls = LanguageSettings::GetInstance();
    EXPECT_EQ(ls->GetLanguage(), 0);
    // The valid indexes run from 0 to 5, so -1 and 6 are the nearest values outside on either
    // side.
    for (int bad : {-1, 6}) EXPECT_EQ(ls->SetLanguage(bad, "Japanese.dat"), -1);
    EXPECT_EQ(ls->SetLanguage(2, nullptr), -1);
    // Also shows that the GetLanguage call above answers 0 without creating the file.
    EXPECT_FALSE(std::filesystem::exists(settings::ConfigFilePath())) << "nothing written";
    EXPECT_EQ(ls->SetLanguage(4, "Spanish.dat"), 0);
    EXPECT_EQ(ls->GetLanguage(), 4);
    EXPECT_EQ(Key("LanguageName"), "Spanish.dat");
}

TEST(LanguageSettings, StartUpComesUpInTheInstallersLanguage) {
    SettingsSandbox box;
    box.Installer("Japanese");
    // The return value is the language index, and 1 is Japanese, as in the table of the take-over
    // test.
    EXPECT_EQ(ApplyStartupLanguage(), 1);
    EXPECT_STRNE(FontFaceName, "Arial");
    EXPECT_EQ(ResourceManager::GetInstance()->LanguageFilePath(), platform::GetExeDirectory() + "Japanese.dat");
    EXPECT_FALSE(LoadLangString("OK").empty()) << "the Japanese file ships beside the program";
    // Both keys are present after the first start, even without the installer's value.
    SettingsSandbox second;
    // The second sandbox has deleted Config.dat and switched to an empty registry directory, so
    // this is a first start again although box is still alive.
    EXPECT_EQ(ApplyStartupLanguage(), 0);
    EXPECT_EQ(Key("Language"), "0");
    EXPECT_EQ(Key("LanguageName"), "English.dat");
    EXPECT_STREQ(FontFaceName, "Arial");
}
