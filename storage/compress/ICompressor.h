// A streaming compressor behind one interface, so the users of compressed
// data never see the compression library. Made by CompressorFactory.
#pragma once

#include <cstdint>

class ICompressor {
public:
    virtual ~ICompressor() = default;

    // Starts a new stream; 0 on success, a negative library code on failure.
    virtual int Init(int level, int parameter) = 0;
    // Releases the stream; the library's code.
    virtual int End() = 0;
    // Compresses what the input and output allow; finish closes the stream.
    // Negative on error; 0 or a positive library code otherwise (1 or more
    // once the stream is complete, see each implementation).
    virtual int Run(bool finish) = 0;
    virtual void SetInput(const void* data, std::uint32_t length) = 0;
    virtual void SetOutput(void* data, std::uint32_t length) = 0;
    virtual std::uint8_t* GetNextOut() = 0;
    virtual std::uint32_t GetAvailIn() = 0;
    virtual std::uint32_t GetAvailOut() = 0;
    virtual const char* GetName() = 0;
    virtual const char* GetErrorText(int code) = 0;
};
