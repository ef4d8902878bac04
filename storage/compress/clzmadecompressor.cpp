/*
 * Decodes LZMA units straight into the caller's output area. Run first collects the property
 * bytes, then sets the decoder on that area, and after that decodes whatever input is there. A
 * failure or the end marker is remembered and repeated by later Run calls until Init starts a new
 * unit.
 */
#include "storage/compress/clzmadecompressor.h"

#include "storage/compress/LzmaAlloc.h"

// Sets the decoder's pointers to null, so the destructor can free the tables even if no unit was
// ever decoded.
clzmadecompressor::clzmadecompressor() { LzmaDec_Construct(&m_dec); }

clzmadecompressor::~clzmadecompressor() { LzmaDec_FreeProbs(&m_dec, LzmaHeapAllocator()); }

int clzmadecompressor::Init() {
    m_propsHave = 0;
    m_started = false;
    m_finished = false;
    m_failed = false;
    m_in = nullptr;
    m_availIn = 0;
    m_out = nullptr;
    m_outSize = 0;
    return 0;
}

void clzmadecompressor::SetInput(const void* data, std::uint32_t length) {
    m_in = static_cast<const std::uint8_t*>(data);
    m_availIn = data ? length : 0;
}

void clzmadecompressor::SetOutput(void* data, std::uint32_t length) {
    // Matches refer back to bytes already in the area, so once started only the same address and
    // length are accepted.
    if (m_started && (data != m_out || length != m_outSize)) m_failed = true;
    m_out = static_cast<std::uint8_t*>(data);
    m_outSize = data ? length : 0;
}

std::uint32_t clzmadecompressor::GetAvailOut() {
    if (!m_started) return m_outSize;
    return static_cast<std::uint32_t>(m_dec.dicBufSize - m_dec.dicPos);
}

int clzmadecompressor::Run() {
    if (m_failed) return -1;
    if (m_finished) return 1;
    // The properties may be split over calls: 3 bytes now and 2 later still make up the 5.
    while (m_propsHave < LZMA_PROPS_SIZE && m_availIn > 0) {
        m_props[m_propsHave++] = *m_in++;
        --m_availIn;
    }
    if (m_propsHave < LZMA_PROPS_SIZE) return 0;
    if (!m_started) {
        if (!m_out) return 0;
        // The decoder works inside the caller's output (as the SDK's one-call
        // decoder does), so no dictionary is allocated from the size the
        // properties claim; only the probability tables, bounded by lc + lp.
        if (LzmaDec_AllocateProbs(&m_dec, m_props, LZMA_PROPS_SIZE, LzmaHeapAllocator()) != SZ_OK) {
            m_failed = true;
            return -1;
        }
        m_dec.dic = m_out;
        m_dec.dicBufSize = m_outSize;
        LzmaDec_Init(&m_dec);
        m_started = true;
    }
    // Passed in as the bytes available and returned as the bytes used.
    SizeT consumed = m_availIn;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    SRes rc = LzmaDec_DecodeToDic(&m_dec, m_dec.dicBufSize, m_in, &consumed, LZMA_FINISH_ANY, &status);
    m_in += consumed;
    m_availIn -= static_cast<std::uint32_t>(consumed);
    if (rc != SZ_OK) {
        m_failed = true;
        return -1;
    }
    // A unit without the marker never gets here, and Run goes on returning 0 for it.
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
        m_finished = true;
        return 1;
    }
    return 0;
}
