// The NTFS content reader: a small file's data and an encrypted file's EFS
// metadata stream, both read from the file's MFT record.
#pragma once

#include "engine/content/IFileContentReader.h"

class CNtfsContentReader : public IFileContentReader {
public:
    bool ReadResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                          std::span<std::uint8_t> buffer) const override;
    bool ReadEfsStream(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                       std::span<std::uint8_t> buffer) const override;
};
