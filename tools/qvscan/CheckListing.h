// qvscan's --check: the content check of every listed file only its bytes
// can say is whole (deleted, or its place guessed), run before the listing is printed (the window runs the same
// checks in the background), and the lines that say what the bytes said.
#pragma once

#include "tools/qvscan/Listing.h"

#include "engine/content/ContentCheck.h"

class CheckPool;
class IStorageDevice;
class StopToken;

namespace qvscan {

// How the checks ended.
struct ChecksEnd {
    bool stopped = false;      // Ctrl-C: the files not reached stay not checked
    bool diskSilent = false;   // the disk stopped answering during them
};

// Checks the bytes of every listed file only its bytes can say is whole and
// whose bytes were not checked yet, read strictly from `device`, on the check
// pool's threads, and sets the answers on the files in the listing's order;
// a file whose bytes did not all read, or the check a stop cut short, stays
// not checked. A stop reaches the disk's reads and every check at once; once
// the disk stops answering no further check reads it. A few checks for each
// of the pool's threads are in flight at a time, however long the listing.
// `pool`: where the checks run (CheckPool::Shared() when null).
ChecksEnd CheckListing(const Listing& listing, IStorageDevice& device, const ContentCheckFn& check,
                       const StopToken& stop, CheckPool* pool = nullptr);

// The lines and the status of checks that ended early: the "# Stopped" line
// after a stop, the disk's silence said on both streams. `command` names
// the command in the words on standard error. The status: kExitStopped
// after a stop, 1 for a disk gone silent, else `status` as it was.
int SayChecksEnd(const char* command, const ChecksEnd& end, int status);

// The recovery's line when the checks before it were stopped: nothing is
// written after a stop.
inline constexpr const char* kChecksStoppedNothingWritten =
    "# not recovered: the checks were stopped, so nothing was written\n";
// Its line when the scan itself was stopped: a stop asks for the disk to be
// left alone, so nothing the user did not ask for after it is written.
inline constexpr const char* kScanStoppedNothingWritten =
    "# not recovered: the scan was stopped, so nothing was written; run the command again and let the scan "
    "finish to recover the files\n";

// After the listing: a "# damaged" line with the words of every such file
// whose bytes do not check, a "# not checked" line for each whose bytes
// tell nothing, and their total. Without `fileLines` only the total: the
// recovery's lines say the same of each file written.
void PrintCheckedStates(const Listing& listing, bool fileLines = true);

}  // namespace qvscan
