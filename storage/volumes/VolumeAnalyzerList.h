// The volume analysers asked about one partition, in a fixed order (NTFS, FAT,
// exFAT), and the process-wide registry through which the file-system
// libraries, which sit above storage, supply them.
#pragma once

#include "storage/volumes/FileSystemTypes.h"
#include "storage/volumes/IVolume.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IStorageDevice;

// The place of an analyser in every list; the order decides which analyser
// wins when two recognise the same boot sector.
enum class VolumeAnalyzerSlot : std::size_t { Ntfs = 0, Fat = 1, ExFat = 2 };
inline constexpr std::size_t kVolumeAnalyzerSlots = 3;

// Makes an analyser that does all its reading now; null when the analyser does
// not exist for this partition (exFAT answers null for a non-exFAT sector).
using VolumeAnalyzerFactory = std::unique_ptr<IVolume> (*)(IStorageDevice* device, std::int64_t firstSector);

// Sets (or, with null, clears) the factory of a slot; returns the previous one.
VolumeAnalyzerFactory RegisterVolumeAnalyzer(VolumeAnalyzerSlot slot, VolumeAnalyzerFactory factory);

// Registers a factory for the life of the object and puts back the previous
// one afterwards (for tests that supply their own analyser).
class ScopedVolumeAnalyzer {
public:
    ScopedVolumeAnalyzer(VolumeAnalyzerSlot slot, VolumeAnalyzerFactory factory)
        : m_slot(slot), m_previous(RegisterVolumeAnalyzer(slot, factory)) {}
    ~ScopedVolumeAnalyzer() { RegisterVolumeAnalyzer(m_slot, m_previous); }
    ScopedVolumeAnalyzer(const ScopedVolumeAnalyzer&) = delete;
    ScopedVolumeAnalyzer& operator=(const ScopedVolumeAnalyzer&) = delete;

private:
    VolumeAnalyzerSlot m_slot;
    VolumeAnalyzerFactory m_previous;
};

class VolumeAnalyzerList {
public:
    // Builds the registered analysers over the partition starting at
    // firstSector of device, in slot order, leaving out the absent ones.
    VolumeAnalyzerList(IStorageDevice* device, std::int64_t firstSector);

    // The first analyser that recognised its file system; when none did, the
    // last one (its type is then kFsUnknown); null only for an empty list.
    IVolume* FindRecognized() const;

    std::size_t size() const { return m_analyzers.size(); }
    IVolume* at(std::size_t i) const { return m_analyzers.at(i).get(); }

private:
    std::vector<std::unique_ptr<IVolume>> m_analyzers;
};

// The three facts a partition takes from its file system, when one was
// recognised: type code, claimed size in sectors and label (at most 99 bytes).
struct RecognizedVolume {
    std::int32_t fileSystemType = kFsUnknown;
    std::int64_t totalSectors = 0;
    std::string label;
};

// Builds the list at firstSector and answers the recognised analyser's facts;
// no value when no analyser recognised the file system.
std::optional<RecognizedVolume> RecognizeVolume(IStorageDevice* device, std::int64_t firstSector);
