#include "fs/ntfs/NtfsContentReader.h"

#include "fs/ntfs/NtfsRecordFetch.h"

bool CNtfsContentReader::ReadResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                                          std::span<std::uint8_t> buffer) const {
    return ReadNTFSResidentData(node, device, length, buffer);
}

bool CNtfsContentReader::ReadEfsStream(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                                       std::span<std::uint8_t> buffer) const {
    return ReadNTFSEfsStream(node, device, length, buffer);
}
