/*
 * Builds an in-memory device around a sample and puts an analyser through matching and, if needed,
 * the size walk, gathering the outcome in one result. CarveSample lays out the image and hands it
 * to CarveOnDevice, which carves on whatever device it is given. A candidate that cannot be read
 * or does not match gives a result with its default values.
 */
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
    // Rounds up to whole sectors: a 1,000-byte sample at sector 3 ends at byte 2,536 and is filled
    // to 2,560.
    image.resize((image.size() + sectorSize - 1) / sectorSize * sectorSize, 0);
    // endAfterSample counts only while after is empty; bytes given there are added in either case.
    if (options.after.empty() && !options.endAfterSample) {
        std::mt19937 random(12345);
        for (int i = 0; i < 64 * 1024; ++i) image.push_back(static_cast<std::uint8_t>(random()));
    } else {
        image.insert(image.end(), options.after.begin(), options.after.end());
    }
    CMemoryStorageDevice device(std::move(image), options.sectorSize);
    return CarveOnDevice(analyser, device, options.atSector, options.matchSectors);
}

CarveResult CarveOnDevice(IRawFileAnalyser& analyser, IStorageDevice& device, std::int64_t startSector,
                          std::int64_t matchSectors) {
    const std::int64_t sectors = std::min(matchSectors, device.GetSectorCount() - startSector);
    // A start past the device's end makes sectors negative; the clamp keeps the cast from asking
    // for a huge buffer.
    std::vector<std::uint8_t> loaded(static_cast<std::size_t>(std::max<std::int64_t>(sectors, 0)) * device.GetSectorSize());
    CarveResult result;
    if (sectors <= 0 || !device.ReadSectors(loaded.data(), startSector, sectors)) return result;
    CRawFileInfo record;
    if (!analyser.Match(SectorView(loaded), &record)) return result;
    result.matched = true;
    // Set before the walk, which is handed the record but no start sector of its own.
    record.SetStartSector(startSector);
    if (record.GetSize() == 0) {
        result.analysed = true;
        SizeByWalk(analyser, &record, &device);
    }
    result.typeId = record.GetTypeId();
    result.size = record.GetSize();
    result.cut = analyser.Session().WasCut(startSector);
    result.extraText = record.GetExtraText();
    result.text1 = analyser.GetText1();
    result.text2 = analyser.GetText2();
    result.extraText2 = record.GetExtraText2();
    result.code = record.GetCode();
    result.codeText = record.GetCodeText();
    return result;
}

}  // namespace qvtest
