// bzip2 behind ICompressor, so a test or tool can make bzip2 units of the
// format the decompressor reads.
#pragma once

#include "storage/compress/ICompressor.h"

#include <bzlib.h>

class CBzip2Compressor : public ICompressor {
public:
    ~CBzip2Compressor() override;

    // The level (1-9, clamped) is bzip2's block size in 100 kB; the parameter
    // is its work factor (0 the library's default).
    int Init(int level, int parameter) override;
    int End() override;
    // BZ_RUN_OK / BZ_FINISH_OK while going on, BZ_STREAM_END (4) once complete.
    int Run(bool finish) override;
    void SetInput(const void* data, std::uint32_t length) override;
    void SetOutput(void* data, std::uint32_t length) override;
    std::uint8_t* GetNextOut() override;
    std::uint32_t GetAvailIn() override { return m_active ? m_stream.avail_in : 0; }
    std::uint32_t GetAvailOut() override { return m_active ? m_stream.avail_out : 0; }
    const char* GetName() override { return "bzip2"; }
    const char* GetErrorText(int code) override;

private:
    bz_stream m_stream{};
    bool m_active = false;
};
