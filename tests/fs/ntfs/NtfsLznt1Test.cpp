// LZNT1 chunks: hand-made vectors, round trips through the test compressor,
// and damaged chunks that must stop without touching memory they do not own.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fs/ntfs/NtfsLznt1.h"
#include "tests/fs/ntfs/Lznt1TestCompressor.h"

using ntfs::DecompressLznt1Chunk;

namespace {

// Takes ints so that character literals and values above 0x7F can stand in one list without
// narrowing errors; each is cut to its low byte.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<std::uint8_t> out;
    for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// n must not exceed out.size(), since the end iterator is formed unchecked.
std::string Text(const std::vector<std::uint8_t>& out, std::size_t n) { return std::string(out.begin(), out.begin() + n); }

TEST(Lznt1, HandMadeChunks) {
    // 17 literals, then a token at position 17: 5 displacement bits and 11
    // length bits (0x8002: displacement 17, length 5). Read with 4 bits it
    // would copy from displacement 9 instead.
    std::vector<std::uint8_t> pos17 = Bytes({0, 0, 0x00});
    for (char c : std::string("ABCDEFGH")) pos17.push_back(static_cast<std::uint8_t>(c));
    pos17.push_back(0x00);
    for (char c : std::string("IJKLMNOP")) pos17.push_back(static_cast<std::uint8_t>(c));
    // Flag byte 0x02 marks item 0 as a literal ('Q') and item 1 as a token, stored low byte first:
    // 0x02, 0x80 is 0x8002.
    for (int b : {0x02, int{'Q'}, 0x02, 0x80}) pos17.push_back(static_cast<std::uint8_t>(b));
    // The low 12 bits hold the data length minus 1, and the header itself takes 2 bytes, hence
    // size - 3. Here 24 - 3 = 21 gives 0xB015. It is written last because the size is not known
    // earlier.
    writer_test::PutLe16(pos17, 0, static_cast<std::uint16_t>(0xB000 | (pos17.size() - 3)));

    // In the first row token 0x2003 has 4 displacement bits: 2 + 1 = 3 back, 3 + 3 = 6 bytes long.
    // The copy outruns its 3-byte source, so it has to go byte by byte and reread what it has just
    // written.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> chunk;
        std::string expect;
    } cases[] = {
        {"literals and an overlapping back reference", Bytes({0x05, 0xB0, 0x08, 'a', 'b', 'c', 0x03, 0x20}),
         "abcabcabc"},
        {"run of one byte from displacement 1", Bytes({0x03, 0xB0, 0x02, 'z', 0x02, 0x00}), "zzzzzz"},
        {"stored chunk", Bytes({0x03, 0x30, 'w', 'x', 'y', 'z'}), "wxyz"},
        {"token at position 17", pos17, "ABCDEFGHIJKLMNOPQABCDE"},
    };
    for (const Case& c : cases) {
        // The 0xEE fill makes a byte that is counted as produced but never written show up in the
        // text comparison.
        std::vector<std::uint8_t> out(4096, 0xEE);
        const auto r = DecompressLznt1Chunk(out, c.chunk);
        EXPECT_FALSE(r.damaged) << c.what;
        EXPECT_EQ(r.consumed, c.chunk.size()) << c.what;
        EXPECT_EQ(Text(out, r.produced), c.expect) << c.what;
    }
}

TEST(Lznt1, StoredChunkOfHeader0FFFGives4096Bytes) {
    // Bit 15 is clear, so the chunk is stored, and 0xFFF + 1 = 4096 bytes follow. Bits 12 to 14
    // are zero here, unlike in the 0x3003 header above, and the chunk must still be accepted.
    std::vector<std::uint8_t> chunk = Bytes({0xFF, 0x0F});
    for (int i = 0; i < 4096; ++i) chunk.push_back(static_cast<std::uint8_t>(i * 7));
    std::vector<std::uint8_t> out(4096);
    const auto r = DecompressLznt1Chunk(out, chunk);
    EXPECT_EQ(r.produced, 4096u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), chunk.begin() + 2));
}

TEST(Lznt1, RoundTripsThroughTheTestCompressor) {
    // The fixed seed gives the same inputs on each run, so a failing index can be reproduced.
    std::mt19937 rng(7);
    std::vector<std::vector<std::uint8_t>> inputs;
    std::string text;
    while (text.size() < 4096) text += "the quick brown fox jumps over the lazy dog " + std::to_string(text.size() % 97);
    inputs.emplace_back(text.begin(), text.begin() + 4096);
    inputs.emplace_back(4096, 0);
    std::vector<std::uint8_t> random(4096);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    inputs.push_back(random);  // incompressible: stored
    std::vector<std::uint8_t> lowEntropy(4096);
    for (auto& b : lowEntropy) b = static_cast<std::uint8_t>(rng() % 3);
    inputs.push_back(lowEntropy);
    inputs.emplace_back(text.begin(), text.begin() + 777);  // short last chunk

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // A round trip only proves that compressor and decompressor agree; the hand-made chunks
        // above pin the format itself.
        const auto chunk = writer_test::CompressLznt1Chunk(inputs[i]);
        std::vector<std::uint8_t> out(4096);
        const auto r = DecompressLznt1Chunk(out, chunk);
        EXPECT_FALSE(r.damaged) << i;
        ASSERT_EQ(r.produced, inputs[i].size()) << i;
        EXPECT_TRUE(std::equal(inputs[i].begin(), inputs[i].end(), out.begin())) << i;
    }
}

TEST(Lznt1, DamagedChunksStopInsideTheirBuffers) {
    // Here produced counts what was written before the stop. A header claiming more than was read
    // fails before its first literal, giving 0, while a bad token keeps the literal before it,
    // giving 1. Token 0x2FFF asks for 4098 bytes and is cut at the capacity of 64.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> chunk;
        std::size_t capacity;
        std::size_t produced;
    } cases[] = {
        {"declares more bytes than were read", Bytes({0xFF, 0xB0, 0x00, 'a'}), 4096, 0},
        {"stored chunk longer than what was read", Bytes({0xFF, 0x0F, 1, 2, 3}), 4096, 0},
        {"back reference before any output", Bytes({0x02, 0xB0, 0x01, 0x00, 0x00}), 4096, 0},
        {"displacement beyond the output", Bytes({0x03, 0xB0, 0x02, 'a', 0x00, 0x40}), 4096, 1},
        {"token cut off by the chunk's end", Bytes({0x02, 0xB0, 0x02, 'a', 0x00}), 4096, 1},
        {"expansion past the output", Bytes({0x05, 0xB0, 0x08, 'a', 'b', 'c', 0xFF, 0x2F}), 64, 64},
        {"literal past the output", Bytes({0x03, 0xB0, 0x00, 'a', 'b', 'c'}), 2, 2},
    };
    for (const Case& c : cases) {
        // Exactly-sized heap buffers, so the sanitizer sees any overrun.
        std::vector<std::uint8_t> out(c.capacity);
        const std::vector<std::uint8_t> in(c.chunk);
        const auto r = DecompressLznt1Chunk(out, in);
        EXPECT_TRUE(r.damaged) << c.what;
        EXPECT_EQ(r.produced, c.produced) << c.what;
    }
}

TEST(Lznt1, UnitPlacesChunksAt4096AndStopsAtAZeroHeader) {
    // Three full chunks and one of 100 bytes: the last shows that a short chunk is accepted at the
    // end of a unit.
    std::vector<std::uint8_t> plain(3 * 4096 + 100);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>((i / 13) ^ (i % 5));
    auto unit = writer_test::CompressLznt1Unit(plain);
    // Two zero bytes form the zero header that ends the unit.
    unit.push_back(0);
    unit.push_back(0);
    std::vector<std::uint8_t> out(65536, 0);
    EXPECT_TRUE(ntfs::DecompressLznt1Unit(out, unit));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
    // The rest of the 64 KiB must still be zero, so nothing may be written after the end marker.
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(plain.size()), out.end(), [](auto b) { return b == 0; }));
}

}  // namespace
