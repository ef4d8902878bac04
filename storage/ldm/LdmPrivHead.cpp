/*
 * Locates and decodes the PRIVHEAD of a dynamic disk. FindPrivHead tries three fixed sectors with
 * ReadPrivHeadAt and then lets FindPrivHeadInGpt search the partition entries for the LDM metadata
 * partition. The result is written only when a PRIVHEAD has been found, so a failed attempt leaves
 * the caller's value as it was for the next one.
 */
#include "storage/ldm/LdmPrivHead.h"

#include "platform/os/ByteReader.h"
#include "storage/DynamicDiskTest.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kPrivHeadBytes = 512;
constexpr std::uint32_t kMaxGptEntries = 128;

// PRIVHEAD numbers are stored high byte first: 02 0B gives 523. The width may be at most 8, or the
// high bytes are lost.
std::uint64_t BigEndian(const platform::ByteReader& r, std::size_t off, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | r.U8Or(off + i);
    return value;
}

// `room` includes the ending zero, so at most room - 1 characters are taken: 64 for the disk
// identifier and 31 for the group name.
std::string ZeroEndedText(const platform::ByteReader& r, std::size_t off, std::size_t room) {
    std::string text;
    for (std::size_t i = 0; i + 1 < room; ++i) {
        const std::uint8_t c = r.U8Or(off + i);
        if (c == 0) break;
        text += static_cast<char>(c);
    }
    return text;
}

std::vector<std::uint8_t> SectorBuffer(IStorageDevice& disk) {
    // A whole sector must fit, and at least 512 bytes, because ReadPrivHeadAt views that many
    // whatever the sector size.
    return std::vector<std::uint8_t>(std::max<std::size_t>(disk.GetSectorSize(), kPrivHeadBytes));
}

}  // namespace

bool ReadPrivHeadAt(IStorageDevice& disk, LdmPrivHead& out, std::int64_t sector) {
    // Negative sectors are refused here, so callers may pass a computed position.
    if (sector < 0 || disk.GetSectorSize() == 0) return false;
    std::vector<std::uint8_t> buffer = SectorBuffer(disk);
    if (!disk.ReadSectorsStrict(buffer.data(), sector, 1)) return false;
    const platform::ByteReader r(buffer.data(), kPrivHeadBytes);
    if (std::memcmp(buffer.data(), "PRIVHEAD", 8) != 0) return false;
    // Filled apart from `out`, which changes only after the signature has matched.
    LdmPrivHead h;
    h.versionMajor = static_cast<std::uint16_t>(BigEndian(r, 12, 2));
    h.versionMinor = static_cast<std::uint16_t>(BigEndian(r, 14, 2));
    h.diskId = ZeroEndedText(r, 48, 65);
    h.diskGroupName = ZeroEndedText(r, 240, 32);
    h.logicalDiskStart = BigEndian(r, 283, 8);
    h.logicalDiskSize = BigEndian(r, 291, 8);
    h.configStart = BigEndian(r, 299, 8);
    h.configSize = BigEndian(r, 307, 8);
    out = std::move(h);
    return true;
}

bool FindPrivHeadInGpt(IStorageDevice& disk, LdmPrivHead& out) {
    const std::uint32_t sectorSize = disk.GetSectorSize();
    if (sectorSize == 0) return false;
    std::vector<std::uint8_t> sector = SectorBuffer(disk);
    // The GPT header is in sector 1, whatever the sector size.
    if (!disk.ReadSectorsStrict(sector.data(), 1, 1)) return false;
    const platform::ByteReader header(sector.data(), sectorSize);
    if (std::memcmp(sector.data(), "EFI PART", 8) != 0) return false;
    const std::uint64_t arrayLba = header.U64Or(72);
    // The header fields are copied out now because the loop reads the entries into the same
    // buffer.
    std::uint32_t left = header.U32Or(80);
    const std::uint32_t entrySize = header.U32Or(84);
    // An entry size of 0 or of more than a sector would make no progress
    // through the array.
    if (entrySize == 0 || entrySize > sectorSize || arrayLba > static_cast<std::uint64_t>(INT64_MAX)) return false;
    // A count above 128 skips the loop altogether, so such a table counts as having no metadata
    // partition.
    for (auto lba = static_cast<std::int64_t>(arrayLba); left >= 1 && left <= kMaxGptEntries; ++lba) {
        if (!disk.ReadSectorsStrict(sector.data(), lba, 1)) return false;
        const platform::ByteReader entries(sector.data(), sectorSize);
        // At least 1, since an entry is no larger than a sector. With 512-byte sectors and
        // 128-byte entries it is 4, so 128 entries take 32 reads.
        const std::uint32_t n = std::min(sectorSize / entrySize, left);
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto entry = entries.Sub(static_cast<std::size_t>(i) * entrySize, entrySize);
            // A first sector of 0 marks an entry not in use; it is skipped before its name is
            // compared.
            if (!entry || entry->U64Or(32) == 0 || !GptEntryNameIs(*entry, "LDM metadata partition")) continue;
            // The PRIVHEAD is expected in the partition's last sector. If it is not there, the
            // search goes on with the next entry.
            const std::uint64_t last = entry->U64Or(40);
            if (last <= static_cast<std::uint64_t>(INT64_MAX) &&
                ReadPrivHeadAt(disk, out, static_cast<std::int64_t>(last)))
                return true;
        }
        // Brings the loop to its end; in the last sector n is cut to the entries left, so the
        // subtraction cannot wrap below 0.
        left -= n;
    }
    return false;
}

bool FindPrivHead(IStorageDevice& disk, LdmPrivHead& out) {
    const std::int64_t count = disk.GetSectorCount();
    // The first hit wins. The fixed places cost one read each, so the GPT search, which may need
    // many, comes last.
    if (count > 0 && ReadPrivHeadAt(disk, out, count - 1)) return true;
    if (ReadPrivHeadAt(disk, out, 6)) return true;
    if (ReadPrivHeadAt(disk, out, 2081)) return true;
    return FindPrivHeadInGpt(disk, out);
}
