// The registry through which the engine makes properties objects of a kind it
// does not know (loading saved trees, root folders of file-system nodes). Each
// file-system library registers its kinds once at start-up, by an explicit call
// (a static initialiser in a static library may be dropped by the linker).
#pragma once

#include <functional>

class IFileProperties;

// Kind numbers of properties objects (IFileProperties::GetFileSystemKind).
enum PropertyKind : int {
    kPropertyKindNtfs = 0,
    kPropertyKindFat = 1,
    kPropertyKindRaw = 3,
    kPropertyKindExFat = 4,
};

// Makes an empty object of the kind holding one reference, or null.
using PropertyCreator = std::function<IFileProperties*()>;
// Turns a fresh object of the kind into a folder named `name`: sets the name
// (through whatever setter the kind uses for it) and the attribute word 0x10.
using FolderPropertiesInit = std::function<void(IFileProperties& properties, const char* name)>;

// Registers (or replaces) the factory of a kind; false for a negative kind or
// an empty creator.
bool RegisterPropertyKind(int kind, PropertyCreator create, FolderPropertiesInit initFolder);
void UnregisterPropertyKind(int kind);
bool IsPropertyKindRegistered(int kind);

// A new empty object of the kind (one reference), or null when the kind is unknown.
IFileProperties* CreateFileProperties(int kind);
// A new folder object of the kind named `name` (one reference), or null.
IFileProperties* CreateFolderProperties(int kind, const char* name);

// Applies the kind's folder initialiser to an existing object; false when the
// kind is not registered or has none.
bool InitFolderProperties(int kind, IFileProperties& properties, const char* name);

// Name a folder object of one kind and give it the folder attribute; do
// nothing for null.
void InitFatFolderProperties(IFileProperties* properties, const char* name);
void InitNtfsFolderProperties(IFileProperties* properties, const char* name);
void InitRawFolderProperties(IFileProperties* properties, const char* name);
void InitExFatFolderProperties(IFileProperties* properties, const char* name);
