#include "carving/RegisterCarving.h"

#include <mutex>

#include "carving/types/RawTypeNameMap.h"
#include "engine/content/FileTypeIdLookup.h"

void RegisterCarving() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetFileTypeIdLookup(&RawTypeNameMap::TypeIdFromNameW, &RawTypeNameMap::TypeIdFromNameA);
    });
}
