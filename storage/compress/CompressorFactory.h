// Makes the compressors and decompressors by the type number shared by the
// whole system (1 bzip2, 2 zlib, 3 LZMA), and RAII holders for them.
#pragma once

#include "storage/compress/ICompressor.h"
#include "storage/compress/IDecompressor.h"

#include <memory>

enum CompressionType : int {
    kCompressionBzip2 = 1,
    kCompressionZlib = 2,
    kCompressionLzma = 3,
};

// Delete through the virtual destructor; null is ignored.
void DestroyCompressor(ICompressor* compressor);
void DestroyDecompressor(IDecompressor* decompressor);

struct CompressorDeleter {
    void operator()(ICompressor* c) const { DestroyCompressor(c); }
};
struct DecompressorDeleter {
    void operator()(IDecompressor* d) const { DestroyDecompressor(d); }
};
using CompressorPtr = std::unique_ptr<ICompressor, CompressorDeleter>;
using DecompressorPtr = std::unique_ptr<IDecompressor, DecompressorDeleter>;

// A new compressor of the type (1, 2 or 3), or null for any other type.
CompressorPtr CompressorFactory(int type);
// A new decompressor of the type (1, 2 or 3), or null for any other type.
DecompressorPtr DecompressorFactory(int type);
