// bzip2 behind IDecompressor (type 1): expands bzip2 chunks of disk images.
#pragma once

#include "storage/compress/IDecompressor.h"

#include <bzlib.h>

class cbzip2decompressor : public IDecompressor {
public:
    ~cbzip2decompressor() override;

    // BZ2_bzDecompressInit (verbosity 0, small 0); a unit still open is ended first.
    int Init() override;
    void SetInput(const void* data, std::uint32_t length) override;
    void SetOutput(void* data, std::uint32_t length) override;
    std::uint32_t GetAvailOut() override { return m_stream.avail_out; }
    // BZ_OK (0) while going on, BZ_STREAM_END (4) at the end, negative on error.
    int Run() override;
    int End() override;

private:
    bz_stream m_stream{};
    bool m_active = false;
};
