#include "wizard/pages/TileTexts.h"

#include "app/ResourceManager.h"
#include "storage/collection/PartitionEntry.h"
#include "wizard/pages/LocationSource.h"

namespace UiCtrl {

TileOrigin OriginOf(const PartitionEntry& entry, bool lostPartition) {
    if (lostPartition) return TileOrigin::kLost;
    return entry.IsMounted() ? TileOrigin::kMounted : TileOrigin::kNotMounted;
}

std::string TileLabel(const PartitionEntry& entry) {
    return entry.label.empty() ? LoadLangString("LocalDisk") : entry.label;
}

std::string TileTitle(const PartitionEntry& entry, TileOrigin origin) {
    const std::string label = TileLabel(entry);
    switch (origin) {
        case TileOrigin::kMounted:
            return label + " (" + entry.mountPath + ":" + TileFileSystemName(entry.fileSystemType) + ")";
        case TileOrigin::kNotMounted: return label + " (*:)";
        case TileOrigin::kLost: return label + " ";
    }
    return label;
}

int TileFreeSpace(const PartitionEntry& entry, TileOrigin origin, std::string* text, float* usedPercent) {
    ILocationSource& source = GetLocationSource();
    if (origin == TileOrigin::kMounted && source.FormatDriveFreeSpace(entry.mountPath, text, usedPercent) == 0)
        return 0;
    return source.FormatPartitionFreeSpace(entry, text, usedPercent);
}

}  // namespace UiCtrl
