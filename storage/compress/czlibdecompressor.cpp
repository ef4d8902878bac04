/*
 * Inflates zlib data through a z_stream that is reused from unit to unit, with m_active guarding
 * Run and End. Init resets the stream, so input and output are set after it.
 */
#include "storage/compress/czlibdecompressor.h"

czlibdecompressor::~czlibdecompressor() { End(); }

int czlibdecompressor::Init() {
    End();
    m_stream = z_stream{};  // default allocators
    int rc = inflateInit(&m_stream);
    m_active = rc == Z_OK;
    return rc;
}

void czlibdecompressor::SetInput(const void* data, std::uint32_t length) {
    m_stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    m_stream.avail_in = length;
}

void czlibdecompressor::SetOutput(void* data, std::uint32_t length) {
    m_stream.next_out = static_cast<Bytef*>(data);
    m_stream.avail_out = length;
}

int czlibdecompressor::Run() {
    if (!m_active) return Z_STREAM_ERROR;
    int rc = inflate(&m_stream, Z_NO_FLUSH);
    // Z_NEED_DICT is positive and would pass for progress, so it is turned into a negative error.
    return rc == Z_NEED_DICT ? Z_DATA_ERROR : rc;
}

int czlibdecompressor::End() {
    if (!m_active) return Z_STREAM_ERROR;
    m_active = false;
    return inflateEnd(&m_stream);
}
