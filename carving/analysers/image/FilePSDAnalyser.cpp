#include "carving/analysers/image/FilePSDAnalyser.h"

#include <algorithm>
#include <optional>

#include "carving/analysers/FileBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

struct PsdImage {
    std::uint64_t channels, height, width, depth;
};

// Steps over one length-prefixed section (colour modes, resources, layers).
bool SkipSection(FileBytes& file, std::uint64_t& p) {
    const auto r = file.At(p, 4);
    if (!r) return false;
    p += 4 + std::uint64_t{*r->BE32(0)};
    return true;
}

// Run-length image data: a table of one BE16 byte count per row and channel,
// then the rows. The table is summed up to the largest carved file.
std::optional<std::uint64_t> RunLengthEnd(FileBytes& file, std::uint64_t p, std::uint64_t rows, std::uint64_t limit) {
    std::uint64_t sum = 0;
    while (rows > 0 && p <= limit) {
        const auto r = file.At(p, 2);
        if (!r) return std::nullopt;
        const std::uint64_t here = std::min<std::uint64_t>({rows, r->size() / 2, (limit - p) / 2 + 1});
        for (std::uint64_t i = 0; i < here; ++i) sum += *r->BE16(2 * i);
        p += 2 * here;
        rows -= here;
    }
    return p + sum;
}

}  // namespace

int FilePSDAnalyser::Match(SectorView, CRawFileInfo* record) {
    record->SetTypeId(54);
    return 1;
}

int FilePSDAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    FileBytes file(device, record->GetStartSector());
    const auto head = file.At(0, 30);
    if (!head || head->BE16(4) != 1 || head->U16(6) != 0 || head->U32(8) != 0) return 0;
    const PsdImage image{*head->BE16(12), *head->BE32(14), *head->BE32(18), *head->BE16(22)};

    std::uint64_t p = 26;  // the colour-mode section's length
    for (int section = 0; section < 3; ++section)
        if (!SkipSection(file, p)) return 0;
    const auto compression = file.At(p, 2);
    if (!compression) return 0;
    p += 2;
    if (compression->BE16(0) == 0) {
        // Raw planes: at most 2^96 bits, so the product is taken wide; the
        // size is capped at the largest carved file anyway.
        const unsigned __int128 bits = static_cast<unsigned __int128>(image.channels * image.height) * image.width * image.depth;
        const unsigned __int128 end = p + bits / 8;
        record->SetSize(static_cast<std::int64_t>(std::min<unsigned __int128>(end, INT64_MAX)));
        return 1;
    }
    if (compression->BE16(0) != 1) return 0;
    const auto end = RunLengthEnd(file, p, image.channels * image.height, Session().CarveLimit());
    if (!end) return 0;
    record->SetSize(static_cast<std::int64_t>(*end));
    return 1;
}
