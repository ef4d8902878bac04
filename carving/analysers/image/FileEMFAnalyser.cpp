/*
 * Recognises an enhanced metafile from its header record and takes its length from there.
 */
#include "carving/analysers/image/FileEMFAnalyser.h"

#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

int FileEMFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    // Read big-endian so the constant spells " EMF" in file order. Reading offset 58 successfully
    // also guarantees the length at 48.
    if (r.BE32(40) != 0x20454D46u || r.U16(58) != 0) return 0;
    const std::uint32_t length = *r.U32(48);
    if (length == 0) return 0;
    record->SetTypeId(26);
    record->SetSizeAsStated(length);
    return 1;
}
