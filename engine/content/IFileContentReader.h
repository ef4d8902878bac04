// What a file system knows about a found file's content beyond its plain
// runs: content held inside the file's own record (a small file's data, the
// EFS metadata stream of an encrypted file). The engine defines it, a
// file-system library implements it and puts it into its descriptor; the
// writer and the content reader ask the descriptor of the file's kind.
#pragma once

#include <cstdint>
#include <span>

class CFileNode;
class IStorageDevice;

class IFileContentReader {
public:
    virtual ~IFileContentReader() = default;

    // Copies the data held inside the node's record into `buffer` and sets
    // `length`; false when the record does not read or the data does not fit.
    virtual bool ReadResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                                  std::span<std::uint8_t> buffer) const = 0;
    // The raw EFS metadata stream of an encrypted file, the same way.
    virtual bool ReadEfsStream(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                               std::span<std::uint8_t> buffer) const = 0;
};
