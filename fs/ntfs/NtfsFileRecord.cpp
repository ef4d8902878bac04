#include "fs/ntfs/NtfsFileRecord.h"

#include "fs/ntfs/NtfsRecord.h"
#include "storage/IStorageDevice.h"

#include <algorithm>

std::uint32_t GetMftRecordSize(IStorageDevice* device) {
    if (!device) return 1024;
    const std::uint32_t s = device->GetSectorSize();
    return s != 512 && s != 0 ? s : 1024;
}

ntfs::Bytes CNTFSExtensionRecord::GetImage() {
    if (!m_read) {
        m_read = true;
        if (m_sector >= 0 && m_device && m_device->GetSectorSize() != 0) {
            const std::uint32_t size = GetMftRecordSize(m_device);
            const std::uint32_t sectorSize = m_device->GetSectorSize();
            const std::uint32_t count = std::max<std::uint32_t>(1, size / sectorSize);
            std::vector<std::uint8_t> buffer(std::size_t{count} * sectorSize, 0);
            // A failed read leaves zeros, which the validity test below refuses.
            m_device->ReadSectors(buffer.data(), m_sector, count);
            buffer.resize(std::max<std::size_t>(size, ntfs::kRecordCoreSize), 0);
            if (IsValidNTFSFileRecord(ntfs::MutableBytes(buffer).first(ntfs::kRecordCoreSize))) {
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
    if (image.empty()) return;
    std::vector<std::uint8_t> copy(image.begin(), image.end());
    if (!IsValidNTFSFileRecord(copy)) return;
    if (CheckNTFSRecordFixup(copy)) ApplyNTFSRecordFixup(copy);
    m_image = std::move(copy);
    if (refs)
        for (const auto& ref : refs->Items()) m_extensions.emplace_back(device, ref.sector, ref.recordNumber);
}

bool CNTFSFileRecord::IsInUse() const { return HasImage() && IsNTFSRecordInUse(m_image); }

std::uint32_t CNTFSFileRecord::GetRecordNumberField() const {
    return HasImage() ? GetNTFSRecordNumberField(m_image) : 0;
}

std::optional<NtfsFoundAttribute> CNTFSFileRecord::FindAttribute(std::uint32_t type, int index) {
    if (!HasImage() || index < 0) return std::nullopt;
    if (auto a = FindNTFSAttribute(m_image, type, index)) return NtfsFoundAttribute{*a, m_recordSector};
    int count = CountNTFSAttributes(m_image, type);
    for (auto& ext : m_extensions) {
        const ntfs::Bytes image = ext.GetImage();
        if (image.empty()) continue;
        const int n = CountNTFSAttributes(image, type);
        if (index < count + n) {
            auto a = FindNTFSAttribute(image, type, index - count);
            if (!a) return std::nullopt;
            return NtfsFoundAttribute{*a, ext.GetSector()};
        }
        count += n;
    }
    return std::nullopt;
}
