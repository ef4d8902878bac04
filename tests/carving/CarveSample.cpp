#include "tests/carving/CarveSample.h"

#include <algorithm>
#include <random>

#include "carving/analysers/IRawFileAnalyser.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"

namespace qvtest {

CarveResult CarveSample(IRawFileAnalyser& analyser, const std::vector<std::uint8_t>& sample,
                        const CarveOptions& options) {
    const std::size_t sectorSize = options.sectorSize;
    const std::size_t start = static_cast<std::size_t>(options.atSector) * sectorSize;
    std::vector<std::uint8_t> image(start, 0);
    image.insert(image.end(), sample.begin(), sample.end());
    image.resize((image.size() + sectorSize - 1) / sectorSize * sectorSize, 0);
    if (options.after.empty()) {
        std::mt19937 random(12345);
        for (int i = 0; i < 64 * 1024; ++i) image.push_back(static_cast<std::uint8_t>(random()));
    } else {
        image.insert(image.end(), options.after.begin(), options.after.end());
    }
    CMemoryStorageDevice device(std::move(image), options.sectorSize);

    const auto& bytes = device.Bytes();
    const std::size_t viewBytes =
        std::min(bytes.size() - start, static_cast<std::size_t>(options.matchSectors) * sectorSize);
    const SectorView view(bytes.data() + start, viewBytes);

    CarveResult result;
    CRawFileInfo record;
    if (!analyser.Match(view, &record)) return result;
    result.matched = true;
    record.SetStartSector(options.atSector);
    record.SetSize(record.GetSize());
    if (record.GetSize() == 0) {
        result.analysed = true;
        analyser.Analyse(&record, &device);
        record.SetSize(record.GetSize());
    }
    result.typeId = record.GetTypeId();
    result.size = record.GetSize();
    result.extraText = record.GetExtraText();
    result.text1 = analyser.GetText1();
    result.text2 = analyser.GetText2();
    return result;
}

}  // namespace qvtest
