// The user-interface language: which of the six languages is active, which
// language file belongs to it, and the one-time take-over of the language the
// installer chose (key Language of the installer's registry file).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

struct LanguageInfo {
    int index;
    const char* registryText;  // the installer's value, compared exactly
    const char* fileName;      // language file in the program folder
    const char* fontFace;
};

// Index order: English, Japanese, Deutsch, French, Spanish, Brazilian Portuguese.
extern const std::array<LanguageInfo, 6> kLanguages;

// The installer's registry file and where its language value lives.
inline constexpr const char* kRegistryFileName = "registry.ini";
inline constexpr const char* kRegistryLanguageSection = "SOFTWARE\\Quarvelton\\Data recovery\\Language";
inline constexpr const char* kRegistryLanguageValue = "Language";
// Usage event carrying the installer's value.
inline constexpr int kUsageInstallerLanguage = 8200;

class LanguageSettings {
public:
    static LanguageSettings* GetInstance();

    // Key Language; 0 when absent.
    int GetLanguage() const;
    // -1 without writing for an index outside 0..5 or a null name; otherwise
    // writes LanguageName and Language and returns 0.
    int SetLanguage(int index, const char* fileName);
    // When ReadReg is 0 or absent: writes ReadReg=1 first, then, when the
    // installer's registry file holds a value, reports it and writes the
    // Language and LanguageName of the language it names exactly (nothing for
    // an unknown value). Returns LanguageName (default "English.dat"), cut to
    // 259 bytes.
    std::string ImportRegistryLanguage();

private:
    LanguageSettings() = default;
};

// The installer's language value (at most 260 bytes), or nullopt when the
// registry file or its language key is missing.
std::optional<std::string> ReadInstallerLanguage();
// The row whose registry text equals `value` exactly, searched in the order
// Deutsch, Japanese, English, French, Spanish, BrazilianPortuguese.
const LanguageInfo* FindLanguageByRegistryText(std::string_view value);
