// What one scan is told and given, filled by the application (the wizard's
// scan driver, qvscan) from its settings before the scan and handed to every
// deep search at BeginSearch: the limits, the switches, the names it makes
// up, the one stop flag, the progress sink and the carving services. The scan
// path reads nothing process-wide; two scans with different contexts do not
// see each other's limits or stops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/ContentCheck.h"
#include "engine/content/FileTypeIdLookup.h"
#include "engine/content/StartSignature.h"
#include "engine/scan/StopToken.h"
#include "engine/search/CarvedFileTree.h"

class IProgress;

struct ScanLimits {
    static constexpr std::int64_t kDefaultMaxCarvedFileSize = 200000000;
    // Carved files one deep scan keeps: a disk whose every sector starts a
    // file would otherwise hold the program's whole memory.
    static constexpr std::int64_t kDefaultMaxCarvedFiles = 4000000;

    std::int64_t maxCarvedFileSize = kDefaultMaxCarvedFileSize;
    std::int64_t maxCarvedFiles = kDefaultMaxCarvedFiles;
    // The sector at which the read-ahead of the deep pass starts.
    std::int64_t readAheadStartSector = 0;
};

// The user's and the installation's choices the searches follow.
struct ScanSwitches {
    static constexpr int kFileTypeIdCount = 115;

    ScanSwitches();

    bool rawSearch = true;
    std::vector<int> selectedTypeIds;  // 1 .. 115 in rising order
    bool analyseBootSectors = true;
    bool checkFatEntryDates = true;
    bool checkFatEntryTimes = true;
    bool fatFirstCopyEvidence = true;
    bool fatSecondCopyEvidence = true;
    bool ntfsMetadataDetector = true;
    int ntfsCandidateOptionA = 1;
    int ntfsCandidateOptionB = 0;
};

// The names a scan makes up: rebuilt partitions after the label record, lost
// FAT folders "DIR<n>". Counted over every target of one scan (whose trees
// share one result view), so shared by the contexts of its targets.
class ScanNaming {
public:
    static constexpr unsigned char kNoDriveLetter = 255;

    ScanNaming() = default;
    ScanNaming(std::string label, unsigned char driveLetter);

    // The root name of the n-th (1-based) rebuilt partition of a file system
    // named `fileSystemName`: "%s %d" without a label record, else with the
    // label and drive letter (a letter of 0 means none).
    std::string FormatRebuiltPartitionName(std::string_view fileSystemName, int n) const;

    int NextLostFolderNumber() { return lostFolders_.fetch_add(1); }
    int NextRebuiltPartitionNumber() { return rebuiltPartitions_.fetch_add(1) + 1; }

private:
    std::string label_;
    unsigned char driveLetter_ = kNoDriveLetter;
    std::atomic<int> lostFolders_{0};
    std::atomic<int> rebuiltPartitions_{0};
};

// What the engine and the file systems use of the signature carving, which
// sits above them: filled in by the carving library (MakeCarvingServices).
struct CarvingServices {
    using StartSignatureTest = std::function<StartSignature(std::span<const std::uint8_t> bytes, int nameType)>;
    using ContentCheckTest = std::function<ContentCheckResult(IContentSource& bytes, const StopToken* stop)>;

    // How a file's first bytes stand to the type `nameType` its name
    // promises (typeIdFromName); undecided without a test.
    StartSignatureTest startSignature;
    // Whether a file's bytes hold together as the format they open with;
    // kNotChecked without a check.
    ContentCheckTest contentCheck;
    // Makes the "More Lost Files" tree of the carved files; none without one.
    CarvedFileTreeMaker makeCarvedFileTree;
    // The type a directory entry's name promises (directory-entry evidence).
    FileTypeIdLookup typeIdFromName;

    ContentCheckResult CheckContent(IContentSource& bytes, const StopToken* stop = nullptr) const {
        return contentCheck ? contentCheck(bytes, stop) : ContentCheckResult{};
    }
    StartSignature StartSignatureOf(std::span<const std::uint8_t> bytes, int nameType) const {
        return startSignature && !bytes.empty() && nameType > 0 ? startSignature(bytes, nameType)
                                                                : StartSignature::kUndecided;
    }
};

struct ScanContext {
    ScanLimits limits;
    ScanSwitches switches;
    std::shared_ptr<ScanNaming> naming = std::make_shared<ScanNaming>();
    std::shared_ptr<StopToken> stop = std::make_shared<StopToken>();
    // The sink of the running target's scan (set by the controller; borrowed).
    IProgress* progress = nullptr;
    // The sectors [0, scannedEnd) of the target the deep scan has read: the
    // block it searches and those it holds in memory after it (set by the
    // controller as it goes). After a stop, the walks that size the files it
    // found may still read below it: those sectors were read once, and what
    // of them did not read the disk's map knows.
    std::int64_t scannedEnd = 0;
    CarvingServices carving;

    bool IsStopped() const { return stop->IsStopped(); }
    // The carving's tree of the carved files (see CarvedFileTreeMaker); 0
    // without a maker.
    int AddCarvedFileTree(IStorageDevice* device, IIterator<CRawFileInfo*>* records, IDirectoryTreeBuilder* builder,
                          CSearchedPartitionInfo* partition, IIsClusterUsed* clusterUse) const {
        return carving.makeCarvedFileTree
                   ? carving.makeCarvedFileTree(*this, device, records, builder, partition, clusterUse)
                   : 0;
    }
    // Waits out a pause of the progress sink, then answers whether the scan
    // goes on: false once the stop flag is set (a sink that answers stopped
    // sets it).
    bool GoOn() const;
};

// A search's hold on its scan's context: the one given at BeginSearch, or
// defaults of its own before that (a search read back from a saved state).
class ScanContextHold {
public:
    void Use(const ScanContext& context) { given_ = &context; }
    const ScanContext& Get() const { return given_ ? *given_ : own_; }
    const ScanContext* operator->() const { return &Get(); }

private:
    ScanContext own_;
    const ScanContext* given_ = nullptr;
};
