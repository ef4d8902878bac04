// zlib (inflate) behind IDecompressor (type 2): expands scan-result blocks
// and zlib chunks of disk images.
#pragma once

#include "storage/compress/IDecompressor.h"

#include <zlib.h>

class czlibdecompressor : public IDecompressor {
public:
    ~czlibdecompressor() override;

    // inflateInit; a unit still open is ended first.
    int Init() override;
    void SetInput(const void* data, std::uint32_t length) override;
    void SetOutput(void* data, std::uint32_t length) override;
    std::uint32_t GetAvailOut() override { return m_stream.avail_out; }
    // inflate with Z_NO_FLUSH: Z_OK (0) while going on, Z_STREAM_END (1) at the
    // end, negative on error. A stream that asks for a preset dictionary is a
    // data error here: no unit of ours has one, so such bytes are not zlib.
    int Run() override;
    int End() override;

private:
    z_stream m_stream{};
    bool m_active = false;
};
