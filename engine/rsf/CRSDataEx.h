// The scan-result file with its section data stored as blocks of at most
// 4096 content bytes, each zlib-compressed when that makes it smaller. Every
// scan-result file is written and read through this class.
#pragma once

#include "engine/rsf/CRSData.h"
#include "storage/compress/CompressorFactory.h"

#include <array>
#include <cstdint>

class CRSDataEx : public CRSData {
public:
    explicit CRSDataEx(int mode) : CRSData(mode) {}

    // Reads exactly n content bytes of the open section; answers 0 and raises
    // every failure (5 when the section ends first or a block is not whole or
    // does not expand).
    int Read(void* buffer, std::uint32_t n) override;
    // Answers 0; raises every failure.
    int Write(const void* data, std::uint32_t n) override;
    // Writes the buffered bytes out as blocks: 1, or 0 with nothing buffered
    // or when a write failed (code 6 then stays pending).
    int Flush() override;

protected:
    void ResetSectionState() override;

private:
    // The stored form of one block: its prefix and bytes, appended to `out`.
    void EncodeBlock(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out);
    // Compresses into `out` (8190 bytes); the compressed length, or 0 when the
    // block cannot be compressed whole.
    std::size_t CompressBlock(const std::uint8_t* data, std::size_t length, std::uint8_t* out);
    // Expands a compressed block into the block buffer; its length, or 0 when
    // the bytes are not one complete zlib stream of 1 to 4096 bytes.
    std::size_t DecompressBlock(const std::uint8_t* data, std::size_t length);
    void LoadNextBlock();
    void RefillReadBuffer();

    static constexpr std::size_t kCompressArea = 8190;

    CompressorPtr m_compressor;
    DecompressorPtr m_decompressor;
    std::array<std::uint8_t, kRsfBlockSize> m_block{};
    std::size_t m_blockLength = 0;
    std::size_t m_blockPos = 0;
    std::size_t m_cursor = 0;   // read position in the section buffer
};
