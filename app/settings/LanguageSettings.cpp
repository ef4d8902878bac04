/*
 * Keeps the active language as two settings, an index and a language file name, and seeds both
 * once from the installer's registry file. ImportRegistryLanguage gets the installer's text
 * through ReadInstallerLanguage, finds its row in kLanguages and stores that row's index and file
 * name. Reads and writes go straight to the settings, so the singleton holds no language state of
 * its own.
 */
#include "app/settings/LanguageSettings.h"

#include "app/settings/Settings.h"
#include "platform/os/IniDocument.h"
#include "platform/os/Paths.h"
#include "platform/os/Text.h"
#include "platform/os/TextFile.h"
#include "platform/os/UsageReport.h"

// A row's position equals its index field. The range test in SetLanguage and the list kOrder rest
// on these six rows, so a new language means changing all three together.
const std::array<LanguageInfo, 6> kLanguages = {{
    {0, "English", "English.dat", "Arial"},
    {1, "Japanese", "Japanese.dat", "Meiryo UI"},
    {2, "Deutsch", "Deutsch.dat", "Arial"},
    {3, "French", "French.dat", "Arial"},
    {4, "Spanish", "Spanish.dat", "Arial"},
    {5, "BrazilianPortuguese", "Portuguesa(Br).dat", "Arial"},
}};

LanguageSettings* LanguageSettings::GetInstance() {
    static LanguageSettings instance;
    return &instance;
}

int LanguageSettings::GetLanguage() const { return settings::ReadInt("Language", 0); }

int LanguageSettings::SetLanguage(int index, const char* fileName) {
    if (index < 0 || index > 5 || fileName == nullptr) return -1;
    settings::WriteString("LanguageName", fileName);
    settings::WriteInt("Language", index);
    return 0;
}

std::optional<std::string> ReadInstallerLanguage() {
    const auto content = platform::ReadTextFile(platform::EtcDir() / kRegistryFileName);
    if (!content) return std::nullopt;
    auto value = platform::IniDocument::Parse(content->text).Get(kRegistryLanguageSection, kRegistryLanguageValue);
    if (!value) return std::nullopt;
    return platform::CutUtf8(*value, 260);
}

const LanguageInfo* FindLanguageByRegistryText(std::string_view value) {
    // The installer's list puts Deutsch first; a value can match one row only,
    // but the order is kept as the installer reads it.
    static constexpr int kOrder[] = {2, 1, 0, 3, 4, 5};
    for (int i : kOrder)
        if (value == kLanguages[i].registryText) return &kLanguages[i];
    return nullptr;
}

std::string LanguageSettings::ImportRegistryLanguage() {
    if (settings::ReadInt("ReadReg", 0) == 0) {
        // Written first so the installer's choice is looked at once, whatever follows.
        settings::WriteString("ReadReg", "1");
        // With "Deutsch" in the file, 2 and "Deutsch.dat" are stored. With "deutsch" the usage
        // event is still sent, but no row matches and both keys keep their values.
        if (const auto value = ReadInstallerLanguage()) {
            platform::SendUsageText(kUsageInstallerLanguage, value->c_str());
            if (const LanguageInfo* language = FindLanguageByRegistryText(*value)) {
                settings::WriteInt("Language", language->index);
                settings::WriteString("LanguageName", language->fileName);
            }
        }
    }
    return platform::CutUtf8(settings::ReadString("LanguageName", "English.dat"), 259);
}
