/*
 * Match reads two 32-bit header values, the directory position at byte 4 and the file size at byte
 * 12, and refuses a directory placed beyond the size.
 */
#include "carving/analysers/document/FileHLPAnalyser.h"

#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

int FileHLPAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader reader(sector);
    const auto directory = reader.U32(4);
    const auto size = reader.U32(12);
    if (!directory || !size || *size < 512 || *size < *directory) return 0;
    if (record) {
        record->SetTypeId(kTypeId);
        record->SetSize(*size);
    }
    return 1;
}
