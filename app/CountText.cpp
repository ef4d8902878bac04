/*
 * Picks the singular or plural wording of a text for the language in use and fills the count into
 * it.
 */
#include "app/CountText.h"

#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"

namespace {

// Language indices of the language files.
constexpr int kJapanese = 1;
constexpr int kFrench = 3;

}  // namespace

bool TakesSingular(int languageIndex, long long count) {
    if (languageIndex == kJapanese) return false;
    if (languageIndex == kFrench) return count == 0 || count == 1;
    return count == 1;
}

std::string LoadCountString(const char* key, long long count) {
    if (key == nullptr) return {};
    if (TakesSingular(ResourceManager::GetInstance()->LanguageIndex(), count)) {
        // In English, count 1 with key "File" looks up "FileOne" first; if that comes back empty,
        // the plain "File" text is used.
        const std::string singular = LoadLangString((std::string(key) + "One").c_str());
        if (!singular.empty()) return singular;
    }
    return LoadLangString(key);
}

std::string FormatCount(const char* key, long long count) {
    return platform::FormatChecked(LoadCountString(key, count), count);
}
