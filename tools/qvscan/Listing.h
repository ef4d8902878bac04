// The listing the scanning commands of qvscan print, one found node a line
// (path, size, state, times), and the recovery of every listed file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/FolderSpace.h"

class CFileNode;
class IFileProperties;
class IStorageDevice;

namespace qvscan {

// Found nodes with their paths from their root ("?/" before a path whose
// folder is unknown), in the order they are printed.
using Listing = std::vector<std::pair<CFileNode*, std::string>>;

// A node's name as one component of a listed path: as the recovery writes
// it (a '/' or a control character inside the name as '_'; an empty name, "." and ".." as the
// made-up name), so that no listed path walks up or splits a name.
std::string ListedName(const CFileNode* node);

// What the listing says of a file, in its row and in every total: damaged
// when its records show it incomplete (a carved file its carver found cut,
// whatever the bytes it holds check as), its clusters are in doubt, sectors
// of it did not read or its bytes do not check; not checked when only its
// bytes can say it is whole (deleted, or its place guessed) and no check of
// them settled it; else whole.
enum class ListedVerdict { kWhole, kDamaged, kNotChecked };
ListedVerdict ListedVerdictOf(const IFileProperties& p);
// A file known to be incomplete, or whose bytes did not check.
bool ListedDamaged(const IFileProperties& p);
// Why a file the listing calls damaged is: the words of its check, else the
// reasons its records and its clusters give, tab apart.
std::string ListedDamageText(const IFileProperties& p);

// Prints the header and a line per node; the number of files (not folders).
std::int64_t PrintListing(const Listing& listing);

// Where the recovery's lines go: to standard output at once, or (given a
// buffer) kept for the command to print after the listing.
class Lines {
public:
    explicit Lines(std::string* buffer) : m_buffer(buffer) {}
    [[gnu::format(printf, 2, 3)]] void Add(const char* format, ...);

private:
    std::string* m_buffer;
};
// The exit status of a command the user stopped with Ctrl-C.
inline constexpr int kExitStopped = 130;

// Writes every listed file under dir, in its folders; 0 when none failed
// and none is damaged (files not checked are counted apart). Existing files are never replaced: a name taken gets a
// numbered one beside it. A file written but not whole (sectors that did not
// read, data past the device's end, records that show it incomplete, bytes
// of a guessed place that do not check) gets a "# damaged" line; one whose
// place is guessed and whose bytes have no check a "# not checked" line.
// Every file written counts as recovered; the last lines total the damaged
// and the not checked apart. A file the listing calls damaged that could not
// be written gets a "# damaged" line saying so and counts as damaged too.
// Each file written carries the recovery's verdict into its listed state
// (whole, damaged, not checked), so a listing printed after the recovery
// agrees with these lines. With `report`, the lines are kept there instead
// of printed.
// Ctrl-C stops the recovery: the file cut short is removed, it and the files
// after it get a "# not written" line and a total, and the answer is
// kExitStopped; a disk that stops answering ends the recovery the same way
// (a file some of which read is kept, as damaged), with 1.
// What is written in all stays within the disk's bytes (BytesWithinSource):
// the files found whole in full, the damaged ones after them each cut where
// the disk's bytes run out (a "# damaged" line says what is missing, or that
// nothing of it was written).
// Before anything is written, the files' sizes so bounded are added up (names of one
// file once where the target takes hard links) and the recovery is refused
// in words, with 1, when the target's free space cannot hold them; the files
// in doubt for sharing clusters then get a "# shares" line each. Later names
// of one file's bytes are hard links to the first (copies where the target
// takes none), totalled on a line of their own.
int RecoverListing(const char* command, const Listing& listing, IStorageDevice* device, const std::string& dir,
                   const platform::FolderSpaceQuery& query = platform::QueryFolderSpace, std::string* report = nullptr);
// The check above alone: true when the target holds the listing's files.
bool TargetHoldsListing(const char* command, const Listing& listing, IStorageDevice* device, const std::string& dir,
                        const platform::FolderSpaceQuery& query = platform::QueryFolderSpace,
                        std::string* report = nullptr);

}  // namespace qvscan
