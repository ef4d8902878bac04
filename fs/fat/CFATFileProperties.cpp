/*
 * Turns raw directory entries into file property objects. BuildFATPropertiesFromEntries walks a
 * run of entries, collects the long name in front of the first short entry and passes the chosen
 * name with that entry's bytes to MakeFATProperties, which decodes the fields through CFATDirEntry
 * and fills a new object.
 */
#include "fs/fat/CFATFileProperties.h"

#include "fs/fat/CFATDirEntry.h"
#include "fs/fat/FatDirEntryLayout.h"

#include <algorithm>
#include <optional>
#include <string>

platform::RefPtr<CFATFileProperties> CreateFATFileProperties() { return platform::MakeRef<CFATFileProperties>(); }

platform::RefPtr<CFATFileProperties> MakeFATProperties(const char* name, platform::Bytes entryBytes) {
    if (!name || entryBytes.size() < kFatDirEntrySize) return nullptr;
    CFATDirEntry entry(entryBytes);
    auto p = CreateFATFileProperties();
    p->SetName(name);
    // A folder's entry holds no size: its clusters tell how far it reaches.
    p->SetFileSize(entry.IsDirectory() ? 0 : entry.GetFileSize());
    p->SetAttributes(entry.GetAttributeByte());
    p->SetCreationTime(entry.GetCreationDate(), entry.GetCreationTime(), entry.GetCreationHundredths());
    p->SetLastWriteTime(entry.GetLastWriteDate(), entry.GetLastWriteTime());
    p->SetLastAccessDate(entry.GetLastAccessDate());
    p->SetState(entry.IsDeleted() ? kStateDeleted : 0);
    p->SetMark(0);
    return p;
}

platform::RefPtr<CFATFileProperties> BuildFATPropertiesFromEntries(platform::Bytes entries, std::size_t length) {
    length = std::min(length, entries.size());
    std::string longName;
    bool known = false, tooLong = false;
    // Steps over whole entries; a remainder shorter than 32 bytes is ignored.
    for (std::size_t off = 0; off + kFatDirEntrySize <= length; off += kFatDirEntrySize) {
        auto bytes = entries.subspan(off, kFatDirEntrySize);
        CFATDirEntry entry(bytes);
        if (entry.IsLongName()) {
            std::string chunk;
            if (!entry.GetLongNameChunk(chunk)) continue;
            // The pieces of a long name are stored last one first, so each goes in front:
            // "ilename.txt" followed by "A very long f" gives "A very long filename.txt". Once the
            // limit is passed, the flag stays set and the short name is used.
            if (longName.size() + chunk.size() > kMaxAssembledLongName) tooLong = true;
            else longName = chunk + longName;
            known = true;
            continue;
        }
        // More long-name entries than any real name needs: not this entry's name.
        const bool useLong = known && !tooLong && IsValidLongName(longName);
        const std::string name = useLong ? longName : entry.GetShortName(false);
        return MakeFATProperties(name.c_str(), bytes);
    }
    return nullptr;
}
