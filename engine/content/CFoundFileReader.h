// Reads bytes of a found file's content at any offset through its data runs,
// without writing it anywhere (the recycle bin's information files, say).
#pragma once

#include <cstdint>
#include <vector>

class CFileNode;
class IStorageDevice;

class CFoundFileReader {
public:
    static constexpr int kBufferClusters = 8;

    CFoundFileReader() = default;
    ~CFoundFileReader() { Close(); }
    CFoundFileReader(const CFoundFileReader&) = delete;
    CFoundFileReader& operator=(const CFoundFileReader&) = delete;

    // Takes the geometry from the node's file-system root.
    bool Open(IStorageDevice* device, CFileNode* node);
    // The same with the geometry given.
    bool OpenAt(IStorageDevice* device, CFileNode* node, std::int64_t partitionStartSector,
                std::int32_t sectorsPerCluster);
    // Copies up to `length` bytes from `offset` (shortened at the end of the
    // file); bytesRead holds what was copied, also on failure. Holes read as
    // zeros. False at or past the end, or when a read fails.
    bool Read(std::int64_t offset, void* buffer, std::uint32_t length, std::uint32_t* bytesRead);
    void Close();

private:
    bool ReadResident(std::int64_t offset, std::uint8_t* out, std::uint32_t length, std::uint32_t* bytesRead);

    IStorageDevice* device_ = nullptr;
    CFileNode* node_ = nullptr;
    std::uint32_t clusterSize_ = 0;
    std::int32_t sectorsPerCluster_ = 0;
    std::int64_t fileSize_ = 0;
    std::int64_t partitionStartSector_ = 0;
    std::vector<std::uint8_t> buffer_;
};
