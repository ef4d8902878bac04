#include "storage/partitions/GptPartitions.h"

#include "storage/IStorageDevice.h"
#include "storage/partitions/GptHeader.h"
#include "storage/partitions/GptPartitionTypes.h"
#include "storage/partitions/PartitionRecords.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Rows of the type table that a dynamic disk's GPT carries for the LDM
// reader: the reserved partition, the database and the space it shares out.
constexpr std::uint16_t kReservedRow = 4;
constexpr std::uint16_t kLdmMetadataRow = 6;
constexpr std::uint16_t kLdmDataRow = 7;

std::uint16_t TypeRowOf(platform::Bytes entry) {
    const auto row = FindGptPartitionType(FormatGuidText(entry.first(std::min<std::size_t>(entry.size(), 16))));
    return row ? row->id : 0;
}

bool BelongsToLdm(std::uint16_t row) { return row == kReservedRow || row == kLdmMetadataRow || row == kLdmDataRow; }

}  // namespace

bool IsGptDataPartitionType(platform::Bytes entry) { return TypeRowOf(entry) > 1; }

void AddGptPartition(IStorageDevice* disk, platform::Bytes entry, PartitionInfoList& list) {
    platform::ByteReader r(entry);
    const auto firstLba = r.U64(32);
    const auto lastLba = r.U64(40);
    if (!firstLba || !lastLba) return;
    const std::int64_t diskSectors = disk->GetSectorCount();
    // Values beyond the signed range name no sector of any disk.
    if (*firstLba > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return;
    const auto first = static_cast<std::int64_t>(*firstLba);
    // The last LBA is inclusive. A last LBA before the first wraps to a
    // negative count, which the clip below reads as "to the end of the disk".
    const auto count = static_cast<std::int64_t>(*lastLba - *firstLba + 1);
    std::int64_t clipped = partitions::ClipToDisk(first, count, diskSectors);
    if (clipped <= 0) return;
    const auto volume = RecognizeVolume(disk, first);
    if (volume && partitions::ClaimedSizeFits(first, volume->totalSectors, diskSectors))
        clipped = volume->totalSectors;
    partitions::AppendPartition(disk, first, clipped, volume, list);
}

int ReadGptPartitions(IStorageDevice* disk, PartitionInfoList& list) {
    const auto table = gpt::ReadEntryTable(disk);
    if (!table) return static_cast<int>(list.size());
    platform::ByteReader r(table->bytes);
    std::vector<platform::Bytes> entries;
    for (std::uint32_t i = 0; i < table->count; ++i) {
        const auto entry = r.Span(std::size_t{i} * table->entrySize, gpt::kEntryBytesUsed);
        if (!entry) break;
        entries.push_back(*entry);
    }
    // A dynamic disk: its volumes are the LDM reader's, as with an MBR entry
    // of type 0x42; only partitions outside LDM (an EFI system partition)
    // stay basic.
    const bool dynamic = std::any_of(entries.begin(), entries.end(),
                                     [](platform::Bytes e) { return TypeRowOf(e) == kLdmMetadataRow; });
    for (const platform::Bytes entry : entries) {
        const std::uint16_t row = TypeRowOf(entry);
        if (row <= 1 || (dynamic && BelongsToLdm(row))) continue;
        AddGptPartition(disk, entry, list);
    }
    return static_cast<int>(list.size());
}
