#include "storage/compress/CompressorFactory.h"

#include "storage/compress/CBzip2Compressor.h"
#include "storage/compress/CLzmaCompressor.h"
#include "storage/compress/CZlibCompressor.h"
#include "storage/compress/cbzip2decompressor.h"
#include "storage/compress/clzmadecompressor.h"
#include "storage/compress/czlibdecompressor.h"

ICompressor* CompressorFactory(int type) {
    switch (type) {
        case kCompressionBzip2: return new CBzip2Compressor();
        case kCompressionZlib: return new CZlibCompressor();
        case kCompressionLzma: return new CLzmaCompressor();
        default: return nullptr;
    }
}

IDecompressor* DecompressorFactory(int type) {
    switch (type) {
        case kCompressionBzip2: return new cbzip2decompressor();
        case kCompressionZlib: return new czlibdecompressor();
        case kCompressionLzma: return new clzmadecompressor();
        default: return nullptr;
    }
}

void DestroyCompressor(ICompressor* compressor) { delete compressor; }
void DestroyDecompressor(IDecompressor* decompressor) { delete decompressor; }
