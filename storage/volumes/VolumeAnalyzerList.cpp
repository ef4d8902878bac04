#include "storage/volumes/VolumeAnalyzerList.h"

#include <array>
#include <mutex>

namespace {

// Registration happens at start-up while the enumeration thread may already
// build lists, so the table is read and written under one lock.
struct Registry {
    std::mutex lock;
    std::array<VolumeAnalyzerFactory, kVolumeAnalyzerSlots> factories{};
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

VolumeAnalyzerFactory RegisterVolumeAnalyzer(VolumeAnalyzerSlot slot, VolumeAnalyzerFactory factory) {
    auto& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto& place = r.factories.at(static_cast<std::size_t>(slot));
    VolumeAnalyzerFactory previous = place;
    place = factory;
    return previous;
}

VolumeAnalyzerList::VolumeAnalyzerList(IStorageDevice* device, std::int64_t firstSector) {
    std::array<VolumeAnalyzerFactory, kVolumeAnalyzerSlots> factories;
    {
        auto& r = TheRegistry();
        std::lock_guard guard(r.lock);
        factories = r.factories;
    }
    for (VolumeAnalyzerFactory make : factories) {
        if (!make) continue;
        if (auto analyzer = make(device, firstSector)) m_analyzers.push_back(std::move(analyzer));
    }
}

IVolume* VolumeAnalyzerList::FindRecognized() const {
    for (const auto& analyzer : m_analyzers)
        if (analyzer->GetFileSystemType() != kFsUnknown) return analyzer.get();
    return m_analyzers.empty() ? nullptr : m_analyzers.back().get();
}

std::optional<RecognizedVolume> RecognizeVolume(IStorageDevice* device, std::int64_t firstSector) {
    VolumeAnalyzerList list(device, firstSector);
    IVolume* volume = list.FindRecognized();
    if (!volume || volume->GetFileSystemType() == kFsUnknown) return std::nullopt;
    RecognizedVolume facts;
    facts.fileSystemType = volume->GetFileSystemType();
    facts.totalSectors = volume->GetTotalSectors();
    facts.label = volume->GetLabelText();
    return facts;
}
