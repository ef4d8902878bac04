#include "app/scan/ScanLabel.h"

#include "platform/os/CheckedFormat.h"
#include "platform/os/Text.h"
#include "storage/collection/PartitionEntry.h"
#include "storage/volumes/FileSystemTable.h"

#include <string_view>

const char* ScanFileSystemName(FileSystemTypeCode type) {
    if (type == FsType::kUnallocated) return "UNKNOWN";
    const FileSystemDescriptor* d = FileSystemTable::Data(type);
    if (!d) return "";
    // The results have always spelt the unrecognised file system this way.
    if (std::string_view(d->id) == "unknown") return "UNKONWN";
    return d->NameOf(type);
}

std::string MakeScanLabel(const PartitionEntry& entry) {
    const std::string place = entry.IsMounted() ? entry.mountPath : std::string("*");
    return platform::CutUtf8(
        platform::FormatChecked("%s (%s:%s)", entry.label, place, ScanFileSystemName(entry.fileSystemType)), 259);
}
