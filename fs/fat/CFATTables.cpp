/*
 * Decides whether bytes are a plausible FAT copy and turns its packed entries into cluster numbers
 * and marks. The start tests look at the first bytes of a sector, while IsValid works on a loaded
 * table: entry 0 first, then, for 16- and 32-bit copies, the entries and the chains. The factory
 * builds the reader for a type, tells it which media byte to expect and then asks IsValid; that
 * order matters, because the entry 0 test reads the expected media from the table.
 */
#include "fs/fat/CFATTables.h"

#include "fs/fat/CFATDBR.h"
#include "fs/fat/FatChainCheck.h"
#include "storage/IStorageDevice.h"

#include <algorithm>

namespace {
// The largest value the entry and chain checks are given as a limit, one below the bad-cluster
// mark 0x0FFFFFF7; kFat16Max stands in the same place below 0xFFF7.
constexpr std::uint32_t kFat32Max = 0x0FFFFFF6;
constexpr std::uint32_t kFat16Max = 0xFFF6;
// 4,096 twelve-bit entries: more than a FAT12 volume can have clusters.
constexpr std::uint32_t kFat12TableBytes = 6144;

// The sectors of a FAT12 copy of `fatSectors` that can hold entries.
std::uint32_t Fat12SectorsWithEntries(IStorageDevice* device, std::uint32_t fatSectors) {
    const std::uint32_t sectorSize = device ? device->GetSectorSize() : 512;
    if (sectorSize == 0) return fatSectors;
    // Rounds up to whole sectors: 6144 bytes take 12 sectors of 512 bytes, or 2 of 4096. A zero
    // sector size has to be turned away before this division.
    const std::uint64_t needed = (std::uint64_t{kFat12TableBytes} + sectorSize - 1) / sectorSize;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(fatSectors, needed));
}
}  // namespace

// Whether the copy names some cluster past entry 1.
static bool NamesACluster(const IRealFATTable& copy) {
    // Entries 0 and 1 describe no cluster, so counting them would let an otherwise empty table
    // pass.
    for (std::uint32_t cluster = 2; cluster < copy.GetEntryCount(); ++cluster)
        if (copy.GetEntry(cluster) != 0) return true;
    return false;
}

// Entry 0 as IsValid asks for it: the media byte asked for or, where any
// media byte will do, all clear as read (a sector that did not read is
// zeros too, and tells nothing) before a copy that names some cluster (a
// copy of nothing but zeros is no table).
static bool StartsAsCopy(const IRealFATTable& copy, platform::Bytes table, std::int32_t fatType) {
    const FatMedia media = copy.ExpectedMedia();
    if (IsFatEntryZero(table, fatType, media)) return true;
    // The scan of the whole table stands last, so it runs only for a copy whose entry 0 was read
    // and is blank.
    return !media && !copy.IsEntryUnread(0) && IsBlankFatEntryZero(table, fatType) && NamesACluster(copy);
}

bool IsFAT32MediaStart(platform::Bytes start, FatMedia media, bool dirtyToo) {
    auto first = platform::le32(start, 0), second = platform::le32(start, 4);
    // Entry 1 is an end of chain whose top bits a volume in use or left
    // dirty clears: 0x08000000 clean shut-down, 0x04000000 no disk error.
    const std::uint32_t end = dirtyToo ? 0x03FFFFF8u : 0x0FFFFFF8u;
    // The masks leave out the top four bits of both entries. With entry 1 at 0x07FFFFFF, the clean
    // shut-down bit is clear: the start passes with dirtyToo and fails without it. Fewer than
    // eight bytes fail as well.
    return first && second && MediaFits(static_cast<std::uint8_t>(*first), media) &&
           (*first & 0x0FFFFF00) == 0x0FFFFF00 && (*second & end) == end;
}

bool IsFAT16MediaStart(platform::Bytes start, FatMedia media, bool dirtyToo) {
    auto first = platform::le32(start, 0);
    // Entry 1 (the high half) may have its clean shut-down (0x8000) and
    // no-error (0x4000) bits cleared.
    const std::uint32_t set = dirtyToo ? 0x3FFFFF00u : 0xFFFFFF00u;
    // One 32-bit read covers both entries. F8 FF FF 7F reads as 0x7FFFFFF8, which fits the dirty
    // mask but not the clean one.
    return first && MediaFits(static_cast<std::uint8_t>(*first), media) && (*first & set) == set;
}

bool IsFAT12MediaStart(platform::Bytes start, FatMedia media) {
    return start.size() >= 3 && MediaFits(start[0], media) && start[1] == 0xFF && start[2] == 0xFF;
}

bool IsFatEntryZero(platform::Bytes start, std::int32_t fatType, FatMedia media) {
    switch (fatType) {
    case kFat12: {
        auto first = platform::le16(start, 0);
        // Entry 0 is the low 12 bits of this word; the top four bits already belong to entry 1, so
        // the mask leaves them out.
        return first && MediaFits(static_cast<std::uint8_t>(*first), media) && (*first & 0x0F00) == 0x0F00;
    }
    case kFat16: {
        auto first = platform::le16(start, 0);
        return first && MediaFits(static_cast<std::uint8_t>(*first), media) && (*first & 0xFF00) == 0xFF00;
    }
    case kFat32: {
        auto first = platform::le32(start, 0);
        return first && MediaFits(static_cast<std::uint8_t>(*first), media) && (*first & 0x0FFFFF00) == 0x0FFFFF00;
    }
    default: return false;
    }
}

bool IsBlankFatEntryZero(platform::Bytes start, std::int32_t fatType) {
    switch (fatType) {
    case kFat12: {
        auto first = platform::le16(start, 0);
        return first && (*first & 0x0FFF) == 0;
    }
    case kFat16: {
        auto first = platform::le16(start, 0);
        return first && *first == 0;
    }
    case kFat32: {
        auto first = platform::le32(start, 0);
        return first && (*first & 0x0FFFFFFF) == 0;
    }
    default: return false;
    }
}

bool DetectFATStart(platform::Bytes sector, std::uint32_t, std::int32_t* fatType, FatMedia media, bool dirtyToo) {
    std::int32_t type;
    // The order settles a start that fits both kinds: F8 followed by seven FF bytes is reported as
    // FAT32.
    if (IsFAT32MediaStart(sector, media, dirtyToo)) type = kFat32;
    else if (IsFAT16MediaStart(sector, media, dirtyToo)) type = kFat16;
    else return false;
    if (fatType) *fatType = type;
    return true;
}

CFAT32Table::CFAT32Table(IStorageDevice* device, std::uint64_t startSector, std::uint32_t fatSectors)
    : IRealFATTable(device, startSector, fatSectors, 4, 256, 128000, true) {}

std::uint32_t CFAT32Table::GetEntry(std::uint32_t cluster) const {
    // A cluster past the table answers 0, the same as a free entry, so a caller cannot tell the
    // two apart.
    if (cluster >= GetEntryCount()) return 0;
    return platform::le32(Table(), std::size_t{cluster} * 4).value_or(0);
}

bool CFAT32Table::IsValid() const {
    return IsLoaded() && StartsAsCopy(*this, Table(), kFat32) && CheckEntries(Table(), 4, GetEntryCount(), kFat32Max) &&
           CheckChains(Table(), 4, GetEntryCount(), kFat32Max);
}

CFAT16Table::CFAT16Table(IStorageDevice* device, std::uint64_t startSector, std::uint32_t fatSectors)
    : IRealFATTable(device, startSector, fatSectors, 2, 12, 256, true) {}

std::uint32_t CFAT16Table::GetEntry(std::uint32_t cluster) const {
    if (cluster >= GetEntryCount()) return 0;
    std::uint32_t v = platform::le16(Table(), std::size_t{cluster} * 2).value_or(0);
    // The 16-bit marks are widened to the shared bad and end values, so callers need not know the
    // entry width: 0xFFFF becomes kFatEntryEnd, while 0xFFF6 is returned as it is.
    if (v == 0xFFF7) return kFatEntryBad;
    if (v >= 0xFFF8) return kFatEntryEnd;
    return v;
}

bool CFAT16Table::IsValid() const {
    return IsLoaded() && StartsAsCopy(*this, Table(), kFat16) && CheckEntries(Table(), 2, GetEntryCount(), kFat16Max) &&
           CheckChains(Table(), 2, GetEntryCount(), kFat16Max);
}

CFAT12Table::CFAT12Table(IStorageDevice* device, std::uint64_t startSector, std::uint32_t fatSectors)
    : IRealFATTable(device, startSector, Fat12SectorsWithEntries(device, fatSectors), 4, 1, 12, false) {}

std::uint32_t CFAT12Table::GetEntry(std::uint32_t cluster) const {
    // Two entries share three bytes. Cluster 2 starts at byte 3 and takes the low 12 bits of the
    // word there; cluster 3 starts at byte 4 and takes the high 12 bits. A word past the end of
    // the table answers 0.
    auto word = platform::le16(Table(), std::size_t{cluster} * 3 / 2);
    if (!word) return 0;
    std::uint32_t v = (cluster & 1) ? (*word >> 4) : (*word & 0xFFF);
    // Tested before the range below, which would otherwise turn 0xFFF into the ordinary end
    // marker.
    if (v == 0xFFF) return 0xFFFFFFFF;
    if (v >= 0xFF8) return kFatEntryEnd;
    return v;
}

// Its chains are not judged.
bool CFAT12Table::IsValid() const { return IsLoaded() && StartsAsCopy(*this, Table(), kFat12); }

std::unique_ptr<IRealFATTable> MakeRealFATTable(IStorageDevice* device, std::int32_t fatType,
                                                std::uint64_t startSector, std::uint32_t fatSectors) {
    switch (fatType) {
    case 0: return std::make_unique<CFAT12Table>(device, startSector, fatSectors);
    case 1: return std::make_unique<CFAT16Table>(device, startSector, fatSectors);
    case 2: return std::make_unique<CFAT32Table>(device, startSector, fatSectors);
    default: return nullptr;
    }
}

std::unique_ptr<IRealFATTable> CreateRealFATTable(IStorageDevice* device, std::int32_t fatType,
                                                  std::uint64_t startSector, std::uint32_t fatSectors,
                                                  FatMedia media) {
    std::unique_ptr<IRealFATTable> table = MakeRealFATTable(device, fatType, startSector, fatSectors);
    if (!table) return nullptr;
    // Must come before IsValid, which accepts a blank entry 0 only while no media byte is
    // expected.
    table->ExpectMedia(media);
    if (!table->IsValid()) return nullptr;
    return table;
}
