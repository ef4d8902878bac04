/*
 * Gathers a unit's input in m_input, encodes it in one call on the first Run(true), and then
 * copies m_encoded out piece by piece. Init comes first because it clears the buffers and
 * pointers, and m_encodedReady separates the gathering phase from the handing-out phase. While
 * output remains, the caller gives a new area with SetOutput and calls Run again.
 */
#include "storage/compress/CLzmaCompressor.h"

#include "storage/compress/LzmaAlloc.h"

#include "LzmaEnc.h"

#include <algorithm>
#include <cstring>

int CLzmaCompressor::Init(int level, int parameter) {
    m_active = true;
    m_level = std::clamp(level, 0, 9);
    m_dictSize = parameter > 0 ? static_cast<std::uint32_t>(parameter) : 0;
    m_in = nullptr;
    m_availIn = 0;
    m_out = nullptr;
    m_availOut = 0;
    m_input.clear();
    m_encoded.clear();
    m_handedOut = 0;
    m_encodedReady = false;
    return 0;
}

int CLzmaCompressor::End() {
    m_active = false;
    m_input = {};
    m_encoded = {};
    return 0;
}

void CLzmaCompressor::SetInput(const void* data, std::uint32_t length) {
    m_in = static_cast<const std::uint8_t*>(data);
    m_availIn = data ? length : 0;
}

void CLzmaCompressor::SetOutput(void* data, std::uint32_t length) {
    m_out = static_cast<std::uint8_t*>(data);
    m_availOut = data ? length : 0;
}

// Copies the pending input, so the caller may reuse its buffer once Run has returned.
void CLzmaCompressor::TakeInput() {
    if (m_availIn == 0) return;
    m_input.insert(m_input.end(), m_in, m_in + m_availIn);
    m_in += m_availIn;
    m_availIn = 0;
}

// Copies as much as fits and moves m_handedOut on. With 700 encoded bytes and areas of 512, the
// first call copies 512 and the second 188.
void CLzmaCompressor::HandOut() {
    std::size_t n = std::min<std::size_t>(m_availOut, m_encoded.size() - m_handedOut);
    if (n) std::memcpy(m_out, m_encoded.data() + m_handedOut, n);
    m_handedOut += n;
    m_out += n;
    m_availOut -= static_cast<std::uint32_t>(n);
}

int CLzmaCompressor::Run(bool finish) {
    if (!m_active) return -SZ_ERROR_PARAM;
    // From here on Run only hands out: the unit is already encoded, so new input is not taken and
    // finish no longer matters.
    if (m_encodedReady) {
        HandOut();
        return m_handedOut == m_encoded.size() ? 1 : 0;
    }
    TakeInput();
    if (!finish) return 0;

    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = m_level;
    // A requested dictionary is raised to at least 4096 bytes, so 100 becomes 4096; 0 leaves the
    // choice to the level.
    if (m_dictSize) props.dictSize = std::max<std::uint32_t>(m_dictSize, 1u << 12);
    // The whole unit is known: a dictionary larger than it only costs memory.
    props.reduceSize = static_cast<UInt32>(std::min<std::size_t>(m_input.size(), 0xFFFFFFFFu));
    // No size is stored with the unit, so the end marker is what lets the LZMA decompressor report
    // completion.
    props.writeEndMark = 1;
    props.numThreads = 1;
    // For 300 input bytes this allows 300 + 100 + 128 = 528, and the properties in front make the
    // buffer 533 bytes.
    SizeT dataLen = m_input.size() + m_input.size() / 3 + 128;  // the SDK's worst case with room
    m_encoded.resize(LZMA_PROPS_SIZE + dataLen);
    SizeT propsLen = LZMA_PROPS_SIZE;
    SRes rc = LzmaEncode(m_encoded.data() + LZMA_PROPS_SIZE, &dataLen, m_input.data(), m_input.size(), &props,
                         m_encoded.data(), &propsLen, 1, nullptr, LzmaHeapAllocator(), LzmaHeapAllocator());
    if (rc != SZ_OK || propsLen != LZMA_PROPS_SIZE) {
        m_encoded.clear();
        // SDK codes are positive and the interface wants negative errors, hence the sign change.
        return -(rc != SZ_OK ? rc : SZ_ERROR_FAIL);
    }
    // LzmaEncode has set dataLen to the size really written, so the spare room is cut off before
    // sizes are compared.
    m_encoded.resize(LZMA_PROPS_SIZE + dataLen);
    m_input = {};
    m_encodedReady = true;
    HandOut();
    return m_handedOut == m_encoded.size() ? 1 : 0;
}

const char* CLzmaCompressor::GetErrorText(int code) {
    switch (-code) {
        case SZ_ERROR_MEM: return "not enough memory";
        case SZ_ERROR_PARAM: return "parameter error - bad call";
        case SZ_ERROR_OUTPUT_EOF: return "output buffer too small";
        default: return "unknown error";
    }
}
