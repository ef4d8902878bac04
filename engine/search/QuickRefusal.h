// Why a quick search could not read the file system it was given: each kind
// has words for the user (the language-file key the results page shows) and
// English words for the log and the command-line tool, so a refusal never
// ends as a bare code.
#pragma once

enum class QuickRefusal {
    kNone,
    kNtfsNoBootSector,     // no NTFS boot sector where the volume starts
    kNtfsBootSectorFields, // bytes per sector, sectors per cluster or record size not valid
    kNtfsNoMft,            // the master file table is not where the boot sector places it
    kFatNoBootSector,      // no FAT boot sector at the start nor its FAT32 backup
    kFatTablesUnusable,    // both FAT copies empty, all ones or pointing at themselves
    kFatCutShort,          // the volume ends inside its FAT copies
    kUnreadable,           // any other code
};

// The language-file key of the words the results page shows (each says what
// is wrong and that the deep scan can still find the files); empty for kNone.
const char* QuickRefusalKey(QuickRefusal refusal);
// What is wrong, in English, for the log and the tool; empty for kNone.
const char* QuickRefusalFault(QuickRefusal refusal);
