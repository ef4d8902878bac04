// Where one MFT record goes in the folder tree: its directory flag, record
// sector, parent and own record numbers and the properties built from it.
#pragma once

#include "engine/IFileProperties.h"
#include "fs/ntfs/NtfsLayout.h"

#include <cstdint>

class CNTFSRecordView;

class CNTFSFileRecordItem {
public:
    // From a valid view: directory flag, record number (when the header has
    // it), parent (second $FILE_NAME's when at least 5, else the first's when
    // at least 5, else -1) and the sector.
    bool InitFromView(const CNTFSRecordView& view, std::int64_t recordSector);
    bool InitFromBytes(ntfs::Bytes image, std::int64_t recordSector);

    void SetRecordNumber(std::int64_t n) { m_recordNumber = n; }
    std::int64_t GetRecordNumber() const { return m_recordNumber; }
    void SetParent(std::int64_t parent) { m_parent = parent; }
    std::int64_t GetParent() const { return m_parent; }
    // Holds the properties (an earlier object is released).
    void SetProperties(FilePropertiesRef properties) { m_properties = std::move(properties); }
    IFileProperties* GetProperties() const { return m_properties.get(); }
    std::int64_t GetRecordSector() const { return m_recordSector; }
    bool IsDirectory() const { return m_directory != 0; }
    // Hands the item's reference to the caller.
    FilePropertiesRef TakeProperties() { return std::move(m_properties); }

private:
    int m_directory = 0;
    std::int64_t m_recordSector = 0;
    std::int64_t m_parent = -1;
    FilePropertiesRef m_properties;
    std::int64_t m_recordNumber = -1;
};
