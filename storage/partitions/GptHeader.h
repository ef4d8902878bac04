// Which copy of a GUID partition table is read: the primary header at LBA 1
// when it passes its checks, else the backup header (at the primary's
// alternate LBA, or at the disk's last sector), else what is left of the
// primary, else the usual place of the entries. Says in the log which copy
// was used and why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class IStorageDevice;

namespace gpt {

inline constexpr std::size_t kEntryBytesUsed = 128;  // type, id, first/last LBA, attributes, name
inline constexpr std::uint32_t kDefaultEntryCount = 128;
inline constexpr std::int64_t kDefaultEntriesLba = 2;
// Entries past this many bytes of the array are not read: no partitioning
// tool writes a table this large, and a damaged count must not make a scan
// read megabytes of garbage (131,072 entries of 128 bytes).
inline constexpr std::uint64_t kMaxEntryArrayBytes = 16u << 20;

enum class TableCopy { kPrimary, kBackup, kUsualPlace };

// A header as found at one LBA (its signature present).
struct Header {
    std::int64_t lba = 0;          // where it was read
    std::uint32_t headerSize = 0;
    bool headerCrcMatches = false;
    std::uint64_t ownLba = 0;
    std::uint64_t alternateLba = 0;
    std::uint64_t entriesLba = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t entrySize = 0;
    std::uint32_t entriesCrc = 0;
};

// The header at lba; nullopt when the sector is unreadable or lacks "EFI PART".
std::optional<Header> ReadHeader(IStorageDevice* disk, std::int64_t lba);

// The entry array chosen, and its bytes.
struct EntryTable {
    TableCopy copy = TableCopy::kUsualPlace;
    std::int64_t firstLba = kDefaultEntriesLba;
    std::uint32_t statedCount = kDefaultEntryCount;  // what the header says
    std::uint32_t count = kDefaultEntryCount;        // what was read (at most kMaxEntryArrayBytes)
    std::uint32_t entrySize = kEntryBytesUsed;
    std::vector<std::uint8_t> bytes;                 // count x entrySize bytes, or more (whole sectors)
};

// The table to read: the first copy that passes every check (header and
// array checksums, the header's own LBA), else one whose entries can at least
// be found, else the usual place when no header is left. nullopt (with a log
// line saying why) when the headers there are name an entry size below 128 or
// not a multiple of 8, no entries, or an array that does not lie on the disk
// or cannot be read.
std::optional<EntryTable> ReadEntryTable(IStorageDevice* disk);

}  // namespace gpt
