/*
 * Looks up a property kind's makers in the file-system table and uses them to create property
 * objects or to set up folders. An unknown kind has no createProperties maker, which each function
 * tests before it goes on.
 */
#include "engine/PropertyKinds.h"

#include "engine/IFileProperties.h"
#include "storage/volumes/FileSystemTable.h"

FilePropertiesRef CreateFileProperties(int kind) {
    const FileSystemMakers makers = FileSystemTable::MakersByPropertyKind(kind);
    return makers.createProperties ? makers.createProperties() : nullptr;
}

FilePropertiesRef CreateFolderProperties(int kind, const char* name) {
    const FileSystemMakers makers = FileSystemTable::MakersByPropertyKind(kind);
    if (!makers.createProperties) return nullptr;
    FilePropertiesRef properties = makers.createProperties();
    // A kind without a folder initialiser still yields an object, but the name is then not
    // applied; InitFolderProperties reports the same case as false.
    if (properties && makers.initFolder) makers.initFolder(*properties, name);
    return properties;
}

bool InitFolderProperties(int kind, IFileProperties& properties, const char* name) {
    const FileSystemMakers makers = FileSystemTable::MakersByPropertyKind(kind);
    if (!makers.createProperties || !makers.initFolder) return false;
    makers.initFolder(properties, name);
    return true;
}

// These four wrappers drop the result, so a kind that is not registered leaves the object
// unchanged without a sign to the caller.
void InitFatFolderProperties(IFileProperties* p, const char* name) { if (p) InitFolderProperties(kPropertyKindFat, *p, name); }
void InitNtfsFolderProperties(IFileProperties* p, const char* name) { if (p) InitFolderProperties(kPropertyKindNtfs, *p, name); }
void InitRawFolderProperties(IFileProperties* p, const char* name) { if (p) InitFolderProperties(kPropertyKindRaw, *p, name); }
void InitExFatFolderProperties(IFileProperties* p, const char* name) { if (p) InitFolderProperties(kPropertyKindExFat, *p, name); }
