#include "engine/rsf/CRSDataEx.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {
constexpr int kBlockLevel = 5;
constexpr int kBlockParameter = 0x800000;
}  // namespace

void CRSDataEx::ResetSectionState() {
    m_blockLength = 0;
    m_blockPos = 0;
    m_cursor = 0;
}

int CRSDataEx::Write(const void* data, std::uint32_t n) {
    if (m_pending) return 0;
    RequireSection(true);
    BufferForWrite(data, n);
    return 0;
}

int CRSDataEx::Flush() {
    if (m_bufferCount == 0 || !SectionOpen() || !IsWriter()) return 0;
    std::vector<std::uint8_t> stored;
    stored.reserve(m_bufferCount + (m_bufferCount / kRsfBlockSize + 1) * 2);
    for (std::size_t off = 0; off < m_bufferCount; off += kRsfBlockSize)
        EncodeBlock(Buffer() + off, std::min(kRsfBlockSize, m_bufferCount - off), stored);
    if (!AppendStored(stored.data(), stored.size())) {
        WriteFailed();
        return 0;
    }
    m_bufferCount = 0;
    return 1;
}

void CRSDataEx::EncodeBlock(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out) {
    std::uint8_t packed[kCompressArea];
    std::size_t c = CompressBlock(data, length, packed);
    bool compressed = c > 0 && c < length;
    std::size_t n = compressed ? c : length;
    auto prefix = static_cast<std::uint16_t>((n - 1) | (compressed ? kRsfBlockCompressed : 0));
    out.push_back(static_cast<std::uint8_t>(prefix));
    out.push_back(static_cast<std::uint8_t>(prefix >> 8));
    const std::uint8_t* src = compressed ? packed : data;
    out.insert(out.end(), src, src + n);
}

std::size_t CRSDataEx::CompressBlock(const std::uint8_t* data, std::size_t length, std::uint8_t* out) {
    if (!m_compressor) m_compressor = CompressorFactory(kCompressionZlib);
    if (!m_compressor || m_compressor->Init(kBlockLevel, kBlockParameter) != 0) return 0;
    ICompressor& c = *m_compressor;
    c.SetInput(data, static_cast<std::uint32_t>(length));
    std::uint8_t* next = out;
    std::uint32_t room = kCompressArea;
    int rc = 0;
    while (c.GetAvailIn() != 0 && room != 0) {
        c.SetOutput(next, room);
        rc = c.Run(false);
        if (rc < 0) break;
        next = c.GetNextOut();
        room = c.GetAvailOut();
    }
    std::size_t produced = 0;
    if (rc >= 0) {
        c.SetOutput(next, room);
        // Only a stream that closed inside the area is a usable block.
        if (c.Run(true) == Z_STREAM_END) produced = kCompressArea - c.GetAvailOut();
    }
    c.End();
    return produced;
}

std::size_t CRSDataEx::DecompressBlock(const std::uint8_t* data, std::size_t length) {
    if (!m_decompressor) m_decompressor = DecompressorFactory(kCompressionZlib);
    if (!m_decompressor || m_decompressor->Init() != 0) return 0;
    IDecompressor& d = *m_decompressor;
    d.SetInput(data, static_cast<std::uint32_t>(length));
    d.SetOutput(m_block.data(), static_cast<std::uint32_t>(m_block.size()));
    int rc = d.Run();
    std::size_t produced = m_block.size() - d.GetAvailOut();
    d.End();
    // A stream cut short, or one that would expand past 4096 bytes, is not a block.
    return rc == Z_STREAM_END ? produced : 0;
}

void CRSDataEx::RefillReadBuffer() {
    std::size_t unread = m_bufferCount - m_cursor;
    std::memmove(Buffer(), Buffer() + m_cursor, unread);
    m_bufferCount = unread;
    m_cursor = 0;
    m_bufferCount += ReadStored(Buffer() + m_bufferCount, kBufferSize - m_bufferCount);
}

void CRSDataEx::LoadNextBlock() {
    if (m_bufferCount - m_cursor <= 2) RefillReadBuffer();
    if (m_bufferCount - m_cursor < 2) Raise(kRSBadData);
    std::uint16_t prefix = static_cast<std::uint16_t>(Buffer()[m_cursor] | (Buffer()[m_cursor + 1] << 8));
    if (prefix & 0x7000) Raise(kRSBadData);  // bits 12 to 14 are always clear
    std::size_t stored = (prefix & kRsfBlockLengthMask) + 1u;
    if (m_bufferCount - m_cursor < stored + 2) RefillReadBuffer();
    if (m_bufferCount - m_cursor < stored + 2) Raise(kRSBadData);
    const std::uint8_t* bytes = Buffer() + m_cursor + 2;
    if (prefix & kRsfBlockCompressed) {
        m_blockLength = DecompressBlock(bytes, stored);
        // A block that does not expand is corrupt data, never content.
        if (m_blockLength == 0) Raise(kRSBadData);
    } else {
        std::memcpy(m_block.data(), bytes, stored);
        m_blockLength = stored;
    }
    m_blockPos = 0;
    m_cursor += stored + 2;
}

int CRSDataEx::Read(void* buffer, std::uint32_t n) {
    RequireSection(false);
    auto out = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
        if (m_blockPos == m_blockLength) LoadNextBlock();
        std::size_t take = std::min<std::size_t>(n, m_blockLength - m_blockPos);
        std::memcpy(out, m_block.data() + m_blockPos, take);
        m_blockPos += take;
        out += take;
        n -= static_cast<std::uint32_t>(take);
    }
    return 0;
}
