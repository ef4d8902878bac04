// One quick or deep scan over one device: the scan driver creates a
// controller, runs DoScan once per chosen target and keeps the controller
// afterwards so that the recovered-file writer can ask where a found file's
// partition lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/search/QuickRefusal.h"
#include "engine/search/UnreadFolders.h"
#include "platform/os/Released.h"
#include "storage/volumes/FileSystemTypes.h"

class CFileNode;
class IDirectoryTree;
class IProgress;
class IRecoveryFilter;
class IStorageDevice;
struct ScanContext;

enum ScanType : int { kScanQuick = 0, kScanDeep = 1 };

// Codes returned by the quick scan.
inline constexpr int kErrorQuickBuilderCreate = 0x470004;
inline constexpr int kErrorQuickBuilderInit = 0x4D0001;
inline constexpr int kErrorNoQuickSearch = 0x5C0012;

// A target whose deep scan reached the carved-file limit: the carved files
// kept, those left out, and the sector of the first one left out.
struct CarvedFileLimitNote {
    std::int64_t kept = 0;
    std::int64_t leftOut = 0;
    std::int64_t firstLeftOutSector = 0;
};

// A target whose file system the quick scan could not read: its name and why.
// When its disk stopped answering meanwhile, what did not read says nothing
// of the file system: the words say so in place of `why`.
struct QuickRefusalNote {
    std::string target;
    QuickRefusal why = QuickRefusal::kNone;
    bool diskStoppedAnswering = false;
};

class IRecoveryController {
public:
    virtual ~IRecoveryController() = default;

    virtual int GetScanType() = 0;
    // Keeps the file-type filter (borrowed); 0 for a null filter, else 1.
    virtual int SetRecoveryFilter(IRecoveryFilter* filter) = 0;
    // Runs the scan of one target; 0 or an engine code.
    virtual int DoScan(IStorageDevice* device, IProgress* progress, IDirectoryTree* tree, const char* name,
                       int option) = 0;
    // Deletes the controller.
    virtual void Release() = 0;
    // The file-system type code of the next target and, when given, its name.
    virtual void SetFileSystemType(FileSystemTypeCode fileSystemType, const char* name) = 0;
    // 1 with the cluster-base sector and sectors per cluster of the node's
    // partition when the controller can tell; 0 otherwise (the caller then
    // asks the node). Called from the writer's threads.
    virtual int GetFilePartitionInfo(CFileNode* node, std::int64_t* clusterBase, std::int32_t* sectorsPerCluster) = 0;
    // Sets the stop flag; any thread.
    virtual void Stop() = 0;
    // The context of the scan the next DoScan calls belong to (copied): its
    // limits, switches, stop flag and carving services. Without one a
    // controller scans with the defaults and a stop flag of its own.
    virtual void SetScanContext(const ScanContext&) {}
    // The targets of this controller's scans that reached the carved-file
    // limit, in the order scanned; a quick scan keeps no carved files.
    virtual std::vector<CarvedFileLimitNote> GetCarvedFileLimits() const { return {}; }
    // The targets of this controller's scans whose file system a quick scan
    // could not read, in the order scanned; a deep scan refuses none.
    virtual std::vector<QuickRefusalNote> GetQuickRefusals() const { return {}; }
    // The folders this controller's quick scans could not read, over all its
    // targets (a root folder among them when any target's was); a deep scan
    // tells none.
    virtual UnreadFolders GetUnreadFolders() const { return {}; }
};

// Owns a controller and gives it back through its Release.
using RecoveryControllerPtr = platform::ReleasedPtr<IRecoveryController>;

// 0 a quick-scan controller; 1 a deep-scan controller (null while no deep
// search is registered, the signature search counting only with
// `rawSearch`); any other value null.
RecoveryControllerPtr CreateRecoveryController(int type, bool rawSearch);
