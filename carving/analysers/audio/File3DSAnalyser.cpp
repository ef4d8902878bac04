#include "carving/analysers/audio/File3DSAnalyser.h"

#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

int File3DSAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    // The main chunk, then (after its 6-byte header and the 10-byte version chunk) the editor chunk.
    if (r.U16(0) != 0x4D4D || r.U16(16) != 0x3D3D) return 0;
    const auto main = r.U32(2);
    const auto editor = r.U32(18);
    if (!main || !editor || *main == 0 || *editor > *main) return 0;
    record->SetTypeId(1);
    record->SetSizeAsStated(*main);
    return 1;
}
