#include "carving/analysers/video/FileRIFFAnalyser.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "carving/analysers/video/VideoBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

bool FormIs(SectorView sector, std::initializer_list<std::string_view> forms) {
    return std::any_of(forms.begin(), forms.end(), [&](std::string_view f) { return HasText(sector, 8, f, false); });
}

bool ChunkIs(SectorView sector, std::initializer_list<std::string_view> chunks) {
    return std::any_of(chunks.begin(), chunks.end(),
                       [&](std::string_view c) { return HasText(sector, 12, c, false); });
}

// The sub-form table, first fitting row first.
int SubFormType(SectorView s) {
    if (FormIs(s, {"WAVE"}) && ChunkIs(s, {"fmt "})) return 67;
    if (FormIs(s, {"AVI "}) && ChunkIs(s, {"LIST"})) return 10;
    if (FormIs(s, {"ACON"}) && ChunkIs(s, {"LIST", "anih"})) return 4;
    if (HasText(s, 8, "CMX1", true) && HasText(s, 20, "{Corel Binary Meta File}", true)) return 16;
    if (FormIs(s, {"CARC"}) && ChunkIs(s, {"vrsn"})) return 15;
    if (FormIs(s, {"CSL2"}) && ChunkIs(s, {"vrsn"})) return 19;
    if (FormIs(s, {"CDR7", "CDR8", "CDR9", "CDRA", "CDRB", "CDRC"}) && ChunkIs(s, {"vrsn"})) return 13;
    return 59;
}

struct RiffChain {
    bool holds = false;      // the chunks end where the header's length does
    std::uint64_t end = 0;   // where a chunk that is none starts (else the length)
};

bool IsChunkId(SectorView bytes) {
    if (bytes.size() < 4) return false;
    return std::all_of(bytes.begin(), bytes.begin() + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// The chunks after the form type, one after another up to `length` (each
// an identifier of four printable characters, a size field, its bytes and
// the pad byte of an odd size), read within `deviceEnd`. They hold when the
// last one ends at the length, with or without its pad byte, or leaves too
// few bytes there for another chunk header. Every step moves on by at least
// the 8 bytes of a chunk header.
RiffChain WalkRiffChunks(SectorWindow& window, std::uint64_t length, std::uint64_t deviceEnd) {
    constexpr std::uint64_t kFormEnd = 12, kChunkHeader = 8;
    RiffChain chain{false, length};
    if (length < kFormEnd) return chain;
    for (std::uint64_t at = kFormEnd;;) {
        if (length - at < kChunkHeader) {
            chain.holds = true;
            return chain;
        }
        // Past the device's end nothing bears the length out.
        if (at >= deviceEnd) return chain;
        const SectorView header = window.GetSector(at);
        const auto size = platform::le32(header, 4);
        if (!size || !IsChunkId(header)) {
            chain.end = at;
            return chain;
        }
        const std::uint64_t next = at + kChunkHeader + *size;
        if (next > length) return chain;  // the chunk claims more than the file
        at = next + (*size & 1);
        if (at > length) {
            chain.holds = true;  // an odd last chunk without its pad byte
            return chain;
        }
    }
}

}  // namespace

int FileRIFFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    record->SetTypeId(SubFormType(sector));
    record->SetSize(0);
    return 1;
}

int FileRIFFAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const auto field = platform::le32(window.GetSector(0), 4);
    if (!field) return 0;
    // The "RIFF" chunk is the whole file: its identifier and size field and
    // the bytes the field counts, exactly (writers that pad an odd chunk
    // count the pad byte in the field; a byte after an odd count is not the
    // file's). A file the device ends inside is not known whole.
    const std::uint64_t length = std::uint64_t{*field} + 8;
    const std::uint64_t end = BytesToDeviceEnd(device, record->GetStartSector()).value_or(0);
    const RiffChain chain = WalkRiffChunks(window, length, end);
    const std::int64_t start = record->GetStartSector();
    std::uint64_t size = std::min(length, end);
    if (!chain.holds) {
        // Its chunks do not chain to the length the header claims: the
        // file ends where they stop, or where its claim does when a chunk
        // runs past it; either way what its last chunk claims is borne out
        // by nothing after it, so the file also ends where the next file
        // found by its content starts.
        size = std::min(size, chain.end);
        Session().NoteClaimOnly(start);
        Session().NoteCut(start);
    }
    if (length > end) Session().NoteCut(start);
    record->SetStatedSize(static_cast<std::int64_t>(length));
    record->SetSize(static_cast<std::int64_t>(size));
    return 1;
}
