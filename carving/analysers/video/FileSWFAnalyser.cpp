#include "carving/analysers/video/FileSWFAnalyser.h"

#include "carving/analysers/video/VideoBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

int FileSWFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const auto length = platform::le32(sector, 4);
    if (!length) return 0;
    std::int64_t size = 0;
    if (HasText(sector, 0, "FWS", true))
        size = *length;
    else if (HasText(sector, 0, "CWS", true) && sector[3] >= 6)
        size = std::int64_t{*length} + 8;
    else
        return 0;
    record->SetTypeId(62);
    record->SetSize(size);
    return 1;
}
