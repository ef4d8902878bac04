#include "app/settings/StartupLanguage.h"

#include "app/ResourceManager.h"
#include "app/settings/LanguageSettings.h"

int ApplyStartupLanguage() {
    LanguageSettings* settings = LanguageSettings::GetInstance();
    const std::string fileName = settings->ImportRegistryLanguage();
    const int index = settings->GetLanguage();
    // An index outside 0..5 stays in the file; the face is then the default one.
    settings->SetLanguage(index, fileName.c_str());
    ResourceManager::GetInstance()->SetLanguage(index, fileName.c_str());
    SetDefaultFontFace(index);
    return index;
}
