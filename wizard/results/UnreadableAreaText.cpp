#include "wizard/results/UnreadableAreaText.h"

#include "app/CountText.h"
#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"

namespace UiCtrl {

std::string FormatUnreadableAreas(const ReadDamage& damage) {
    const std::string silent = damage.stoppedAnswering ? LoadLangString("DiskStoppedAnswering") : std::string();
    if (damage.unreadableSectors <= 0 && damage.skippedSectors <= 0) return silent;
    // Sectors stepped over are told only when there are any.
    const std::string skipped =
        damage.skippedSectors > 0 ? FormatCount("SkippedSectors", damage.skippedSectors) : std::string();
    const std::string met = platform::FormatChecked(LoadLangString("UnreadableAreas"),
                                                    FormatCount("UnreadableSectors", damage.unreadableSectors),
                                                    FormatCount("UnreadableAreaCount", damage.unreadableAreas), skipped);
    return silent.empty() ? met : met + " " + silent;
}

}  // namespace UiCtrl
