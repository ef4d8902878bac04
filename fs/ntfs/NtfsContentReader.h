// The NTFS content reader: a small file's data from its MFT record,
// compressed files through LZNT1 compression units, and encrypted files in
// their raw backup form (the EFS metadata stream from the record, then the
// encrypted data).
#pragma once

#include "engine/content/IFileContentReader.h"

class CNtfsContentReader : public IFileContentReader {
public:
    // Buffer for the EFS metadata stream.
    static constexpr std::size_t kEfsStreamBufferBytes = 65536;

    bool ReadResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                          std::span<std::uint8_t> buffer) const override;
    bool CanWriteCompressed(std::uint64_t clusterBytes) const override;
    int WriteCompressed(IContentTarget& target, const IDataRunList& runs, std::int64_t fileSize) const override;
    EncryptedGather GatherEncrypted(const CFileNode* node, IStorageDevice* device,
                                    writer::OutputFile& file) const override;
    int KeepEncryptedRaw(const writer::OutputFile& gathered, std::int64_t fileSize, writer::OutputFile& raw,
                         const std::string& rawPath, const std::function<bool()>& keepGoing) const override;

protected:
    // The raw EFS metadata stream of an encrypted file, from its record.
    virtual bool ReadEfsStream(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                               std::span<std::uint8_t> buffer) const;
};
