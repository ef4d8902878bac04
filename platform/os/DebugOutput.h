// The counterpart of a debugger output channel: traces meant for a developer,
// never for the log file. Silent unless QUARVELTON_DEBUG_OUTPUT is set in the
// environment (then written to standard error) or a sink is installed.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

void OutputDebugText(std::string_view text);

// Receives every text instead of standard error (tests); an empty function removes it.
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

}  // namespace platform
