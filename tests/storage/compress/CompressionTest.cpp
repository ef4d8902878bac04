// The compression wrappers over zlib, bzip2 and the LZMA SDK, driven through
// the calling protocols their users follow.
#include <gtest/gtest.h>

#include "storage/compress/CompressorFactory.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }
Bytes Noise(std::size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    Bytes v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}
Bytes Text(std::size_t n) {
    const char* words[] = {"sector ", "cluster ", "record ", "folder ", "deleted "};
    Bytes v;
    std::mt19937 rng(3);
    while (v.size() < n) {
        const char* w = words[rng() % 5];
        while (*w && v.size() < n) v.push_back(static_cast<std::uint8_t>(*w++));
    }
    return v;
}

// Compresses with the whole input given once and output areas of `area`
// bytes, as a stream writer does; returns the unit.
Bytes Compress(int type, const Bytes& in, std::size_t area, int level = 5) {
    CompressorPtr c(CompressorFactory(type));
    EXPECT_NE(c, nullptr);
    if (!c) return {};
    EXPECT_EQ(c->Init(level, 0), 0) << c->GetName();
    Bytes out;
    Bytes buf(area);
    c->SetInput(in.data(), static_cast<std::uint32_t>(in.size()));
    auto drain = [&] {
        out.insert(out.end(), buf.begin(), buf.begin() + (area - c->GetAvailOut()));
        c->SetOutput(buf.data(), static_cast<std::uint32_t>(area));
    };
    c->SetOutput(buf.data(), static_cast<std::uint32_t>(area));
    while (c->GetAvailIn() != 0) {
        int rc = c->Run(false);
        EXPECT_GE(rc, 0) << c->GetErrorText(rc);
        if (rc < 0) return {};
        drain();
    }
    for (int guard = 0; guard < 100000; ++guard) {
        int rc = c->Run(true);
        EXPECT_GE(rc, 0) << c->GetErrorText(rc);
        if (rc < 0) return {};
        bool complete = c->GetAvailOut() != 0;  // room left: everything is out
        drain();
        if (complete) break;
    }
    c->End();
    return out;
}

struct Expanded {
    int rc;
    Bytes bytes;
};

// One Run over a whole unit into a destination of `outSize` bytes, as the
// image device and the scan-result reader do.
Expanded Expand(IDecompressor& d, const Bytes& unit, std::size_t outSize) {
    Bytes out(outSize, 0xEE);
    EXPECT_EQ(d.Init(), 0);
    d.SetInput(unit.data(), static_cast<std::uint32_t>(unit.size()));
    d.SetOutput(out.data(), static_cast<std::uint32_t>(out.size()));
    int rc = d.Run();
    out.resize(rc < 0 ? 0 : outSize - d.GetAvailOut());
    d.End();
    return {rc, out};
}

const int kTypes[] = {kCompressionBzip2, kCompressionZlib, kCompressionLzma};

TEST(Compression, EveryTypeRoundTripsThroughItsFactories) {
    struct Case {
        const char* what;
        Bytes data;
        std::size_t area;  // compressor output area
    };
    const Case cases[] = {
        {"zero chunk, one big area", Zeros(131072), 1 << 18},
        {"zero chunk, tiny areas", Zeros(131072), 7},
        {"incompressible, areas smaller than the unit", Noise(70000), 4096},
        {"text", Text(50000), 1000},
        {"single byte", Bytes{0x42}, 64},
    };
    for (int type : kTypes)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << ": " << c.what);
            Bytes unit = Compress(type, c.data, c.area);
            ASSERT_FALSE(unit.empty());
            DecompressorPtr d(DecompressorFactory(type));
            ASSERT_NE(d, nullptr);
            Expanded e = Expand(*d, unit, c.data.size());
            EXPECT_GE(e.rc, 0);
            EXPECT_EQ(e.bytes, c.data);
            if (c.data.size() > 1000 && c.data[0] == 0) {
                EXPECT_LT(unit.size(), c.data.size() / 20);
            }
        }
}

TEST(Compression, FactoriesRefuseUnknownTypes) {
    for (int type : {-1, 0, 4, 255}) {
        EXPECT_EQ(DecompressorFactory(type), nullptr) << type;
        EXPECT_EQ(CompressorFactory(type), nullptr) << type;
    }
    DestroyDecompressor(nullptr);
    DestroyCompressor(nullptr);
}

TEST(Compression, UnitCutShortGivesTheBytesSoFarWithoutError) {
    Bytes data = Text(200000);
    for (int type : kTypes) {
        SCOPED_TRACE(type);
        Bytes unit = Compress(type, data, 1 << 20);
        unit.resize(unit.size() / 2);
        DecompressorPtr d(DecompressorFactory(type));
        Expanded e = Expand(*d, unit, data.size());
        EXPECT_GE(e.rc, 0);
        ASSERT_LT(e.bytes.size(), data.size());
        EXPECT_TRUE(std::equal(e.bytes.begin(), e.bytes.end(), data.begin()));
    }
}

TEST(Compression, CorruptUnitsAreErrors) {
    Bytes data = Text(20000);
    struct Case {
        int type;
        std::size_t at;      // byte to change
        std::uint8_t value;
        int expect;          // exact code, or 0 for "any negative"
    };
    const Case cases[] = {
        {kCompressionZlib, 0, 0x77, -3},   // bad method in the zlib header
        {kCompressionBzip2, 0, 'X', -5},   // not "BZh": BZ_DATA_ERROR_MAGIC
        {kCompressionLzma, 0, 226, -1},    // property byte above 225
        {kCompressionLzma, 0, 225, -1},    // lc/lp/pb out of range as well
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << int(c.value));
        Bytes unit = Compress(c.type, data, 1 << 20);
        unit[c.at] = c.value;
        DecompressorPtr d(DecompressorFactory(c.type));
        EXPECT_EQ(Expand(*d, unit, data.size()).rc, c.expect);
    }
    // A zlib header asking for a preset dictionary is not one of our units.
    Bytes needDict = {0x78, 0};
    while ((needDict[0] * 256 + needDict[1]) % 31 != 0 || !(needDict[1] & 0x20)) ++needDict[1];
    needDict.insert(needDict.end(), {0x12, 0x34, 0x56, 0x78, 0x01, 0x02});
    DecompressorPtr z(DecompressorFactory(kCompressionZlib));
    EXPECT_LT(Expand(*z, needDict, 100).rc, 0);
}

TEST(Compression, DecompressorReusedAfterEndStartsAfresh) {
    Bytes first = Text(30000), second = Noise(5000, 11);
    for (int type : kTypes) {
        SCOPED_TRACE(type);
        DecompressorPtr d(DecompressorFactory(type));
        Bytes unitA = Compress(type, first, 1 << 20);
        unitA.resize(unitA.size() / 3);  // left unfinished on purpose
        Expand(*d, unitA, first.size());
        Bytes unitB = Compress(type, second, 1 << 20);
        Expanded e = Expand(*d, unitB, second.size());
        EXPECT_GE(e.rc, 0);
        EXPECT_EQ(e.bytes, second);
        // Init without End in between must not leak or confuse the stream.
        EXPECT_EQ(d->Init(), 0);
        e = Expand(*d, unitB, second.size());
        EXPECT_EQ(e.bytes, second);
    }
}

TEST(Compression, LzmaUnitDecodesFromInputGivenInPieces) {
    Bytes data = Text(40000);
    Bytes unit = Compress(kCompressionLzma, data, 1 << 20);
    DecompressorPtr d(DecompressorFactory(kCompressionLzma));
    Bytes out(data.size() + 16);  // room past the data, so the end marker is read
    ASSERT_EQ(d->Init(), 0);
    d->SetOutput(out.data(), static_cast<std::uint32_t>(out.size()));
    int rc = 0;
    for (std::size_t pos = 0; pos < unit.size(); pos += 3) {  // splits the property bytes too
        d->SetInput(unit.data() + pos, static_cast<std::uint32_t>(std::min<std::size_t>(3, unit.size() - pos)));
        rc = d->Run();
        ASSERT_GE(rc, 0);
    }
    EXPECT_EQ(rc, 1);  // end marker met
    EXPECT_EQ(d->GetAvailOut(), 16u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    // Its window is the output: another output area in mid-unit is refused.
    ASSERT_EQ(d->Init(), 0);
    Bytes other(data.size());
    d->SetInput(unit.data(), static_cast<std::uint32_t>(unit.size() / 2));
    d->SetOutput(out.data(), static_cast<std::uint32_t>(out.size()));
    ASSERT_GE(d->Run(), 0);
    d->SetOutput(other.data(), static_cast<std::uint32_t>(other.size()));
    EXPECT_EQ(d->Run(), -1);
}

TEST(Compression, ZlibCompressorRefusesCallsOutsideAStream) {
    CompressorPtr c(CompressorFactory(kCompressionZlib));
    EXPECT_LT(c->Run(true), 0);
    EXPECT_EQ(c->GetAvailOut(), 0u);
    EXPECT_EQ(c->GetNextOut(), nullptr);
    EXPECT_STREQ(c->GetName(), "zlib");
    EXPECT_STREQ(c->GetErrorText(-3), "data error");
    EXPECT_EQ(c->Init(5, 0x800000), 0);
    EXPECT_EQ(c->Init(5, 0), 0);  // a second Init ends the first stream
    EXPECT_EQ(c->End(), 0);
    EXPECT_LT(c->End(), 0);
}

}  // namespace
