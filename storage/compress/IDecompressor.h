// A streaming decompressor behind one interface; made by DecompressorFactory
// and reused for many units, each framed by Init ... End.
#pragma once

#include <cstdint>

class IDecompressor {
public:
    virtual ~IDecompressor() = default;

    // Starts a new unit; 0 on success.
    virtual int Init() = 0;
    virtual void SetInput(const void* data, std::uint32_t length) = 0;
    virtual void SetOutput(void* data, std::uint32_t length) = 0;
    virtual std::uint32_t GetAvailOut() = 0;
    // Expands what input and output allow: negative on error, 0 or positive otherwise.
    virtual int Run() = 0;
    virtual int End() = 0;
};
