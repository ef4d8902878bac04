/*
 * Turns a refusal into text through two switches over the same kinds, one for the language-file
 * key and one for the English words. Both hand out string literals, so the pointers stay valid for
 * the whole run and are not freed.
 */
#include "engine/search/QuickRefusal.h"

const char* QuickRefusalKey(QuickRefusal refusal) {
    // With no default label, a compiler that checks enum switches can report a kind added without
    // a case here; the same holds for the switch below.
    switch (refusal) {
        case QuickRefusal::kNtfsNoBootSector: return "QuickNtfsNoBoot";
        case QuickRefusal::kNtfsBootSectorFields: return "QuickNtfsBadBoot";
        case QuickRefusal::kNtfsNoMft: return "QuickNtfsNoMft";
        case QuickRefusal::kFatNoBootSector: return "QuickFatNoBoot";
        case QuickRefusal::kFatTablesUnusable: return "QuickFatNoTable";
        case QuickRefusal::kFatCutShort: return "QuickFatCutShort";
        case QuickRefusal::kUnreadable: return "QuickUnreadable";
        case QuickRefusal::kNone: break;
    }
    // Reached for kNone and for a value outside the enum, so the result is never null.
    return "";
}

// The clauses begin without a capital and end without a full stop, so they fit inside a longer log
// line.
const char* QuickRefusalFault(QuickRefusal refusal) {
    switch (refusal) {
        case QuickRefusal::kNtfsNoBootSector: return "the volume has no readable NTFS boot sector at its start";
        case QuickRefusal::kNtfsBootSectorFields:
            return "the NTFS boot sector is damaged: its bytes per sector, sectors per cluster or file record size "
                   "are not valid";
        case QuickRefusal::kNtfsNoMft:
            return "the NTFS master file table cannot be found or read where the boot sector places it (the volume "
                   "may be cut short, or the table's first records are damaged)";
        case QuickRefusal::kFatNoBootSector:
            return "the volume has no readable FAT boot sector at its start, nor a backup of one";
        case QuickRefusal::kFatTablesUnusable:
            return "both copies of the file allocation table are unusable (empty, all ones or pointing at "
                   "themselves), so no folder can be followed";
        case QuickRefusal::kFatCutShort:
            return "the volume is cut short: the disk ends inside its file allocation tables";
        case QuickRefusal::kUnreadable: return "the file system could not be read";
        case QuickRefusal::kNone: break;
    }
    return "";
}
