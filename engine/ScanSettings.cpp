#include "engine/ScanSettings.h"

#include <cstdio>

#include "platform/os/Paths.h"
#include "platform/os/Profile.h"
#include "platform/os/Text.h"
#include "storage/BadSectorSwitch.h"

ScanSettings& ScanSettings::Instance() {
    static ScanSettings settings;
    return settings;
}

ScanSettings::ScanSettings() {
    selectedTypeIds.reserve(kFileTypeIdCount);
    for (int id = 1; id <= kFileTypeIdCount; ++id) selectedTypeIds.push_back(id);
}

void ScanSettings::SetZeroFillBadSectors(bool on) { storage::SetZeroFillBadSectors(on); }
bool ScanSettings::GetZeroFillBadSectors() { return storage::GetZeroFillBadSectors(); }

void ScanSettings::PrepareForScan(const std::filesystem::path& configFile) {
    stopRequested.store(0);
    RestartNumbering();
    rawSearch = platform::ProfileGetInt(configFile, "register", "ScanRaw", 1);
}

void ScanSettings::RestartNumbering() {
    lostFolders_.store(0);
    rebuiltPartitions_.store(0);
}

void ScanSettings::PrepareForScan() { PrepareForScan(platform::ConfigDir() / "Config.dat"); }

std::string ScanSettings::FormatRebuiltPartitionName(std::string_view fileSystemName, int n) {
    if (partitionDriveLetter == 0) partitionDriveLetter = kNoDriveLetter;
    const std::string fs(fileSystemName);
    const bool hasLetter = partitionDriveLetter != kNoDriveLetter;
    const char letter = static_cast<char>(partitionDriveLetter);
    char buffer[256];
    if (hasLetter && !partitionLabel.empty())
        std::snprintf(buffer, sizeof buffer, "%c:(%s - %s %d)", letter, partitionLabel.c_str(), fs.c_str(), n);
    else if (!partitionLabel.empty())
        std::snprintf(buffer, sizeof buffer, "%s(%s %d)", partitionLabel.c_str(), fs.c_str(), n);
    else if (hasLetter)
        std::snprintf(buffer, sizeof buffer, "%c:(%s %d)", letter, fs.c_str(), n);
    else
        std::snprintf(buffer, sizeof buffer, "%s %d", fs.c_str(), n);
    // The name lives in a 255-character field: cut at a character boundary.
    return platform::CutUtf8(buffer, 254);
}
