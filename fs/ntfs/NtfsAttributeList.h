// $ATTRIBUTE_LIST: the MFT records a file's attributes are spread over, as a
// list of record references resolved to device sectors through the $MFT runs.
#pragma once

#include "fs/ntfs/NtfsLayout.h"

#include <cstdint>
#include <memory>
#include <vector>

class IStorageDevice;
class CNTFSMftRuns;

struct NtfsRecordRef {
    std::int64_t sector = -1;        // -1 until resolved
    std::int64_t recordNumber = 0;   // 48 bits
    bool operator==(const NtfsRecordRef&) const = default;
};

// References to MFT records, no two with the same record number.
class CNTFSRecordRefList {
public:
    // Appends unless the record number is already listed; true when appended.
    bool Add(const NtfsRecordRef& ref);
    bool Contains(std::int64_t recordNumber) const;
    std::vector<NtfsRecordRef>& Items() { return m_items; }
    const std::vector<NtfsRecordRef>& Items() const { return m_items; }
    std::size_t GetCount() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }

private:
    std::vector<NtfsRecordRef> m_items;
};

// Largest non-resident attribute list read (the allocated size comes from
// disk); real lists stay far below it.
inline constexpr std::uint32_t kMaxNtfsAttributeListBytes = 4u << 20;

// The records named by the first $ATTRIBUTE_LIST of a valid record, sectors
// unresolved; null without a list or when it names no record. The list is
// read from a private copy: the image is never changed.
std::unique_ptr<CNTFSRecordRefList> ParseNTFSAttributeList(ntfs::Bytes image, std::int64_t partitionStartSector,
                                                           std::uint32_t sectorsPerCluster, IStorageDevice* device);

// Device sector of MFT record r through the $MFT runs; -1 when unmapped.
std::int64_t NTFSRecordNumberToSector(std::int64_t recordNumber, std::uint32_t sectorsPerCluster,
                                      std::int64_t partitionStartSector, const CNTFSMftRuns& mftRuns,
                                      std::uint32_t sectorsPerRecord);

// Parses the list and resolves each reference, dropping those that do not map
// or point back at the record itself; null when none is left.
std::unique_ptr<CNTFSRecordRefList> BuildNTFSExtensionRefs(ntfs::Bytes image, std::int64_t recordSector,
                                                           std::uint32_t sectorsPerCluster,
                                                           std::int64_t partitionStartSector, IStorageDevice* device,
                                                           const CNTFSMftRuns& mftRuns, std::uint32_t sectorsPerRecord);
