#include "browser/model/SharedTexts.h"

#include <QLocale>
#include <array>
#include <cstdio>
#include <mutex>

#include "app/ResourceManager.h"
#include "storage/volumes/FileSystemTable.h"

namespace FileSelCtrl {
namespace {

struct Texts {
    std::mutex mutex;
    std::string lostPartition = "Losted Partition";
    std::array<std::string, kCategoryCount> categories = {"All File Types", "Graphics", "Audio", "Document",
                                                          "Video",          "Email and Chat", "Other"};
};

// The language file's keys of the category captions, in index order.
constexpr const char* kCategoryKeys[kCategoryCount] = {"TypeTreeAll",   "TypeTreeGraphics", "TypeTreeAudio",
                                                       "TypeTreeDocument", "TypeTreeVideo", "TypeTreeEmail",
                                                       "TypeTreeOther"};

// The language file's text of `key`, or `fallback` where the file has none.
std::string LanguageTextOr(const char* key, std::string fallback) {
    std::string text = LoadLangString(key);
    return text.empty() ? fallback : text;
}

Texts& Shared() {
    static Texts texts;
    return texts;
}

}  // namespace

std::string LostPartitionText() {
    std::lock_guard lock(Shared().mutex);
    return Shared().lostPartition;
}

void SetLostPartitionText(std::string text) {
    std::lock_guard lock(Shared().mutex);
    Shared().lostPartition = std::move(text);
}

std::string CategoryCaption(int index) {
    if (index < 0 || index >= kCategoryCount) return {};
    std::string skin;
    {
        std::lock_guard lock(Shared().mutex);
        skin = Shared().categories[static_cast<std::size_t>(index)];
    }
    return LanguageTextOr(kCategoryKeys[index], std::move(skin));
}

void SetCategoryCaption(int index, std::string text) {
    if (index < 0 || index >= kCategoryCount) return;
    std::lock_guard lock(Shared().mutex);
    Shared().categories[static_cast<std::size_t>(index)] = std::move(text);
}

std::string DateRootCaption() { return LanguageTextOr("DateTreeRoot", "Modified Date"); }
std::string DateOtherCaption() { return LanguageTextOr("DateTreeOther", "Other"); }

std::string MonthCaption(int index) {
    if (index < 0 || index >= 12) return {};
    char number[4];
    std::snprintf(number, sizeof number, "%02d", index + 1);
    return std::string(number) + " " + QLocale().standaloneMonthName(index + 1, QLocale::LongFormat).toStdString();
}

const char* FileSystemName(FileSystemTypeCode type) {
    const char* name = FileSystemTable::NameOf(type);
    return name ? name : "UNKNOWN";
}

}  // namespace FileSelCtrl
