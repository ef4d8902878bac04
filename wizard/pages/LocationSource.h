// What the location page needs of the disk enumeration and of the mounted
// volumes, behind one interface so the page can be shown over a made-up
// machine (tests, screenshots). The default serves the program's enumeration.
#pragma once

#include <string>
#include <vector>

#include "app/enum/DiskRound.h"
#include "storage/collection/PartitionEntry.h"

namespace UiCtrl {

class ILocationSource {
public:
    virtual ~ILocationSource() = default;

    // 1 once an enumeration has finished, 0 while one runs.
    virtual int IsEnumerationDone() = 0;
    virtual void StartEnumeration() = 0;
    // 1 once the lists may be shown: the enumeration is done, or shows the
    // disks that answered while it waits for GetWaitingDisks.
    virtual int IsListShown() { return IsEnumerationDone(); }
    // Changes each time the lists are replaced.
    virtual std::uint64_t ListGeneration() { return 0; }
    virtual std::vector<WaitingDisk> GetWaitingDisks() { return {}; }
    // Copies whose rows keep their devices alive.
    virtual std::vector<PartitionEntry> GetPartitionList() = 0;
    virtual std::vector<PartitionEntry> GetLostPartitionList() = 0;
    // Free-space text of the volume mounted at the path: 0, or -1 when it
    // cannot be asked.
    virtual int FormatDriveFreeSpace(const std::string& mountPath, std::string* text, float* usedPercent) = 0;
    // Size text of a row (with free space when a mounted volume matches). 0.
    virtual int FormatPartitionFreeSpace(const PartitionEntry& entry, std::string* text, float* usedPercent) = 0;
    // 1 while the disk under the row answers, else 0.
    virtual int IsDeviceReady(const PartitionEntry& entry) = 0;
    // Mount path of the volume the system runs from.
    virtual std::string SystemMountPath() = 0;
    // True while a scan runs: its devices must not be pulled away.
    virtual bool IsScanRunning() = 0;
};

// The source in use: the one set for tests, else the program's enumeration.
ILocationSource& GetLocationSource();
// Replaces the source (not owned); null restores the program's.
void SetLocationSource(ILocationSource* source);

// File-system name of a type code, as tiles show it.
std::string TileFileSystemName(FileSystemTypeCode type);

}  // namespace UiCtrl
