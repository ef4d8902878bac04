#include "carving/analysers/image/FileSVGAnalyser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "carving/analysers/FileBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"";
constexpr std::size_t kStartTagSearch = 2048;
constexpr std::array<std::string_view, 6> kStartTags = {"<svg ", "<svg\n ", "<svg\r ", "<svg> ", "<svg>\n", "<svg>\r"};
constexpr std::uint8_t kEndTag[] = {'\n', '<', '/', 's', 'v', 'g', '>'};
// The end tag's LF, the tag and two more bytes (a CR LF after it) belong to the file.
constexpr std::uint64_t kPastEndTag = 9;
constexpr std::uint64_t kSearchLimit = 1048576;

}  // namespace

int FileSVGAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const std::string_view text(reinterpret_cast<const char*>(sector.data()), std::min(sector.size(), kStartTagSearch));
    if (!text.starts_with(kDeclaration)) return 0;
    const std::string_view head = text.substr(0, text.find('\0'));
    if (std::none_of(kStartTags.begin(), kStartTags.end(), [&](std::string_view tag) { return head.find(tag) != head.npos; }))
        return 0;
    record->SetTypeId(91);
    return 1;
}

// The text ends in the first sector whose last two bytes are zero: the end
// tag is looked for there, and across the edge with the sector before.
int FileSVGAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    FileBytes file(device, record->GetStartSector());
    const std::uint32_t s = file.SectorSize();
    std::uint64_t p = 0;
    while (p <= kSearchLimit) {
        const auto sector = file.At(p, s);
        if (!sector) break;
        const SectorView view = sector->bytes();
        if (view[s - 2] != 0 || view[s - 1] != 0) {
            p += s;
            continue;
        }
        if (const auto q = FindBytes(view, s, kEndTag)) {
            p += *q + kPastEndTag;
            break;
        }
        const auto edge = p >= 16 ? file.At(p - 16, 32) : std::nullopt;
        if (edge) {
            if (const auto q = FindBytes(edge->bytes(), 32, kEndTag)) {
                p = p - 16 + *q + kPastEndTag;
                break;
            }
        }
        p += s;
    }
    record->SetTypeId(91);
    record->SetSize(static_cast<std::int64_t>(p));
    return 1;
}
