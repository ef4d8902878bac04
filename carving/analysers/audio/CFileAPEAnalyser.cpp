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

// What Monkey's Audio writes in every header: a version of 3.xx, a
// compression level of 1000 to 5000 in steps of 1000, one to 32 channels and
// a sample rate. A line of text that starts "MAC " has none of them (its
// "version" is two characters, 8224 or more).
constexpr std::uint16_t kOldestVersion = 3000, kNewestVersion = 3999;
constexpr std::uint32_t kMostHeaderBytes = 1024;

bool UsualLevel(std::uint16_t level) { return level >= 1000 && level <= 5000 && level % 1000 == 0; }
bool UsualChannels(std::uint16_t channels) { return channels >= 1 && channels <= 32; }
bool UsualRate(std::uint32_t rate) { return rate >= 1 && rate <= 1536000; }

// From version 3980: a descriptor of at least 52 bytes, then a header of at
// least 24 with the level, the frame layout and the audio format.
bool HoldsDescriptor(FileBytes& file, const platform::ByteReader& head) {
    const std::uint32_t descriptor = *head.U32(8), header = *head.U32(12);
    if (descriptor < 52 || descriptor > kMostHeaderBytes || header < 24 || header > kMostHeaderBytes) return false;
    const auto h = file.At(descriptor, 24);
    if (!h) return false;
    const std::uint16_t bits = *h->U16(16);
    return UsualLevel(*h->U16(0)) && *h->U32(4) != 0 && *h->U32(12) != 0 &&
           (bits == 8 || bits == 16 || bits == 24 || bits == 32) && UsualChannels(*h->U16(18)) &&
           UsualRate(*h->U32(20));
}

// Before version 3980: level, flags, channels and sample rate after the version.
bool HoldsOldHeader(const platform::ByteReader& head) {
    return UsualLevel(*head.U16(6)) && UsualChannels(*head.U16(10)) && UsualRate(*head.U32(12));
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
    const std::uint16_t version = head ? *head->U16(4) : 0;
    if (head && HasText(*head, 0, "MAC ") && version >= kOldestVersion && version <= kNewestVersion) {
        if (version >= kFirstDescriptorVersion && HoldsDescriptor(file, *head)) {
            length = DescriptorLayoutEnd(file, *head, limit);
            // The frames' length is the descriptor's word: nothing in the
            // frames bears it out, so the file also ends where the next
            // file found by its content starts.
            Session().NoteClaimOnly(record->GetStartSector());
        } else if (version < kFirstDescriptorVersion && HoldsOldHeader(*head)) {
            length = SeekTableLayoutEnd(file, *head, limit);
        }
    }
    record->SetSize(static_cast<std::int64_t>(length));
    return 1;
}
