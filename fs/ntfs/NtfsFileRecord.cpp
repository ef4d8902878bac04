/*
 * Finds attributes of a file across its base MFT record and its extension records. The constructor
 * keeps a checked copy of the base image and only lists the extensions; GetImage reads one from
 * the device when FindAttribute first gets that far. With no valid base image there are no
 * extensions, and lookups give empty or zero results. The device must outlive the object, because
 * later lookups still read from it.
 */
#include "fs/ntfs/NtfsFileRecord.h"

#include "fs/ntfs/NtfsRecord.h"
#include "storage/IStorageDevice.h"

#include <algorithm>

std::uint32_t GetMftRecordSize(IStorageDevice* device) {
    if (!device) return 1024;
    const std::uint32_t s = device->GetSectorSize();
    return s != 512 && s != 0 ? s : 1024;
}

namespace {

// The record at `sector`, read whole: first GetMftRecordSize bytes, then, when
// its header allocates more (a 4 KiB record on a 512-byte-sector disk), that
// many. A failed read leaves zeros, which the validity tests refuse.
std::vector<std::uint8_t> ReadWholeRecord(IStorageDevice* device, std::int64_t sector) {
    const std::uint32_t sectorSize = device->GetSectorSize();
    auto read = [&](std::uint32_t bytes) {
        // Rounds up to whole sectors: 4096 bytes on 512-byte sectors give (4096 + 511) / 512 = 8.
        // The sector size must not be 0, which GetImage checks before calling.
        const std::uint32_t count = std::max<std::uint32_t>(1, (bytes + sectorSize - 1) / sectorSize);
        std::vector<std::uint8_t> buffer(std::size_t{count} * sectorSize, 0);
        device->ReadSectors(buffer.data(), sector, count);
        buffer.resize(std::max<std::size_t>(buffer.size(), ntfs::kRecordCoreSize), 0);
        return buffer;
    };
    std::vector<std::uint8_t> buffer = read(GetMftRecordSize(device));
    const std::uint32_t allocated = GetNTFSRecordAllocatedSize(buffer);
    // The size comes from the record's own header, so it is capped before it decides how much to
    // allocate and read.
    if (allocated > buffer.size() && allocated <= ntfs::kMaxRecordSize) buffer = read(allocated);
    return buffer;
}

}  // namespace

ntfs::Bytes CNTFSExtensionRecord::GetImage() {
    if (!m_read) {
        // Set before the read, so a record that fails is not tried again and stays empty.
        m_read = true;
        if (m_sector >= 0 && m_device && m_device->GetSectorSize() != 0) {
            std::vector<std::uint8_t> buffer = ReadWholeRecord(m_device, m_sector);
            const bool ownBase = IsNTFSExtensionRecord(buffer) &&
                                 (m_baseRecord < 0 ||
                                  GetNTFSBaseRecordReference(buffer) == static_cast<std::uint64_t>(m_baseRecord));
            if (ownBase && IsValidNTFSFileRecord(buffer)) {
                // When the check fails the image is still kept, with its bytes unchanged.
                if (CheckNTFSRecordFixup(buffer)) ApplyNTFSRecordFixup(buffer);
                m_image = std::move(buffer);
            }
        }
    }
    return m_image;
}

CNTFSFileRecord::CNTFSFileRecord(ntfs::Bytes image, std::int64_t recordSector, IStorageDevice* device,
                                 const CNTFSRecordRefList* refs)
    : m_recordSector(recordSector) {
    if (image.empty() || !IsValidNTFSFileRecord(image)) return;
    // A valid record lies in its first 4096 bytes; a caller may hand more.
    std::vector<std::uint8_t> copy(image.begin(), image.begin() + std::min(image.size(), ntfs::kMaxRecordSize));
    if (CheckNTFSRecordFixup(copy)) ApplyNTFSRecordFixup(copy);
    m_image = std::move(copy);
    const std::int64_t base = HasNTFSRecordNumberField(m_image) ? std::int64_t{GetNTFSRecordNumberField(m_image)} : -1;
    if (refs)
        for (const auto& ref : refs->Items()) m_extensions.emplace_back(device, ref.sector, ref.recordNumber, base);
}

bool CNTFSFileRecord::IsInUse() const { return HasImage() && IsNTFSRecordInUse(m_image); }

std::uint32_t CNTFSFileRecord::GetRecordNumberField() const {
    return HasImage() ? GetNTFSRecordNumberField(m_image) : 0;
}

std::int64_t CNTFSFileRecord::GetLsn() const { return HasImage() ? std::max<std::int64_t>(GetNTFSRecordLsn(m_image), 0) : 0; }

std::optional<NtfsFoundAttribute> CNTFSFileRecord::FindAttribute(std::uint32_t type, int index) {
    if (!HasImage() || index < 0) return std::nullopt;
    if (auto a = FindNTFSAttribute(m_image, type, index)) return NtfsFoundAttribute{*a, m_recordSector};
    int count = CountNTFSAttributes(m_image, type);
    for (auto& ext : m_extensions) {
        const ntfs::Bytes image = ext.GetImage();
        // An unreadable extension adds nothing to count, so attributes in later ones move down in
        // index.
        if (image.empty()) continue;
        const int n = CountNTFSAttributes(image, type);
        if (index < count + n) {
            // With 2 matches in the base and 1 in the first extension, count is 3 at the second,
            // so index 3 becomes 0 there.
            auto a = FindNTFSAttribute(image, type, index - count);
            if (!a) return std::nullopt;
            return NtfsFoundAttribute{*a, ext.GetSector()};
        }
        count += n;
    }
    return std::nullopt;
}
