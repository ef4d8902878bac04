// A compressed disk-image set (a header file, a part list and part files of
// 256-sector chunks) read as a disk: chunks are decompressed on demand.
#pragma once

#include "storage/IStorageDevice.h"
#include "storage/compress/CompressorFactory.h"
#include "storage/imageset/CImageFile.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CImageFileDeviceWithDecompress : public IStorageDevice {
public:
    // Opens the header file and reads the set's description. A header that is
    // missing, unreadable or describes no usable set gives a device of 0 sectors.
    explicit CImageFileDeviceWithDecompress(const std::string& headerPath);
    ~CImageFileDeviceWithDecompress() override;

    // Reads sectors [first, first + count): 0 for a range outside the image;
    // sectors past its end, and sectors of chunks that cannot be read (a part
    // missing or refused, bad chunk ends), are zeros. Whole chunks are
    // decompressed for every read, so read whole chunks or more at a time.
    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    std::int64_t GetSectorCount() override { return m_sectorCount; }
    std::uint32_t GetSectorSize() override { return m_sectorSize; }
    int Open() override { return 1; }
    int Close() override { return 1; }

    // 1 when the header file and every part named by the part list exist as
    // regular files (also for a set of no parts), else 0.
    int AreAllPartsPresent();

private:
    void Init();
    // Fills the chunk buffer with the chunk's sectors; false leaves it zeros.
    bool LoadChunk(std::int32_t part, std::int64_t chunk);
    std::size_t ChunkBytes() const { return static_cast<std::size_t>(kImageSetChunkSectors) * m_sectorSize; }

    std::mutex m_lock;
    std::string m_headerPath;
    CImageFile m_image;
    DecompressorPtr m_decompressor;  // null when the chunks are stored
    ImageSetHeader m_header;
    bool m_valid = false;
    std::int64_t m_sectorCount = 0;
    std::uint32_t m_sectorSize = 512;
    std::vector<std::uint8_t> m_chunk;   // K bytes and a 0.2 % margin
    std::vector<std::uint8_t> m_stored;  // one chunk's stored bytes
};
