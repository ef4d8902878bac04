/*
 * Compresses through one bz_stream, and m_active records whether libbzip2 holds state for it. Init
 * starts the stream, SetInput and SetOutput point it at the caller's buffers, Run advances it and
 * End closes it. Buffers must be set after Init, which wipes the stream.
 */
#include "storage/compress/CBzip2Compressor.h"

#include "storage/compress/Bzip2ErrorText.h"

#include <algorithm>

CBzip2Compressor::~CBzip2Compressor() { End(); }

int CBzip2Compressor::Init(int level, int parameter) {
    End();
    m_stream = bz_stream{};
    // Clamping keeps out-of-range settings from failing Init: a level of 12 becomes 9, a negative
    // work factor 0.
    int workFactor = std::clamp(parameter, 0, 250);
    int rc = BZ2_bzCompressInit(&m_stream, std::clamp(level, 1, 9), 0, workFactor);
    m_active = rc == BZ_OK;
    return rc;
}

int CBzip2Compressor::End() {
    if (!m_active) return BZ_SEQUENCE_ERROR;
    m_active = false;
    return BZ2_bzCompressEnd(&m_stream);
}

int CBzip2Compressor::Run(bool finish) {
    if (!m_active) return BZ_SEQUENCE_ERROR;
    // Once finish has been passed, libbzip2 expects it on each further call until BZ_STREAM_END.
    return BZ2_bzCompress(&m_stream, finish ? BZ_FINISH : BZ_RUN);
}

void CBzip2Compressor::SetInput(const void* data, std::uint32_t length) {
    m_stream.next_in = static_cast<char*>(const_cast<void*>(data));
    m_stream.avail_in = length;
}

void CBzip2Compressor::SetOutput(void* data, std::uint32_t length) {
    m_stream.next_out = static_cast<char*>(data);
    m_stream.avail_out = length;
}

std::uint8_t* CBzip2Compressor::GetNextOut() {
    return m_active ? reinterpret_cast<std::uint8_t*>(m_stream.next_out) : nullptr;
}

const char* CBzip2Compressor::GetErrorText(int code) { return Bzip2ErrorText(code); }
