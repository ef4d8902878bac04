// LZMA behind IDecompressor (type 3): expands a unit as the LZMA SDK's encoder
// writes it without a size header: 5 property bytes, then the range-coded
// data, optionally closed by the end marker.
#pragma once

#include "storage/compress/IDecompressor.h"

#include "LzmaDec.h"

#include <cstdint>

class clzmadecompressor : public IDecompressor {
public:
    clzmadecompressor();
    ~clzmadecompressor() override;

    // Resets the decoder for a new unit.
    int Init() override;
    void SetInput(const void* data, std::uint32_t length) override;
    // The output is the decoder's window: a unit decodes into one output
    // area. Giving another area once decoding has begun makes Run fail.
    void SetOutput(void* data, std::uint32_t length) override;
    std::uint32_t GetAvailOut() override;
    // Decodes until the input is used up, the output is full or the end
    // marker is met: 0 when it stopped for lack of input or room, 1 once the
    // end marker is decoded, -1 for a bad property byte, a data error or an
    // allocation failure.
    int Run() override;
    // Nothing to release per unit; 0.
    int End() override { return 0; }

private:
    CLzmaDec m_dec;
    std::uint8_t m_props[LZMA_PROPS_SIZE] = {};
    unsigned m_propsHave = 0;
    bool m_started = false;   // properties read, decoder set on the output
    bool m_finished = false;
    bool m_failed = false;
    const std::uint8_t* m_in = nullptr;
    std::uint32_t m_availIn = 0;
    std::uint8_t* m_out = nullptr;
    std::uint32_t m_outSize = 0;
};
