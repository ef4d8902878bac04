// Reads a folder's entry bytes into named records: each short entry with the
// long-name run before it. Long-name parts gather into runs, a volume label
// is handed on, the folder's own links ("." and ".." naming it or its parent,
// wherever they stand) and entries that are no entries are passed over. What
// a record names, and where it goes, is the reader's caller's to decide.
#pragma once

#include "fs/fat/CFATDirEntry.h"
#include "fs/fat/FatEntryChecks.h"
#include "platform/os/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One short entry as read, with the long-name run in front of it.
struct FatNamedEntry {
    platform::Bytes entries;     // the run and the short entry, the short entry last
    const CFATDirEntry& entry;   // the short entry
};

enum class FatEntryAnswer { kGoOn, kStop };

struct FatNamedEntryReader {
    FatEntryChecks checks;
    std::uint32_t folderCluster = 0;  // the folder read, and its parent: their links are passed over
    std::uint32_t parentCluster = 0;
    // A run of entries found among other data (a lost cluster): the first
    // entry that is no entry ends it, and so does a record the caller stops at.
    bool lostMode = false;
    std::function<void(const std::string&)> label;  // a volume label's name, outside lostMode

    // Hands each record to `take` in order; the offset where an unfinished
    // long-name run starts (its short entry lies past the bytes), else the
    // offset reached.
    std::size_t Read(platform::Bytes bytes, const std::function<FatEntryAnswer(const FatNamedEntry&)>& take) const;
};
