// Texts with a count: each language's rule for the singular, and the text
// picked from the language file by it.
#include <gtest/gtest.h>

#include "app/CountText.h"
#include "app/ResourceManager.h"

namespace {

TEST(CountText, EachLanguagePutsItsOwnCountsInTheSingular) {
    struct Case {
        int language;
        long long count;
        bool singular;
    } cases[] = {
        {0, 1, true},  {0, 0, false}, {0, 2, false}, {0, 21, false}, {0, -1, false},
        {1, 1, false}, {1, 0, false},  // Japanese nouns do not change
        {2, 1, true},  {2, 0, false}, {2, 11, false},
        {3, 1, true},  {3, 0, true},  {3, 2, false},  // French: zero is singular too
        {4, 1, true},  {4, 0, false}, {5, 1, true},   {5, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TakesSingular(c.language, c.count), c.singular) << c.language << " " << c.count;
}

TEST(CountText, TheTextForOneOrManyIsTakenFromTheLanguageInUse) {
    struct Case {
        int language;
        const char* file;
        const char* key;
        long long count;
        const char* said;
    } cases[] = {
        {0, "English.dat", "UnreadableSectors", 1, "1 sector did not read"},
        {0, "English.dat", "UnreadableSectors", 0, "0 sectors did not read"},
        {0, "English.dat", "UnreadableAreaCount", 4, "4 areas"},
        {2, "Deutsch.dat", "UnreadableSectors", 1, "1 Sektor konnte nicht gelesen werden"},
        {2, "Deutsch.dat", "UnreadableSectors", 5, "5 Sektoren konnten nicht gelesen werden"},
        {3, "French.dat", "UnreadableAreaCount", 0, "0 zone"},
        {3, "French.dat", "UnreadableAreaCount", 2, "2 zones"},
        {1, "Japanese.dat", "UnreadableAreaCount", 1, "1 か所"},
    };
    for (const Case& c : cases) {
        ResourceManager::GetInstance()->SetLanguage(c.language, c.file);
        EXPECT_EQ(FormatCount(c.key, c.count), c.said) << c.file << " " << c.key << " " << c.count;
    }
    // No singular text in the file: the one text stands.
    EXPECT_EQ(LoadCountString("RecoveryCompleted", 1), LoadLangString("RecoveryCompleted"));
    EXPECT_EQ(LoadCountString(nullptr, 1), "");
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

}  // namespace
