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
    if (length > end) Session().NoteCut(record->GetStartSector());
    record->SetStatedSize(static_cast<std::int64_t>(length));
    record->SetSize(static_cast<std::int64_t>(std::min(length, end)));
    return 1;
}
