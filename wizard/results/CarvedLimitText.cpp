/*
 * Loads the language text once and fills it in for each note, joining the results into one string.
 */
#include "wizard/results/CarvedLimitText.h"

#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"

namespace UiCtrl {

std::string FormatCarvedFileLimits(const std::vector<CarvedFileLimitNote>& limits) {
    std::string text;
    if (limits.empty()) return text;
    const std::string format = LoadLangString("CarvedLimit");
    for (const CarvedFileLimitNote& limit : limits) {
        // The break goes before a line, not after it: two notes give one break, and none trails.
        if (!text.empty()) text += '\n';
        text += platform::FormatChecked(format, static_cast<long long>(limit.kept), static_cast<long long>(limit.leftOut),
                                        static_cast<long long>(limit.firstLeftOutSector));
    }
    return text;
}

}  // namespace UiCtrl
