/*
 * Connects the general content-reader interface to the NTFS decoders, mostly by forwarding and
 * translating results. Encrypted files take two steps: GatherEncrypted starts a file with the
 * header and metadata stream, and KeepEncryptedRaw later makes the raw backup from a gathered
 * file.
 */
#include "fs/ntfs/NtfsContentReader.h"

#include <vector>

#include "engine/writer/OutputFile.h"
#include "engine/writer/RecoverResult.h"
#include "fs/ntfs/NtfsCompressedContent.h"
#include "fs/ntfs/NtfsEfsRaw.h"
#include "fs/ntfs/NtfsRecordFetch.h"

bool CNtfsContentReader::ReadResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                                          std::span<std::uint8_t> buffer) const {
    return ReadNTFSResidentData(node, device, length, buffer);
}

// GatherEncrypted gets its stream through this virtual method, so a subclass can supply it from
// elsewhere.
bool CNtfsContentReader::ReadEfsStream(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                                       std::span<std::uint8_t> buffer) const {
    return ReadNTFSEfsStream(node, device, length, buffer);
}

bool CNtfsContentReader::CanWriteCompressed(std::uint64_t clusterBytes) const {
    // Clusters of 4096 bytes pass and 8192 do not. With 512-byte sectors this agrees with the
    // 8-sector limit that WriteCompressedFile checks itself.
    return clusterBytes <= ntfs::kMaxCompressedClusterBytes;
}

int CNtfsContentReader::WriteCompressed(IContentTarget& target, const IDataRunList& runs,
                                        std::int64_t fileSize) const {
    return ntfs::WriteCompressedFile(target, runs, fileSize);
}

EncryptedGather CNtfsContentReader::GatherEncrypted(const CFileNode* node, IStorageDevice* device,
                                                    writer::OutputFile& file) const {
    std::vector<std::uint8_t> stream(kEfsStreamBufferBytes);
    std::uint64_t length = 0;
    // The length check keeps the later write inside the buffer and the cast to 32 bits exact.
    // NotGathered means nothing has been written yet, whereas Failed may leave a partial file.
    if (!ReadEfsStream(node, device, length, stream) || length > stream.size()) return EncryptedGather::NotGathered;
    const auto header = ntfs::MakeEfsRawHeader(static_cast<std::uint32_t>(length));
    if (!file.Write(header.data(), header.size()) || !file.Write(stream.data(), length))
        return EncryptedGather::Failed;
    return EncryptedGather::Gathered;
}

int CNtfsContentReader::KeepEncryptedRaw(const writer::OutputFile& gathered, std::int64_t fileSize,
                                         writer::OutputFile& raw, const std::string& rawPath,
                                         const std::function<bool()>& keepGoing) const {
    switch (ntfs::WriteEfsRawBackup(gathered, fileSize, raw, rawPath, keepGoing)) {
        case ntfs::EfsRawOutcome::Done: return kRecoverDone;
        case ntfs::EfsRawOutcome::Cancelled: return kRecoverCancelled;
        // Failure leaves the switch and shares the final return, so an outcome outside the listed
        // ones also counts as failed.
        case ntfs::EfsRawOutcome::Failed: break;
    }
    return kRecoverFailed;
}
