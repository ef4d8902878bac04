/*
 * Turns a read the disk holds into the words shown for it: the time since it began is measured,
 * formatted and put with its sector range into a language text.
 */
#include "app/scan/HeldReadWords.h"

#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

std::string HeldDurationText(std::int64_t ms) {
    // A negative span counts as zero; 3,725,999 ms gives 3725 whole seconds and so 01:02:05.
    const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string HeldReadText(const char* key, const disk_held_read::Held& held, std::int64_t heldMs) {
    const auto first = static_cast<long long>(held.sector);
    // The last sector is inclusive: 8 sectors from 100 end at 107. A count of 0 is taken as 1.
    const auto last = static_cast<long long>(held.sector + std::max<std::uint64_t>(held.sectors, 1) - 1);
    return platform::FormatChecked(LoadLangString(key), first, last, HeldDurationText(heldMs));
}

std::int64_t HeldForMs(const disk_held_read::Held& held) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(disk_held_read::Clock::now() - held.since).count();
}

std::string SlowReadLine(const disk_held_read::Held& held, std::int64_t heldMs) {
    return heldMs >= kSlowReadSaidAfterMs ? HeldReadText("DiskSlowAt", held, heldMs) : std::string();
}
