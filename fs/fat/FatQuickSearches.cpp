/*
 * Maps each FAT-family file-system type to the factory of its quick search; the three FAT widths
 * share one.
 */
#include "fs/fat/FatQuickSearches.h"

#include "engine/FileSystemTypes.h"
#include "engine/search/QuickSearchRegistry.h"
#include "fs/fat/CExFatQuickSearch.h"
#include "fs/fat/CFATQuickSearch.h"

void RegisterFatQuickSearches() {
    for (int type : {kFsFat12, kFsFat16, kFsFat32}) RegisterQuickSearch(type, CreateFATQuickSearch);
    RegisterQuickSearch(kFsExFat, CreateExFatQuickSearch);
}
