// The window's words on a read the disk holds (disk_held_read): where, the
// request's sectors as it was handed to the system, and how long it has been
// waited for, as the progress strip, the recovery dialog and the question
// about a silent disk say them.
#pragma once

#include "storage/DiskHeldRead.h"

#include <cstdint>
#include <string>

// "HH:MM:SS" of a span in milliseconds.
std::string HeldDurationText(std::int64_t ms);

// The language text `key`, formatted with the read's first and last sector
// and how long it has been held (`heldMs`): "DiskSlowAt", "DiskHeldScan",
// "DiskHeldRecovery".
std::string HeldReadText(const char* key, const disk_held_read::Held& held, std::int64_t heldMs);

// A read held this long is said under a progress bar.
constexpr std::int64_t kSlowReadSaidAfterMs = 2000;

// The line under a progress bar for a read held `heldMs`: "DiskSlowAt" once
// past kSlowReadSaidAfterMs, empty before.
std::string SlowReadLine(const disk_held_read::Held& held, std::int64_t heldMs);

// How long the read has been held by now.
std::int64_t HeldForMs(const disk_held_read::Held& held);
