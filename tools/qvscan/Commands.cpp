/*
 * Keeps the command table in one place, tying a command's word to its argument summary, help text
 * and handler, and prints usage lines from those same rows, so a changed usage text needs no
 * second edit here.
 */
#include "tools/qvscan/Commands.h"

#include <cstdio>
#include <cstring>

namespace qvscan {

std::span<const Command> AllCommands() {
    // Static because the returned span only points at these rows; a plain local array would be
    // gone once the call returns. The fields are filled by position, and the first three are all
    // strings, so swapping two of them still compiles.
    static const Command commands[] = {
        {"disks", "", "list the disks (index, device, sector size, sectors, vendor, product, bus type, USB)",
         RunDisks},
        {"read", "DISK FIRST COUNT", "SHA-256 of COUNT sectors from FIRST of disk DISK, read as the scan reads them",
         RunRead},
        {"partitions", "",
         "list the partition rows (disk, kind, first sector, sectors, fs type code, label, mount path, USB, description)",
         RunPartitions},
        {"quick", "DISK [--partition N] [--check] [--recover DIR]",
         "quick scan of disk DISK (a number, or an image file) or its partition N: every found node with path, "
         "size, state and times, the count and the time taken; a deleted file, or one whose place is guessed, is "
         "\"not checked\" unless --check checks its bytes first (then whole, or damaged with where its content "
         "stops checking); "
         "--recover writes every found file under DIR and says what the bytes written check as",
         RunQuick},
        {"deep", "DISK [--partition N] [--check] [--recover DIR] [--max-carved N]",
         "deep scan of disk DISK (a number, or an image file) or its partition N through every registered deep "
         "search: a line per rebuilt partition (first sector, sectors, file system, score), then every found node "
         "as quick lists them (--check as for quick), the counts, the time and the speed; --recover writes every found file under DIR; "
         "--max-carved keeps at most N carved files",
         RunDeep},
    };
    return commands;
}

// Compares names exactly, case included: "read" prints "usage: qvscan read DISK FIRST COUNT",
// while a name with no row prints nothing. `command` must not be null, since strcmp reads it.
void PrintUsage(const char* command) {
    for (const Command& c : AllCommands())
        if (std::strcmp(c.name, command) == 0) std::fprintf(stderr, "usage: qvscan %s %s\n", c.name, c.usage);
}

}  // namespace qvscan
