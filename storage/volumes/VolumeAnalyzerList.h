// The volume analysers asked about one partition: those of the file-system
// descriptors, in the table's order (NTFS, FAT, exFAT). The file-system
// libraries, which sit above storage, fill them in.
#pragma once

#include "storage/volumes/FileSystemDescriptor.h"
#include "storage/volumes/IVolume.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IStorageDevice;

// Sets (or, with null, clears) the volume analyser of the descriptor that
// answers for `code`; returns the previous one (null for an unknown code).
VolumeAnalyzerFactory RegisterVolumeAnalyzer(FileSystemTypeCode code, VolumeAnalyzerFactory factory);

// Sets an analyser for the life of the object and puts back the previous one
// afterwards (for tests that supply their own analyser).
class ScopedVolumeAnalyzer {
public:
    ScopedVolumeAnalyzer(FileSystemTypeCode code, VolumeAnalyzerFactory factory)
        : m_code(code), m_previous(RegisterVolumeAnalyzer(code, factory)) {}
    ~ScopedVolumeAnalyzer() { RegisterVolumeAnalyzer(m_code, m_previous); }
    ScopedVolumeAnalyzer(const ScopedVolumeAnalyzer&) = delete;
    ScopedVolumeAnalyzer& operator=(const ScopedVolumeAnalyzer&) = delete;

private:
    FileSystemTypeCode m_code;
    VolumeAnalyzerFactory m_previous;
};

class VolumeAnalyzerList {
public:
    // Builds the filled-in analysers over the partition starting at
    // firstSector of device, in table order, leaving out the absent ones.
    VolumeAnalyzerList(IStorageDevice* device, std::int64_t firstSector);

    // The first analyser that recognised its file system; when none did, the
    // last one (its type is then FsType::kUnknown); null only for an empty list.
    IVolume* FindRecognized() const;

    std::size_t size() const { return m_analyzers.size(); }
    IVolume* at(std::size_t i) const { return m_analyzers.at(i).get(); }

private:
    std::vector<std::unique_ptr<IVolume>> m_analyzers;
};

// The three facts a partition takes from its file system, when one was
// recognised: type code, claimed size in sectors and label (at most 99 bytes).
struct RecognizedVolume {
    FileSystemTypeCode fileSystemType = FsType::kUnknown;
    std::int64_t totalSectors = 0;
    std::string label;
};

// Builds the list at firstSector and answers the recognised analyser's facts;
// no value when no analyser recognised the file system.
std::optional<RecognizedVolume> RecognizeVolume(IStorageDevice* device, std::int64_t firstSector);
