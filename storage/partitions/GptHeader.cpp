/*
 * Picks one entry array of a GUID partition table from the copies on a disk. ReadEntryTable
 * examines LBA 1 first and looks for a backup only when that copy is missing or has a fault.
 * Examine reads a header through ReadHeader, then its entry array, and grades the copy as missing,
 * unusable, faulty but readable, or passing. The grades decide the choice, Chosen logs it and
 * hands the bytes over, and the default place is a last resort.
 */
#include "storage/partitions/GptHeader.h"

#include "platform/os/ByteReader.h"
#include "platform/os/Log.h"
#include "storage/IStorageDevice.h"
#include "storage/partitions/PartitionRecords.h"

#include <zlib.h>

#include <cinttypes>
#include <cstring>

namespace gpt {

namespace {

constexpr char kHeaderSignature[8] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'};
constexpr std::uint32_t kMinHeaderSize = 92;
constexpr std::size_t kHeaderCrcOffset = 16;

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    while (size > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// One copy of the table as its header describes it, with what is wrong with
// it: a fault that makes the entries unfindable (`unusable`), or one of the
// checks a sound copy passes (checksums, its own place).
struct Copy {
    Header header;
    EntryTable table;
    std::string fault;  // empty: the copy passes every check
    bool unusable = false;
};

// Keeps the header but no entry bytes, and sets unusable so that ReadEntryTable does not hand this
// copy to Chosen.
Copy Refused(const Header& h, std::string why) {
    Copy c;
    c.header = h;
    c.fault = std::move(why);
    c.unusable = true;
    return c;
}

// nullopt means only that no header was found at lba. Other failures come back as a Copy with a
// fault, so the log can tell a missing header from a bad one.
std::optional<Copy> Examine(IStorageDevice* disk, std::int64_t lba) {
    const auto header = ReadHeader(disk, lba);
    if (!header) return std::nullopt;
    const Header& h = *header;
    if (h.entrySize < kEntryBytesUsed || h.entrySize % 8 != 0)
        return Refused(h, "its entry size " + std::to_string(h.entrySize) + " is not a multiple of 8 of at least 128");
    if (h.entryCount == 0) return Refused(h, "it names no entries");
    const std::uint32_t sectorSize = disk->GetSectorSize();
    const std::int64_t diskSectors = disk->GetSectorCount();
    // Widening first keeps the product of two 32-bit values from overflowing. For 200,000 entries
    // of 128 bytes it is 25,600,000, over the limit of 16,777,216, so count drops to 131,072. An
    // entry size above the limit gives count 0 and then 0 sectors, which ReadDiskSectors rejects.
    const std::uint64_t statedBytes = std::uint64_t{h.entryCount} * h.entrySize;
    const std::uint32_t count = statedBytes > kMaxEntryArrayBytes
                                    ? static_cast<std::uint32_t>(kMaxEntryArrayBytes / h.entrySize)
                                    : h.entryCount;
    const std::uint64_t bytes = std::uint64_t{count} * h.entrySize;
    // Rounds up to whole sectors: 128 entries of 128 bytes are 16,384 bytes, which is 32 sectors
    // of 512 or 4 of 4096.
    const std::uint64_t sectors = (bytes + sectorSize - 1) / sectorSize;
    // LBA 0 and 1 belong to the MBR and the primary header, so no array may start there. The start
    // is compared with the disk size before the subtraction, which would otherwise wrap as an
    // unsigned value.
    if (h.entriesLba < 2 || h.entriesLba >= static_cast<std::uint64_t>(diskSectors) ||
        sectors > static_cast<std::uint64_t>(diskSectors) - h.entriesLba)
        return Refused(h, "its entry array at LBA " + std::to_string(h.entriesLba) + " does not lie on the disk");
    auto array = partitions::ReadDiskSectors(disk, static_cast<std::int64_t>(h.entriesLba),
                                             static_cast<std::int64_t>(sectors));
    if (!array) return Refused(h, "its entry array cannot be read");

    Copy c;
    c.header = h;
    c.table.firstLba = static_cast<std::int64_t>(h.entriesLba);
    c.table.statedCount = h.entryCount;
    c.table.count = count;
    c.table.entrySize = h.entrySize;
    // The faults from here on leave unusable false, since the entries were found and read, and
    // ReadEntryTable may still fall back on such a copy. Only the first fault is kept.
    if (!h.headerCrcMatches)
        c.fault = "its checksum does not match";
    else if (h.ownLba != static_cast<std::uint64_t>(lba))
        c.fault = "it names LBA " + std::to_string(h.ownLba) + " as its own place";
    // An array cut at the bound cannot be checked as a whole.
    else if (count == h.entryCount && Crc32(array->data(), static_cast<std::size_t>(bytes)) != h.entriesCrc)
        c.fault = "the checksum of its entry array does not match";
    c.table.bytes = std::move(*array);
    return c;
}

const char* CopyName(TableCopy copy) {
    switch (copy) {
        case TableCopy::kPrimary: return "primary";
        case TableCopy::kBackup: return "backup";
        case TableCopy::kUsualPlace: break;
    }
    return "usual";
}

EntryTable Chosen(Copy&& c, TableCopy copy) {
    c.table.copy = copy;
    WriteLog("GPT: the %s header at LBA %" PRId64 " is used: %" PRIu32 " entries of %" PRIu32 " bytes at LBA %" PRId64
             "\r\n",
             CopyName(copy), c.header.lba, c.table.count, c.table.entrySize, c.table.firstLba);
    if (c.table.count < c.table.statedCount)
        WriteLog("GPT: the table states %" PRIu32 " entries; only the first %" PRIu32 " are read\r\n",
                 c.table.statedCount, c.table.count);
    return std::move(c.table);
}

}  // namespace

std::optional<Header> ReadHeader(IStorageDevice* disk, std::int64_t lba) {
    const auto sector = partitions::ReadDiskSectors(disk, lba, 1);
    // The size test comes first so that the signature compare and the fixed offsets below, the
    // last of which ends at byte 92, stay inside the sector.
    if (!sector || sector->size() < kMinHeaderSize || std::memcmp(sector->data(), kHeaderSignature, 8) != 0)
        return std::nullopt;
    platform::ByteReader r(*sector);
    Header h;
    h.lba = lba;
    h.headerSize = r.U32Or(12);
    h.ownLba = r.U64Or(24);
    h.alternateLba = r.U64Or(32);
    h.entriesLba = r.U64Or(72);
    h.entryCount = r.U32Or(80);
    h.entrySize = r.U32Or(84);
    h.entriesCrc = r.U32Or(88);
    // A header size outside this range leaves headerCrcMatches false, which Examine reports as a
    // checksum mismatch. The upper bound also keeps the copy within the sector.
    if (h.headerSize >= kMinHeaderSize && h.headerSize <= sector->size()) {
        std::vector<std::uint8_t> bytes(sector->begin(), sector->begin() + h.headerSize);
        const std::uint32_t stored = r.U32Or(kHeaderCrcOffset);
        // The checksum is defined over the header with its own field zeroed. Zeroing a copy leaves
        // the sector as it was read.
        std::memset(bytes.data() + kHeaderCrcOffset, 0, 4);
        h.headerCrcMatches = Crc32(bytes.data(), bytes.size()) == stored;
    }
    return h;
}

std::optional<EntryTable> ReadEntryTable(IStorageDevice* disk) {
    if (!disk || disk->GetSectorSize() == 0 || disk->GetSectorCount() <= 2) return std::nullopt;
    const std::int64_t lastLba = disk->GetSectorCount() - 1;
    auto primary = Examine(disk, 1);
    if (primary && primary->fault.empty()) return Chosen(std::move(*primary), TableCopy::kPrimary);

    const std::string primaryFault = primary ? "fails its checks (" + primary->fault + ")" : "is missing";
    // The backup where the primary says it is, else at the disk's end.
    std::optional<Copy> backup;
    // An alternate LBA equal to the last sector is left to the next step, which examines that
    // sector anyway, so it is not read twice.
    if (primary && primary->header.alternateLba > 1 && primary->header.alternateLba < static_cast<std::uint64_t>(lastLba))
        backup = Examine(disk, static_cast<std::int64_t>(primary->header.alternateLba));
    if (!backup || !backup->fault.empty()) backup = Examine(disk, lastLba);
    if (backup && backup->fault.empty()) {
        WriteLog("GPT: the primary header %s; the backup is read\r\n", primaryFault.c_str());
        return Chosen(std::move(*backup), TableCopy::kBackup);
    }
    const std::string backupFault = backup ? "fails its checks (" + backup->fault + ")" : "is missing";
    if (primary && !primary->unusable) {
        WriteLog("GPT: the primary header %s and the backup header %s; the primary is read all the same\r\n",
                 primaryFault.c_str(), backupFault.c_str());
        return Chosen(std::move(*primary), TableCopy::kPrimary);
    }
    if (backup && !backup->unusable) {
        WriteLog("GPT: the primary header %s and the backup header %s; the backup is read all the same\r\n",
                 primaryFault.c_str(), backupFault.c_str());
        return Chosen(std::move(*backup), TableCopy::kBackup);
    }
    // An unusable header at LBA 1 ends the search here. The default place is tried only when that
    // sector gave no header, even if an unusable backup exists.
    if (primary) {
        WriteLog("GPT: the table is refused: the primary header %s and the backup header %s\r\n",
                 primaryFault.c_str(), backupFault.c_str());
        return std::nullopt;
    }
    // No header at all: the entries may still be where tools put them.
    EntryTable usual;
    const std::uint32_t sectorSize = disk->GetSectorSize();
    const std::int64_t sectors = static_cast<std::int64_t>((kDefaultEntryCount * kEntryBytesUsed + sectorSize - 1) / sectorSize);
    if (sectors > lastLba + 1 - kDefaultEntriesLba) return std::nullopt;
    auto array = partitions::ReadDiskSectors(disk, kDefaultEntriesLba, sectors);
    if (!array) return std::nullopt;
    usual.bytes = std::move(*array);
    WriteLog("GPT: no header (the backup header %s); the entries are read at LBA %" PRId64 "\r\n", backupFault.c_str(),
             kDefaultEntriesLba);
    // The fields not set here keep their defaults, which describe this array: kUsualPlace, LBA 2,
    // 128 entries of 128 bytes.
    return usual;
}

}  // namespace gpt
