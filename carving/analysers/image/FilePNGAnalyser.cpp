#include "carving/analysers/image/FilePNGAnalyser.h"

#include "carving/analysers/FileBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

// No chunk starts past this, and no chunk is longer.
constexpr std::uint64_t kPngLimit = 20971520;

}  // namespace

int FilePNGAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    if (r.BE32(4) != 0x0D0A1A0Au) return 0;
    record->SetTypeId(51);
    return 1;
}

int FilePNGAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    FileBytes file(device, record->GetStartSector());
    const auto head = file.At(0, 24);
    if (!head || !HasText(*head, 12, "IHDR")) return 0;
    const auto width = static_cast<std::int32_t>(*head->BE32(16));
    const auto height = static_cast<std::int32_t>(*head->BE32(20));
    if (width <= 0 || height <= 0) return 0;

    bool imageData = false;
    std::uint64_t p = 20 + std::uint64_t{*head->BE32(8)};
    for (bool end = false; !end;) {
        if (p > kPngLimit) return 0;
        // A chunk that runs past the device's end (image data cut by it):
        // the file is kept with what the device holds of it.
        const auto chunk = file.At(p, 8);
        if (!chunk) return KeepCutAtEnd(record, device, p + 8) ? 1 : 0;
        const std::uint32_t length = *chunk->BE32(0);
        if (length > kPngLimit) {
            // Damage after the image data: the file ends where the damage
            // starts, without its IEND chunk, so not known whole.
            if (imageData) {
                Session().NoteCut(record->GetStartSector());
                break;
            }
            return 0;
        }
        imageData = imageData || HasText(*chunk, 4, "IDAT");
        end = HasText(*chunk, 4, "IEND");
        p += 12 + std::uint64_t{length};
    }
    record->SetSize(static_cast<std::int64_t>(p));
    return 1;
}
