/*
 * Fills the kFat32 and kExFat slots of the file-system table with functions for analysis, both
 * searches, property objects, folder set-up and mount writes. The two slots differ in every
 * function but InitFolder, which works on the base class their properties share.
 */
#include "fs/fat/FatFileSystems.h"

#include "engine/FileSystemTypes.h"
#include "fs/fat/CExFatCompleteSearch.h"
#include "fs/fat/CExFatFileProperties.h"
#include "fs/fat/CExFatQuickSearch.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/CFATQuickSearch.h"
#include "fs/fat/CFatCompleteSearch.h"
#include "fs/fat/ExFatVolumeAnalyzer.h"
#include "fs/fat/FatMountWrites.h"
#include "fs/fat/FatVolumeAnalyzer.h"
#include "storage/volumes/FileSystemTable.h"

namespace {

// Both kinds name their folders the same way.
void InitFolder(IFileProperties& properties, const char* name) {
    // Properties of another family make the cast null and are left as they were.
    if (auto* p = dynamic_cast<CFatFamilyProperties*>(&properties)) {
        p->SetName(name);
        // 0x10 is the FAT directory attribute bit, passed here with no other bit set.
        p->SetAttributes(0x10);
    }
}

}  // namespace

void RegisterFatFileSystems() {
    FileSystemTable::Fill(FsType::kFat32, [](FileSystemMakers& s) {
        s.volumeAnalyzer = &MakeFatVolumeAnalyzer;
        s.quickSearch = CreateFATQuickSearch;
        s.deepSearch = CreateFatCompleteSearch;
        // The lambda's declared return type converts the created object to the general
        // FilePropertiesRef.
        s.createProperties = []() -> FilePropertiesRef { return CreateFATFileProperties(); };
        s.initFolder = InitFolder;
        s.mountWritten = &FatMountWrittenBytes;
    });
    FileSystemTable::Fill(FsType::kExFat, [](FileSystemMakers& s) {
        s.volumeAnalyzer = &MakeExFatVolumeAnalyzer;
        s.quickSearch = CreateExFatQuickSearch;
        s.deepSearch = CreateExFatCompleteSearch;
        s.createProperties = []() -> FilePropertiesRef { return CreateExFatFileProperties(); };
        s.initFolder = InitFolder;
        s.mountWritten = &ExFatMountWrittenBytes;
    });
}
