/*
 * Recognises a cabinet by fixed header fields in the first sector and fills the record there and
 * then, without reading the device.
 */
#include "carving/analysers/archive/FileCABAnalyser.h"

#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

int FileCABAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    const auto reserved1 = r.U32(4), size = r.U32(8), reserved2 = r.U32(12), reserved3 = r.U32(20);
    const auto version = r.U16(24);
    // A sector too short for a field gives no value, so this test must come before the values are
    // used.
    if (!reserved1 || !size || !reserved2 || !reserved3 || !version) return 0;
    if (*reserved1 != 0 || *reserved2 != 0 || *reserved3 != 0 || *version != 0x0103 || *size == 0) return 0;
    if (record) {
        record->SetTypeId(GetTypeId());
        record->SetSize(*size);
    }
    return 1;
}
