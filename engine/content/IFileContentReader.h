// What a file system knows about a found file's content beyond its plain
// runs: data held inside the file's own record, the stored form of its
// compressed files, the raw form of its encrypted files. The engine defines
// it, a file-system library implements it and puts it into its descriptor;
// the writer and the content reader ask the descriptor of the file's kind and
// never know the file system themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class CFileNode;
class IDataRunList;
class IStorageDevice;
namespace writer {
class OutputFile;
}

// What the writer lends a reader while it writes one file: the file's
// clusters (unreadable ones read as zeros), the target and the progress.
class IContentTarget {
public:
    virtual ~IContentTarget() = default;
    virtual std::uint32_t SectorSize() const = 0;
    virtual std::int32_t SectorsPerCluster() const = 0;
    virtual void ReadClusters(std::uint8_t* buffer, std::int64_t cluster, std::int64_t clusters) = 0;
    virtual bool Write(const std::uint8_t* data, std::size_t count) = 0;
    // Leaves `count` bytes of zeros (a hole).
    virtual bool Skip(std::int64_t count) = 0;
    // Reports bytes written; false once the user cancelled.
    virtual bool BytesDone(std::int64_t count) = 0;
    // False once the user cancelled.
    virtual bool KeepGoing() = 0;
    // A stored unit whose bytes could not all be restored (the rest are zeros).
    virtual void UnitDamaged(std::int64_t firstCluster) = 0;
};

enum class EncryptedGather { NotGathered, Gathered, Failed };

class IFileContentReader {
public:
    virtual ~IFileContentReader() = default;

    // Copies the data held inside the node's record into `buffer` and sets
    // `length`; false when the record does not read or the data does not fit.
    virtual bool ReadResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                                  std::span<std::uint8_t> buffer) const = 0;

    // Compressed files: whether files of this cluster size can be written at
    // all, and the writing of `fileSize` bytes from the runs. A RecoverResult.
    virtual bool CanWriteCompressed(std::uint64_t /*clusterBytes*/) const { return false; }
    virtual int WriteCompressed(IContentTarget& /*target*/, const IDataRunList& /*runs*/,
                                std::int64_t /*fileSize*/) const;

    // Encrypted files: writes the head of the file's raw form into `file`
    // (then the writer copies the encrypted data after it); NotGathered when
    // the file's key material does not read, so it is written as it lies.
    virtual EncryptedGather GatherEncrypted(const CFileNode* /*node*/, IStorageDevice* /*device*/,
                                            writer::OutputFile& /*file*/) const {
        return EncryptedGather::NotGathered;
    }
    // Turns the gathered form into the file that can be imported where the key
    // is held, created at rawPath. `keepGoing` false cancels. A RecoverResult;
    // unless done, nothing is left at rawPath.
    virtual int KeepEncryptedRaw(const writer::OutputFile& gathered, std::int64_t fileSize, writer::OutputFile& raw,
                                 const std::string& rawPath, const std::function<bool()>& keepGoing) const;
};
