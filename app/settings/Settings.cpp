/*
 * Binds the reads and writes of settings to one section of one file, so callers pass just a key.
 * The path is worked out anew on each call, and the result of the platform function is returned
 * unchanged.
 */
#include "app/settings/Settings.h"

#include "platform/os/Paths.h"
#include "platform/os/Profile.h"

namespace settings {

std::filesystem::path ConfigFilePath() { return platform::ConfigDir() / "Config.dat"; }

int ReadInt(std::string_view key, int def) { return platform::ProfileGetInt(ConfigFilePath(), kSection, key, def); }

std::string ReadString(std::string_view key, std::string_view def) {
    return platform::ProfileGetString(ConfigFilePath(), kSection, key, def);
}

bool WriteInt(std::string_view key, int value) {
    return platform::ProfileWriteInt(ConfigFilePath(), kSection, key, value);
}

bool WriteString(std::string_view key, std::string_view value) {
    return platform::ProfileWriteString(ConfigFilePath(), kSection, key, value);
}

}  // namespace settings
