/*
 * Builds the registered analysers over one partition and copies the facts out of the first that
 * recognises its file system.
 */
#include "storage/volumes/VolumeAnalyzerList.h"

#include "storage/volumes/FileSystemTable.h"

VolumeAnalyzerFactory RegisterVolumeAnalyzer(FileSystemTypeCode code, VolumeAnalyzerFactory factory) {
    const auto previous = FileSystemTable::Fill(code, [factory](FileSystemMakers& s) { s.volumeAnalyzer = factory; });
    return previous ? previous->volumeAnalyzer : nullptr;
}

VolumeAnalyzerList::VolumeAnalyzerList(IStorageDevice* device, std::int64_t firstSector) {
    // The loop runs over a copy of the table, so the analysers read the device without the table's
    // lock held.
    for (const FileSystemDescriptor& d : FileSystemTable::All()) {
        if (!d.makers.volumeAnalyzer) continue;
        if (auto analyzer = d.makers.volumeAnalyzer(device, firstSector)) m_analyzers.push_back(std::move(analyzer));
    }
}

IVolume* VolumeAnalyzerList::FindRecognized() const {
    for (const auto& analyzer : m_analyzers)
        if (analyzer->GetFileSystemType() != FsType::kUnknown) return analyzer.get();
    return m_analyzers.empty() ? nullptr : m_analyzers.back().get();
}

std::optional<RecognizedVolume> RecognizeVolume(IStorageDevice* device, std::int64_t firstSector) {
    VolumeAnalyzerList list(device, firstSector);
    IVolume* volume = list.FindRecognized();
    // A non-null pointer is not enough: FindRecognized falls back to the last analyser, so the
    // type is tested again.
    if (!volume || volume->GetFileSystemType() == FsType::kUnknown) return std::nullopt;
    RecognizedVolume facts;
    facts.fileSystemType = volume->GetFileSystemType();
    facts.totalSectors = volume->GetTotalSectors();
    // The label is copied as text because the analysers are destroyed with list on return.
    facts.label = volume->GetLabelText();
    return facts;
}
