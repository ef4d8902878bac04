/*
 * Reads one image set through two handles: the header file, which stays open, and one part file
 * that is swapped as needed. OpenPart records the size of the part it opens, and GetChunkRange
 * checks two words of the header's chunk table against that size. OpenHeaderFile must therefore
 * come before the other reads, and OpenPart before GetChunkRange.
 */
#include "storage/imageset/CImageFile.h"

#include "platform/os/ByteReader.h"
#include "storage/imageset/ImageSetPartList.h"

#include <array>

int CImageFile::OpenHeaderFile(int mode) {
    if (!imageset::IsRegularFile(m_headerPath)) return 0;
    return m_header.Open(m_headerPath, mode);
}

std::optional<ImageSetHeader> CImageFile::ReadHeader() {
    std::array<std::uint8_t, kImageSetHeaderSize> bytes{};
    if (ReadAt(bytes.data(), 0, bytes.size(), 0) != bytes.size()) return std::nullopt;
    return ParseImageSetHeader(bytes);
}

std::optional<ChunkRange> CImageFile::GetChunkRange(std::int64_t chunk, bool firstOfPart, std::int64_t maxLength) {
    if (chunk < 0 || m_openPart < 0) return std::nullopt;
    // The entry before the chunk's own (for chunk 0 the zero word at 508).
    std::uint8_t words[8];
    // Chunk 5 reads bytes 528 to 535: the end of chunk 4 at 528 and its own end at 532.
    if (ReadAt(words, kImageSetChunkTableOffset - 4 + 4 * chunk, sizeof words, 0) != sizeof words) return std::nullopt;
    platform::ByteReader r(words, sizeof words);
    return ResolveChunkRange(firstOfPart, *r.I32(0), *r.I32(4), m_openPartSize, maxLength);
}

int CImageFile::OpenPart(std::int32_t index, std::int32_t partCount) {
    if (index == m_openPart && m_part.IsOpen()) return 1;
    // The old part is forgotten before the lookup, so after a failure GetChunkRange sees
    // m_openPart at -1 and refuses.
    m_part.Close();
    m_openPart = -1;
    m_openPartSize = 0;
    auto path = imageset::FindPart(m_headerPath, index, partCount);
    if (!path || !m_part.Open(path->string(), CFileHandle::kRead)) return 0;
    if (!m_part.GetSize(&m_openPartSize)) {
        m_part.Close();
        return 0;
    }
    m_openPart = index;
    return 1;
}

std::size_t CImageFile::ReadAt(void* buffer, std::int64_t offset, std::size_t bytes, int which) {
    CFileHandle& file = which == 0 ? m_header : m_part;
    if (!file.IsOpen() || offset < 0 || !file.Seek(offset)) return 0;
    std::size_t done = 0;
    while (done < bytes) {
        // One request is capped at 1 GiB so that the 32-bit cast cannot cut it; short reads are
        // continued until one gives 0.
        std::uint32_t n = file.Read(static_cast<std::uint8_t*>(buffer) + done,
                                    static_cast<std::uint32_t>(std::min<std::size_t>(bytes - done, 1u << 30)));
        if (n == 0) break;
        done += n;
    }
    return done;
}
