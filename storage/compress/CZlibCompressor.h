// zlib (deflate) behind ICompressor: the compressor of scan-result blocks.
#pragma once

#include "storage/compress/ICompressor.h"

#include <memory>
#include <zlib.h>

class CZlibCompressor : public ICompressor {
public:
    ~CZlibCompressor() override;

    // deflateInit with the level; the parameter is not used.
    int Init(int level, int parameter) override;
    int End() override;
    // deflate with Z_FINISH or Z_NO_FLUSH; Z_STREAM_END (1) once complete.
    int Run(bool finish) override;
    void SetInput(const void* data, std::uint32_t length) override;
    void SetOutput(void* data, std::uint32_t length) override;
    std::uint8_t* GetNextOut() override;
    std::uint32_t GetAvailIn() override;
    std::uint32_t GetAvailOut() override;
    const char* GetName() override { return "zlib"; }
    const char* GetErrorText(int code) override;

private:
    // Exists from Init to End; every other call without it is refused with
    // Z_STREAM_ERROR or reads as 0.
    std::unique_ptr<z_stream> m_stream;
};
