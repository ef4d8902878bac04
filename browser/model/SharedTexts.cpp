#include "browser/model/SharedTexts.h"

#include "storage/volumes/FileSystemTable.h"

#include <array>
#include <mutex>

namespace FileSelCtrl {
namespace {

struct Texts {
    std::mutex mutex;
    std::string lostPartition = "Losted Partition";
    std::array<std::string, kCategoryCount> categories = {"All File Types", "Graphics", "Audio", "Document",
                                                          "Video",          "Email and Chat", "Other"};
};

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
    std::lock_guard lock(Shared().mutex);
    return Shared().categories[static_cast<std::size_t>(index)];
}

void SetCategoryCaption(int index, std::string text) {
    if (index < 0 || index >= kCategoryCount) return;
    std::lock_guard lock(Shared().mutex);
    Shared().categories[static_cast<std::size_t>(index)] = std::move(text);
}

std::string DateRootCaption() { return "Modified Date"; }
std::string DateOtherCaption() { return "Other"; }

const char* MonthCaption(int index) {
    static const char* const kMonths[12] = {"01 Janurary", "02 Feberary", "03 March",     "04 April",
                                            "05 May",      "06 June",     "07 July",      "08 Augest",
                                            "09 September", "10 October", "11 November", "12 December"};
    return index >= 0 && index < 12 ? kMonths[index] : "";
}

const char* FileSystemName(int type) {
    const char* name = FileSystemTable::NameOf(type);
    return name ? name : "UNKNOWN";
}

}  // namespace FileSelCtrl
