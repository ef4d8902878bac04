/*
 * Turns a compression type number into a new codec object, owned by a smart pointer whose deleter
 * leads back to the Destroy functions below. Each call makes a separate object on which Init has
 * not yet been called.
 */
#include "storage/compress/CompressorFactory.h"

#include "storage/compress/CBzip2Compressor.h"
#include "storage/compress/CLzmaCompressor.h"
#include "storage/compress/CZlibCompressor.h"
#include "storage/compress/cbzip2decompressor.h"
#include "storage/compress/clzmadecompressor.h"
#include "storage/compress/czlibdecompressor.h"

CompressorPtr CompressorFactory(int type) {
    switch (type) {
        case kCompressionBzip2: return CompressorPtr(new CBzip2Compressor());
        case kCompressionZlib: return CompressorPtr(new CZlibCompressor());
        case kCompressionLzma: return CompressorPtr(new CLzmaCompressor());
        // The number arrives as a plain int, so values such as 0 or 4 end up here and the caller
        // must check for null.
        default: return nullptr;
    }
}

DecompressorPtr DecompressorFactory(int type) {
    switch (type) {
        case kCompressionBzip2: return DecompressorPtr(new cbzip2decompressor());
        case kCompressionZlib: return DecompressorPtr(new czlibdecompressor());
        case kCompressionLzma: return DecompressorPtr(new clzmadecompressor());
        default: return nullptr;
    }
}

// Deleting through the interface works because its destructor is virtual; each codec's own cleanup
// then runs.
void DestroyCompressor(ICompressor* compressor) { delete compressor; }
void DestroyDecompressor(IDecompressor* decompressor) { delete decompressor; }
