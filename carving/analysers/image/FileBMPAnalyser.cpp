/*
 * Recognises a bitmap from fixed header fields and takes type and size from the same sector.
 */
#include "carving/analysers/image/FileBMPAnalyser.h"

#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

int FileBMPAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    if (r.U8(0) != 'B' || r.U8(1) != 'M' || r.U16(6) != 0 || r.U16(8) != 0) return 0;
    const auto headerSize = r.U32(14);
    // A field outside the sector compares unequal to both sizes, so reaching the size read below
    // proves that bytes 2 to 5 exist.
    if (headerSize != 40u && headerSize != 124u) return 0;
    record->SetTypeId(11);
    record->SetSizeAsStated(*r.U32(2));
    return 1;
}
