/*
 * Loads the shared FAT-family record with the mark reset, and makes new property objects.
 */
#include "fs/fat/CExFatFileProperties.h"

int CExFatFileProperties::Load(IRSData& stream) {
    CFatFamilyProperties::Load(stream);
    m_mark = 0;
    return 1;
}

platform::RefPtr<CExFatFileProperties> CreateExFatFileProperties() { return platform::MakeRef<CExFatFileProperties>(); }
