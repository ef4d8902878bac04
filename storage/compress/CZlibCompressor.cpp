/*
 * Deflates through a z_stream whose existence marks an open stream. Init creates it, SetInput and
 * SetOutput attach the caller's buffers, Run advances it and End destroys it. Buffers given before
 * Init are dropped.
 */
#include "storage/compress/CZlibCompressor.h"

CZlibCompressor::~CZlibCompressor() { End(); }

int CZlibCompressor::Init(int level, int /*parameter*/) {
    End();
    m_stream = std::make_unique<z_stream>();  // zero-filled: default allocators
    int rc = deflateInit(m_stream.get(), level);
    // A failed start leaves no stream behind, so later calls are refused and End does not run
    // deflateEnd on it.
    if (rc != Z_OK) m_stream.reset();
    return rc;
}

int CZlibCompressor::End() {
    if (!m_stream) return Z_STREAM_ERROR;
    // deflateEnd reports Z_DATA_ERROR when the stream is dropped before it was finished, though
    // its memory is still released.
    int rc = deflateEnd(m_stream.get());
    m_stream.reset();
    return rc;
}

int CZlibCompressor::Run(bool finish) {
    if (!m_stream) return Z_STREAM_ERROR;
    // With Z_FINISH, Z_OK means the output filled up: set a new area and call again with finish
    // until Z_STREAM_END.
    return deflate(m_stream.get(), finish ? Z_FINISH : Z_NO_FLUSH);
}

void CZlibCompressor::SetInput(const void* data, std::uint32_t length) {
    if (!m_stream) return;
    m_stream->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    m_stream->avail_in = length;
}

void CZlibCompressor::SetOutput(void* data, std::uint32_t length) {
    if (!m_stream) return;
    m_stream->next_out = static_cast<Bytef*>(data);
    m_stream->avail_out = length;
}

std::uint8_t* CZlibCompressor::GetNextOut() { return m_stream ? m_stream->next_out : nullptr; }
std::uint32_t CZlibCompressor::GetAvailIn() { return m_stream ? m_stream->avail_in : 0; }
std::uint32_t CZlibCompressor::GetAvailOut() { return m_stream ? m_stream->avail_out : 0; }

const char* CZlibCompressor::GetErrorText(int code) {
    switch (code) {
        case Z_STREAM_ERROR: return "invalid stream - bad call";
        case Z_DATA_ERROR: return "data error";
        case Z_MEM_ERROR: return "not enough memory";
        case Z_BUF_ERROR: return "buffer error - bad call";
        case Z_VERSION_ERROR: return "version error";
        default: return "unknown error";
    }
}
