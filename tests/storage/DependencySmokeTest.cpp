// The compression libraries the storage layer is built on really link and run.
#include <gtest/gtest.h>

#include <bzlib.h>
#include <zlib.h>

#include <cstdlib>
#include <numeric>
#include <vector>

extern "C" {
#include "LzmaDec.h"
#include "LzmaEnc.h"
}

namespace {

// The low byte of i * 7 repeats every 256 bytes, and i >> 9 alters the pattern every 512, so the
// data is compressible without being constant. At i = 512, 3584 ^ 1 gives byte 1.
std::vector<unsigned char> Sample() {
    std::vector<unsigned char> v(64 * 1024);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
    return v;
}

void* SzAlloc(void*, size_t size) { return std::malloc(size); }
void SzFree(void*, void* p) { std::free(p); }
ISzAlloc g_alloc = {SzAlloc, SzFree};

TEST(DependencySmoke, ZlibRoundTrip) {
    auto in = Sample();
    // Holds the buffer's capacity going in and the packed size coming out, as the length arguments
    // of the other libraries do too.
    uLongf packedLen = compressBound(in.size());
    std::vector<unsigned char> packed(packedLen);
    ASSERT_EQ(compress2(packed.data(), &packedLen, in.data(), in.size(), 6), Z_OK);
    EXPECT_LT(packedLen, in.size());
    std::vector<unsigned char> out(in.size());
    uLongf outLen = out.size();
    ASSERT_EQ(uncompress(out.data(), &outLen, packed.data(), packedLen), Z_OK);
    EXPECT_EQ(outLen, in.size());
    EXPECT_EQ(out, in);
}

TEST(DependencySmoke, Bzip2RoundTrip) {
    auto in = Sample();
    // Room for data that does not shrink: 65536 + 655 + 600 = 66791 bytes.
    std::vector<char> packed(in.size() + in.size() / 100 + 600);
    unsigned int packedLen = packed.size();
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &packedLen, reinterpret_cast<char*>(in.data()), in.size(), 9, 0, 0),
              BZ_OK);
    std::vector<unsigned char> out(in.size());
    unsigned int outLen = out.size();
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &outLen, packed.data(), packedLen, 0, 0),
              BZ_OK);
    EXPECT_EQ(outLen, in.size());
    EXPECT_EQ(out, in);
}

TEST(DependencySmoke, LzmaSdkRoundTrip) {
    auto in = Sample();
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    // Set after LzmaEncProps_Init, which would overwrite it. 64 KiB equals the sample size, so
    // matches can reach back over the whole input.
    props.dictSize = 1 << 16;
    std::vector<Byte> packed(in.size() + in.size() / 3 + 128);
    SizeT packedLen = packed.size();
    Byte propsBytes[LZMA_PROPS_SIZE];
    SizeT propsLen = LZMA_PROPS_SIZE;
    // The properties come out separately from the packed data, and the decoder cannot start
    // without them. The 1 asks for an end mark in the stream.
    ASSERT_EQ(LzmaEncode(packed.data(), &packedLen, in.data(), in.size(), &props, propsBytes, &propsLen, 1, nullptr,
                         &g_alloc, &g_alloc),
              SZ_OK);
    std::vector<Byte> out(in.size());
    SizeT outLen = out.size();
    // A copy, because LzmaDecode replaces it with the number of input bytes it consumed.
    SizeT srcLen = packedLen;
    ELzmaStatus status;
    ASSERT_EQ(LzmaDecode(out.data(), &outLen, packed.data(), &srcLen, propsBytes, propsLen, LZMA_FINISH_END, &status,
                         &g_alloc),
              SZ_OK);
    EXPECT_EQ(outLen, in.size());
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end()), in);
}

}  // namespace
