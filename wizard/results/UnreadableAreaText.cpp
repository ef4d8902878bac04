#include "wizard/results/UnreadableAreaText.h"

#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"

namespace UiCtrl {

std::string FormatUnreadableAreas(const ReadDamage& damage) {
    if (damage.unreadableSectors <= 0 && damage.skippedSectors <= 0) return {};
    return platform::FormatChecked(LoadLangString("UnreadableAreas"), static_cast<long long>(damage.unreadableSectors),
                                   static_cast<long long>(damage.unreadableAreas),
                                   static_cast<long long>(damage.skippedSectors));
}

}  // namespace UiCtrl
