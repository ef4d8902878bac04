// LZMA behind ICompressor, writing units the LZMA decompressor reads: 5
// property bytes, the range-coded data and the end marker. The LZMA SDK's
// encoder is not streaming, so input is gathered until Run(true) and then
// encoded at once; its output is handed out over as many Run(true) calls as
// the output areas need.
#pragma once

#include "storage/compress/ICompressor.h"

#include <cstdint>
#include <vector>

class CLzmaCompressor : public ICompressor {
public:
    // The level is the SDK's 0-9; the parameter the dictionary size in bytes
    // (0: the level's default).
    int Init(int level, int parameter) override;
    int End() override;
    // Negative SDK error on failure; 1 once every encoded byte has been handed
    // out after Run(true); 0 otherwise.
    int Run(bool finish) override;
    void SetInput(const void* data, std::uint32_t length) override;
    void SetOutput(void* data, std::uint32_t length) override;
    std::uint8_t* GetNextOut() override { return m_out; }
    std::uint32_t GetAvailIn() override { return m_availIn; }
    std::uint32_t GetAvailOut() override { return m_availOut; }
    const char* GetName() override { return "lzma"; }
    const char* GetErrorText(int code) override;

private:
    void TakeInput();
    void HandOut();

    bool m_active = false;
    int m_level = 5;
    std::uint32_t m_dictSize = 0;
    const std::uint8_t* m_in = nullptr;
    std::uint32_t m_availIn = 0;
    std::uint8_t* m_out = nullptr;
    std::uint32_t m_availOut = 0;
    std::vector<std::uint8_t> m_input;
    std::vector<std::uint8_t> m_encoded;
    std::size_t m_handedOut = 0;
    bool m_encodedReady = false;
};
