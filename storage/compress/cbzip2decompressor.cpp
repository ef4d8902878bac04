/*
 * Expands bzip2 data through a bz_stream that is reused from unit to unit. For each unit, Init
 * comes first, then the buffers are set and Run is repeated until it returns BZ_STREAM_END or an
 * error.
 */
#include "storage/compress/cbzip2decompressor.h"

cbzip2decompressor::~cbzip2decompressor() { End(); }

int cbzip2decompressor::Init() {
    End();
    // Clears the previous unit's buffer pointers too, so SetInput and SetOutput must follow Init.
    m_stream = bz_stream{};
    int rc = BZ2_bzDecompressInit(&m_stream, 0, 0);
    m_active = rc == BZ_OK;
    return rc;
}

void cbzip2decompressor::SetInput(const void* data, std::uint32_t length) {
    m_stream.next_in = static_cast<char*>(const_cast<void*>(data));
    m_stream.avail_in = length;
}

void cbzip2decompressor::SetOutput(void* data, std::uint32_t length) {
    m_stream.next_out = static_cast<char*>(data);
    m_stream.avail_out = length;
}

int cbzip2decompressor::Run() {
    if (!m_active) return BZ_SEQUENCE_ERROR;
    return BZ2_bzDecompress(&m_stream);
}

int cbzip2decompressor::End() {
    if (!m_active) return BZ_SEQUENCE_ERROR;
    m_active = false;
    return BZ2_bzDecompressEnd(&m_stream);
}
