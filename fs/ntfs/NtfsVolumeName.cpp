#include "fs/ntfs/NtfsVolumeName.h"

#include "engine/NameText.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsMetadataFiles.h"
#include "platform/os/Text.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <vector>

void GetNTFSVolumeName(ntfs::MutableBytes image, std::string& out) {
    CNTFSRecordView view(image, false);
    if (!IsNTFSVolumeRecord(view)) return;
    const auto label = view.FindAttribute(ntfs::kAttrVolumeName, 0);
    if (!label) return;
    const std::uint64_t valueLength = CNTFSFileRecordAttribute::GetValueLength(label->bytes);
    // The label must end before the record's bytes in use do.
    if (label->offset + valueLength + 24 >= GetNTFSAttributeWalkEnd(view.Image())) return;
    // The label is read at 24 whatever the value offset says, and only inside
    // the attribute.
    const std::size_t end = std::min<std::uint64_t>(24 + valueLength, label->bytes.size());
    if (end < 24) return;
    const auto text = platform::Utf16LeBytesToText(label->bytes.data() + 24, end - 24);
    out = platform::CutUtf8(WideStringToAnsiString(text), kNtfsVolumeLabelMaxBytes);
}

bool CNTFSVolumeNameReader::ReadVolumeName(std::int64_t partitionStartSector, const CNTFSDBR& dbr, std::string& out) {
    if (!m_device) return false;
    const std::int64_t recordSize = dbr.GetFileRecordSize();
    const std::uint32_t sectorSize = m_device->GetSectorSize();
    const std::int64_t spc = dbr.GetSectorsPerCluster();
    // A record size or position from a damaged boot sector must not size a
    // buffer or a read: records are 1 to 64 KiB.
    if (sectorSize == 0 || recordSize < 1024 || recordSize > 65536 || dbr.GetMftLcn() < 0) return false;
    // Record 3 lies 3 records into the $MFT, whose place the boot sector gives
    // in its own sectors. Counting in bytes keeps devices whose sectors are
    // larger than a record right: the record then lies inside a sector, and
    // whole sectors around it are read.
    const std::uint64_t byte = static_cast<std::uint64_t>(dbr.GetMftLcn()) * static_cast<std::uint64_t>(spc) *
                                   dbr.GetBytesPerSector() +
                               3 * static_cast<std::uint64_t>(recordSize);
    const std::uint64_t first = static_cast<std::uint64_t>(partitionStartSector) + byte / sectorSize;
    const std::size_t within = byte % sectorSize;
    const std::size_t count = (within + static_cast<std::size_t>(recordSize) + sectorSize - 1) / sectorSize;
    if (first > static_cast<std::uint64_t>(INT64_MAX)) return false;
    std::vector<std::uint8_t> buffer(count * sectorSize, 0);
    if (!m_device->ReadSectors(buffer.data(), static_cast<std::int64_t>(first), static_cast<std::int64_t>(count)))
        return false;
    GetNTFSVolumeName(ntfs::MutableBytes(buffer).subspan(within, static_cast<std::size_t>(recordSize)), out);
    return true;
}
