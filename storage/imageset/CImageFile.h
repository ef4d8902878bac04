// The files of one compressed disk-image set as its device reads them: the
// header file (kept open), the part list, and at most one open part file.
#pragma once

#include "storage/CFileHandle.h"
#include "storage/imageset/ImageSetHeader.h"

#include <cstdint>
#include <optional>
#include <string>

class CImageFile {
public:
    explicit CImageFile(std::string headerPath) : m_headerPath(std::move(headerPath)) {}
    virtual ~CImageFile() = default;

    // Opens the header file in a CFileHandle mode; 1 when it is open.
    int OpenHeaderFile(int mode);
    // The header fields; nullopt when the header cannot be read or describes
    // no usable set.
    std::optional<ImageSetHeader> ReadHeader();
    // Where the chunk's stored bytes lie in the open part (see ResolveChunkRange).
    std::optional<ChunkRange> GetChunkRange(std::int64_t chunk, bool firstOfPart, std::int64_t maxLength);
    // Makes part `index` the open part; 1 on success. Another part stays
    // closed afterwards when this fails.
    int OpenPart(std::int32_t index, std::int32_t partCount);
    // Seeks and reads: which 0 is the header file, 1 the open part. The bytes read.
    std::size_t ReadAt(void* buffer, std::int64_t offset, std::size_t bytes, int which);

private:
    std::string m_headerPath;
    CFileHandle m_header;
    CFileHandle m_part;
    std::int32_t m_openPart = -1;
    std::int64_t m_openPartSize = 0;
};
