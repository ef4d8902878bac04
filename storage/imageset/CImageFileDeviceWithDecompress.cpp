/*
 * Presents an image set as a disk whose sectors are decompressed when read. Init takes the
 * geometry and the decompressor from the header. ReadSectors then splits a request at chunk
 * boundaries, lets LoadChunk fill m_chunk, and copies out the sectors wanted. The chunk buffers
 * and the open part file are shared by all calls, so the public methods that use them hold m_lock.
 */
#include "storage/imageset/CImageFileDeviceWithDecompress.h"

#include "storage/imageset/ImageSetPartList.h"

#include <algorithm>
#include <cstring>

CImageFileDeviceWithDecompress::CImageFileDeviceWithDecompress(const std::string& headerPath)
    : m_headerPath(headerPath), m_image(headerPath) {
    Init();
}

CImageFileDeviceWithDecompress::~CImageFileDeviceWithDecompress() = default;

void CImageFileDeviceWithDecompress::Init() {
    // The result can be ignored: with no open header file, ReadHeader gets 0 bytes and gives
    // nullopt, and the device keeps its 0 sectors.
    m_image.OpenHeaderFile(CFileHandle::kRead);
    auto header = m_image.ReadHeader();
    if (!header) return;
    m_header = *header;
    m_valid = true;
    m_sectorSize = m_header.SectorSize();
    m_sectorCount = m_header.SectorCount();
    m_decompressor = DecompressorFactory(m_header.compressionType);
    std::size_t k = ChunkBytes();
    // With 512-byte sectors k is 131072 and the margin 262, so the buffer has 131334 bytes.
    m_chunk.assign(k + k * 2 / 1000, 0);
}

int CImageFileDeviceWithDecompress::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    std::lock_guard<std::mutex> hold(m_lock);
    // A start equal to the sector count is accepted and gives only zeros, but a count larger than
    // the whole image is refused.
    if (!buffer || firstSector < 0 || count < 0 || firstSector > m_sectorCount || count > m_sectorCount) return 0;
    const std::size_t s = m_sectorSize;
    auto out = static_cast<std::uint8_t*>(buffer);
    // Sectors past the end, and any a chunk cannot deliver, read as zeros.
    std::memset(out, 0, static_cast<std::size_t>(count) * s);
    std::int64_t n = std::min(count, m_sectorCount - firstSector);
    std::int64_t cur = firstSector;
    std::int64_t remaining = n;
    while (remaining > 0) {
        std::int64_t chunk = cur / kImageSetChunkSectors;
        std::int64_t within = cur % kImageSetChunkSectors;
        // Reading 300 sectors from sector 200 takes 56 from chunk 0 (200 to 255), then 244 from
        // the start of chunk 1.
        std::int64_t step = std::min(kImageSetChunkSectors - within, remaining);
        std::int32_t part = m_header.PartOfChunk(chunk);
        if (part < 0) break;  // the per-part table covers no more chunks
        // LoadChunk can fail before it touches the buffer, and its result is not checked here;
        // without this fill the previous chunk's sectors would be copied out again.
        std::fill(m_chunk.begin(), m_chunk.end(), 0);
        LoadChunk(part, chunk);
        std::memcpy(out + static_cast<std::size_t>(cur - firstSector) * s,
                    m_chunk.data() + static_cast<std::size_t>(within) * s, static_cast<std::size_t>(step) * s);
        cur += step;
        remaining -= step;
    }
    return 1;
}

bool CImageFileDeviceWithDecompress::LoadChunk(std::int32_t part, std::int64_t chunk) {
    if (!m_image.OpenPart(part, m_header.partCount)) return false;
    // No stored chunk is longer than twice its content; a longer range comes
    // from a damaged table and is not allocated.
    auto range = m_image.GetChunkRange(chunk, m_header.IsFirstChunkOfPart(chunk),
                                       static_cast<std::int64_t>(2 * ChunkBytes()));
    if (!range) return false;
    m_stored.assign(static_cast<std::size_t>(range->length), 0);
    if (m_image.ReadAt(m_stored.data(), range->offset, m_stored.size(), 1) != m_stored.size()) return false;

    // Stays negative when there is no decompressor, which leads to the plain copy below.
    int rc = -1;
    if (m_decompressor) {
        IDecompressor& d = *m_decompressor;
        d.Init();
        d.SetInput(m_stored.data(), static_cast<std::uint32_t>(m_stored.size()));
        // Only the K bytes of sectors are offered as output; the margin is not.
        d.SetOutput(m_chunk.data(), static_cast<std::uint32_t>(ChunkBytes()));
        rc = d.Run();
        d.End();
    }
    if (rc >= 0) return true;
    // Stored as is (no compression, or a chunk that did not compress).
    std::fill(m_chunk.begin(), m_chunk.end(), 0);
    // The comparison is with the whole buffer, so stored bytes may run into the margin but not
    // past it.
    if (m_stored.size() > m_chunk.size()) return false;
    std::memcpy(m_chunk.data(), m_stored.data(), m_stored.size());
    return true;
}

int CImageFileDeviceWithDecompress::AreAllPartsPresent() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!imageset::IsRegularFile(m_headerPath) || !imageset::PartListPath(m_headerPath)) return 0;
    if (!m_valid) return 0;
    auto lines = imageset::ReadPartList(m_headerPath, static_cast<std::size_t>(m_header.partCount));
    // The header's part count decides: a shorter list means a part has no name, while lines beyond
    // that count are not read.
    if (!lines || lines->size() < static_cast<std::size_t>(m_header.partCount)) return 0;
    auto folder = std::filesystem::path(m_headerPath).parent_path();
    for (const auto& line : *lines) {
        auto part = imageset::ResolvePartLine(line, folder);
        if (!part || !imageset::IsRegularFile(*part)) return 0;
    }
    return 1;
}
