// qvscan's --check: the content check of every listed file whose place is
// only guessed, run before the listing is printed (the window runs the same
// checks in the background), and the lines that say what the bytes said.
#pragma once

#include "tools/qvscan/Listing.h"

#include "engine/content/ContentCheck.h"

class IStorageDevice;
class StopToken;

namespace qvscan {

// Checks the bytes of every listed file whose place is guessed and whose
// bytes were not checked yet, read strictly from `device`, and sets the
// answers on the files; a file whose bytes did not all read, or the check
// a stop cut short, stays not checked.
void CheckListing(const Listing& listing, IStorageDevice& device, const ContentCheckFn& check, const StopToken& stop);

// After the listing: a "# damaged" line with the words of every guessed
// file whose bytes do not check, a "# not checked" line for each whose bytes
// tell nothing, and their total. Without `fileLines` only the total: the
// recovery's lines say the same of each file written.
void PrintCheckedStates(const Listing& listing, bool fileLines = true);

}  // namespace qvscan
