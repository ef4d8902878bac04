/*
 * Registers the NTFS makers and handlers in the file system table, so other code can reach them
 * through the type's entry.
 */
#include "fs/ntfs/NtfsFileSystem.h"

#include <memory>

#include "engine/FileSystemTypes.h"
#include "fs/ntfs/NtfsContentReader.h"
#include "fs/ntfs/NtfsDeepSearch.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsMountWrites.h"
#include "fs/ntfs/NtfsQuickSearch.h"
#include "fs/ntfs/NtfsVolumeAnalyzer.h"
#include "storage/volumes/FileSystemTable.h"

void RegisterNtfsFileSystem() {
    FileSystemTable::Fill(FsType::kNtfs, [](FileSystemMakers& s) {
        s.volumeAnalyzer = &MakeNtfsVolumeAnalyzer;
        s.quickSearch = CreateNTFSQuickSearch;
        s.deepSearch = CreateNTFSSearchController;
        s.createProperties = []() -> FilePropertiesRef { return CreateNTFSFileProperties(); };
        s.initFolder = InitNTFSFolderProperties;
        // This entry holds one ready-made reader, whereas the entries above are functions called
        // when needed.
        s.contentReader = std::make_shared<CNtfsContentReader>();
        s.mountWritten = &NtfsMountWrittenBytes;
    });
}
