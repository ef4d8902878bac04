#include "carving/analysers/audio/CFileAPEAnalyser.h"

#include <algorithm>

#include "carving/analysers/FileBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::uint16_t kFirstDescriptorVersion = 3980;
constexpr std::uint64_t kApeTagHeader = 32;

// The first 32-bit zero word at or after `from`, stepping four bytes, before
// `until`; `until` (or the place of a failed read) when there is none.
std::uint64_t FirstZeroWord(FileBytes& file, std::uint64_t from, std::uint64_t until) {
    std::uint64_t p = from;
    while (p < until) {
        const auto r = file.At(p, 4);
        if (!r) return p;
        for (std::size_t i = 0; r->Has(i, 4) && p < until; i += 4, p += 4)
            if (*r->U32(i) == 0) return p;
    }
    return p;
}

// From version 3980: the descriptor's section sizes, then any APE tag headers.
std::uint64_t DescriptorLayoutEnd(FileBytes& file, const platform::ByteReader& head, std::uint64_t limit) {
    const std::uint64_t frameData = std::uint64_t{*head.U32(28)} << 32 | *head.U32(24);
    unsigned __int128 sum = frameData;
    for (const std::size_t at : {8, 12, 16, 20, 32}) sum += *head.U32(at);
    std::uint64_t end = static_cast<std::uint64_t>(std::min<unsigned __int128>(sum, limit + 1));
    while (end <= limit) {
        const auto r = file.At(end, 8);
        if (!r || !HasText(*r, 0, "APETAGEX")) break;
        end += kApeTagHeader;
    }
    return std::min(end, limit);
}

// Before version 3980: the seek table (after a stored WAVE header when there
// is one) gives the last frame's position; the file ends at the first zero
// word from there.
std::uint64_t SeekTableLayoutEnd(FileBytes& file, const platform::ByteReader& head, std::uint64_t limit) {
    const std::uint64_t table = HasText(head, 40, "RIFF") ? 84 : 40;
    const auto firstEntry = file.At(table, 4);
    if (!firstEntry) return 0;
    const std::uint64_t firstFrame = *firstEntry->U32(0);
    const std::uint64_t lastEntry = FirstZeroWord(file, table + 4, std::min(firstFrame, limit)) - 4;
    const auto last = file.At(std::max(lastEntry, table), 4);
    if (!last) return 0;
    return FirstZeroWord(file, *last->U32(0), limit);
}

}  // namespace

int CFileAPEAnalyser::Match(SectorView, CRawFileInfo* record) {
    record->SetTypeId(81);
    return 1;
}

int CFileAPEAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    const std::uint64_t limit = Session().CarveLimit(10);
    FileBytes file(device, record->GetStartSector());
    const auto head = file.At(0, 52);
    std::uint64_t length = 0;
    if (head && HasText(*head, 0, "MAC ")) {
        length = *head->U16(4) >= kFirstDescriptorVersion ? DescriptorLayoutEnd(file, *head, limit)
                                                          : SeekTableLayoutEnd(file, *head, limit);
    }
    record->SetSize(static_cast<std::int64_t>(length));
    return 1;
}
