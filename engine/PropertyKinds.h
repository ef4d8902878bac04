// Property objects of a kind the engine does not know (loading saved trees,
// root folders of file-system nodes), made through the makers that the
// file-system libraries fill into their descriptors (FileSystemTable.h).
#pragma once

#include "engine/IFileProperties.h"
#include "storage/volumes/FileSystemDescriptor.h"

// A new empty object of the kind, or null when the kind is unknown.
FilePropertiesRef CreateFileProperties(int kind);
// A new folder object of the kind named `name`, or null.
FilePropertiesRef CreateFolderProperties(int kind, const char* name);

// Applies the kind's folder initialiser to an existing object; false when the
// kind is not registered or has none.
bool InitFolderProperties(int kind, IFileProperties& properties, const char* name);

// Name a folder object of one kind and give it the folder attribute; do
// nothing for null.
void InitFatFolderProperties(IFileProperties* properties, const char* name);
void InitNtfsFolderProperties(IFileProperties* properties, const char* name);
void InitRawFolderProperties(IFileProperties* properties, const char* name);
void InitExFatFolderProperties(IFileProperties* properties, const char* name);
