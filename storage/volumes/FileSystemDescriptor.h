// One record per file system: the type codes it answers for with their
// display names, the kind number of its property objects and the builder's
// tree kind (data, fixed in FileSystemTable.cpp), and the makers that the
// file-system libraries fill in at start-up (volume analyser, quick and deep
// search, property objects, content reader).
//
// The makers produce types of the layers above storage. They are only named
// here (declared, never included or used): storage keeps the record, the
// engine calls the makers, the file-system libraries supply them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/os/RefCounted.h"
#include "storage/volumes/FileSystemKinds.h"
#include "storage/volumes/FileSystemTypes.h"
#include "storage/volumes/MountWrittenBytes.h"

class ICompleteFileSystemSearchController;
class IFileContentReader;
class IFileProperties;
class IQuickFileSystemSearchController;
class IStorageDevice;
class IVolume;

// Kind numbers of property objects (IFileProperties::GetFileSystemKind).
enum PropertyKind : int {
    kPropertyKindNone = -1,  // the file system has no property objects
    kPropertyKindNtfs = 0,
    kPropertyKindFat = 1,
    kPropertyKindExt = 2,  // no library makes objects of it
    kPropertyKindRaw = 3,
    kPropertyKindExFat = 4,
};

// Makes an analyser that does all its reading now; null when the analyser does
// not exist for this partition (exFAT answers null for a non-exFAT sector).
using VolumeAnalyzerFactory = std::unique_ptr<IVolume> (*)(IStorageDevice* device, std::int64_t firstSector);
// Makes a new search owned by the caller, or null.
using QuickSearchCreator = std::function<std::unique_ptr<IQuickFileSystemSearchController>()>;
using DeepSearchCreator = std::function<std::unique_ptr<ICompleteFileSystemSearchController>()>;
// Makes an empty property object of the kind for the caller, or null.
using PropertyCreator = std::function<platform::RefPtr<IFileProperties>()>;
// Turns a fresh object of the kind into a folder named `name`: sets the name
// (through whatever setter the kind uses for it) and the attribute word 0x10.
using FolderPropertiesInit = std::function<void(IFileProperties& properties, const char* name)>;

// What a file-system library fills in; every slot may stay empty.
struct FileSystemMakers {
    VolumeAnalyzerFactory volumeAnalyzer = nullptr;
    QuickSearchCreator quickSearch;
    DeepSearchCreator deepSearch;  // empty until the file system has a deep search
    PropertyCreator createProperties;
    FolderPropertiesInit initFolder;
    std::shared_ptr<const IFileContentReader> contentReader;
    // The bytes of a sector of the file system that a mount writes.
    MountWrittenFields mountWritten = nullptr;
};

// A type code and the name the program shows for it.
struct FileSystemTypeName {
    FileSystemTypeCode code;
    const char* name;
};

struct FileSystemDescriptor {
    const char* id = "";                    // short stable key ("ntfs", "fat", ...)
    std::span<const FileSystemTypeName> types;  // the codes it answers for
    int propertyKind = kPropertyKindNone;
    TreeKind treeKind = TreeKind::kOther;     // the builder's tree of its nodes
    SearchKind searchKind = SearchKind::kNone;  // the deep search that finds and rebuilds it
    FileSystemMakers makers;

    bool Answers(FileSystemTypeCode code) const {
        for (const FileSystemTypeName& t : types)
            if (t.code == code) return true;
        return false;
    }
    // The display name of one of its codes; null for a code it does not answer.
    const char* NameOf(FileSystemTypeCode code) const {
        for (const FileSystemTypeName& t : types)
            if (t.code == code) return t.name;
        return nullptr;
    }
};
