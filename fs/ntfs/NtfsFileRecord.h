// A file's MFT record together with the extension records its attribute list
// names: attribute lookups across all of them, extension images read lazily.
#pragma once

#include "fs/ntfs/NtfsAttribute.h"
#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsLayout.h"

#include <cstdint>
#include <optional>
#include <vector>

class IStorageDevice;

// Bytes of one MFT record read from a device: its sector size when that is
// not 512, else 1024 (also without a device).
std::uint32_t GetMftRecordSize(IStorageDevice* device);

class CNTFSExtensionRecord {
public:
    // baseRecord: the record number of the base record that names this one;
    // -1 when the base record does not carry its number.
    CNTFSExtensionRecord(IStorageDevice* device, std::int64_t sector, std::int64_t recordNumber,
                         std::int64_t baseRecord = -1)
        : m_device(device), m_sector(sector), m_recordNumber(recordNumber), m_baseRecord(baseRecord) {}

    // The fixed-up image when the record reads, is valid and is an extension
    // record of the base record (a stale list entry can point at a record now
    // used by another file); empty otherwise. Read on first use, whole: as
    // many bytes as the record's header says it allocates.
    ntfs::Bytes GetImage();
    std::int64_t GetSector() const { return m_sector; }
    std::int64_t GetRecordNumber() const { return m_recordNumber; }

private:
    IStorageDevice* m_device;
    std::int64_t m_sector;
    std::int64_t m_recordNumber;
    std::int64_t m_baseRecord;
    bool m_read = false;
    std::vector<std::uint8_t> m_image;
};

struct NtfsFoundAttribute {
    NtfsAttributeRef attribute;  // bytes and offset inside the record that holds it
    std::int64_t sector = 0;     // sector of that record
};

class CNTFSFileRecord {
public:
    // Keeps a fixed-up copy of a valid image and one extension record per
    // reference (in order); an invalid image leaves no image.
    CNTFSFileRecord(ntfs::Bytes image, std::int64_t recordSector, IStorageDevice* device,
                    const CNTFSRecordRefList* refs);
    CNTFSFileRecord(const CNTFSFileRecord&) = delete;
    CNTFSFileRecord& operator=(const CNTFSFileRecord&) = delete;

    bool HasImage() const { return !m_image.empty(); }
    std::int64_t GetRecordSector() const { return m_recordSector; }
    bool IsInUse() const;
    std::uint32_t GetRecordNumberField() const;
    // The log sequence number of the record's last change (0 when not kept).
    std::int64_t GetLsn() const;
    // The index-th attribute of the type, counted over the base record and
    // then each readable extension record in order.
    std::optional<NtfsFoundAttribute> FindAttribute(std::uint32_t type, int index);

private:
    std::vector<std::uint8_t> m_image;
    std::int64_t m_recordSector;
    std::vector<CNTFSExtensionRecord> m_extensions;
};
