#include "fs/fat/FatNamedEntries.h"

#include "fs/fat/FatDirEntryLayout.h"

std::size_t FatNamedEntryReader::Read(platform::Bytes bytes,
                                      const std::function<FatEntryAnswer(const FatNamedEntry&)>& take) const {
    const std::size_t length = bytes.size() - bytes.size() % kFatDirEntrySize;
    std::int64_t runStart = -1;
    CFATDirEntry entry;
    entry.SetChecks(checks);
    for (std::size_t o = 0; o < length; o += kFatDirEntrySize) {
        if (!entry.Rebind(bytes.subspan(o, kFatDirEntrySize))) {
            runStart = -1;
            if (lostMode) return length;
            continue;
        }
        if (entry.IsLongName()) {
            if (runStart < 0) runStart = static_cast<std::int64_t>(o);
            continue;
        }
        const std::size_t start = runStart >= 0 ? static_cast<std::size_t>(runStart) : o;
        runStart = -1;
        if (entry.IsVolumeLabel()) {
            if (!lostMode && label) label(entry.GetShortName(true));
            continue;
        }
        // A folder link, "." or ".." naming this folder or its parent (its
        // own two at the start of its first cluster, or a stray copy), names
        // no file: it is passed over and the entries after it are read on.
        // Any other entry whose short name reads "." or ".." (a file's, a
        // folder's elsewhere) is read like any other; its name is made safe
        // where it is shown and written.
        if (IsFolderLink(entry, folderCluster, parentCluster)) continue;
        if (take({bytes.subspan(start, o + kFatDirEntrySize - start), entry}) == FatEntryAnswer::kStop) return length;
    }
    return runStart >= 0 ? static_cast<std::size_t>(runStart) : length;
}
