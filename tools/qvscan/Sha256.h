// A small SHA-256 (FIPS 180-4) for the developer tool's checksums of sectors.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qvscan {

// Hashes a message handed in as pieces of whatever size and gives its SHA-256 as text. Update
// gathers the bytes in a 64-byte block and calls Compress each time the block fills, so the way
// the input is split does not change the digest. HexDigest pads through the same Update and prints
// the eight state words. The padding stays in the state, so one object serves one message.
class Sha256 {
public:
    void Update(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_length += size;
        while (size > 0) {
            // Takes only what still fits: with 60 bytes held and 10 coming in, 4 complete the
            // block and the other 6 start the next one.
            const std::size_t n = std::min(size, sizeof m_block - m_used);
            std::memcpy(m_block + m_used, p, n);
            m_used += n;
            p += n;
            size -= n;
            if (m_used == sizeof m_block) {
                Compress(m_block);
                m_used = 0;
            }
        }
    }

    // The digest as 64 lower-case hex digits. The object is spent afterwards.
    std::string HexDigest() {
        // Taken before the padding, because Update adds the padding bytes to m_length too.
        const std::uint64_t bits = m_length * 8;
        const std::uint8_t one = 0x80;
        Update(&one, 1);
        // Zeros run up to offset 56, which leaves 8 bytes for the length. A 3-byte message gets 52
        // zeros; with 60 bytes held, 3 zeros finish that block and 56 more go into the next.
        const std::uint8_t zero = 0;
        while (m_used != 56) Update(&zero, 1);
        std::uint8_t lengthBytes[8];
        // Most significant byte first. These 8 bytes fill the block exactly, so the Update below
        // runs the last Compress before m_h is read.
        for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        Update(lengthBytes, 8);
        static const char* hex = "0123456789abcdef";
        std::string out;
        for (const std::uint32_t word : m_h)
            for (int shift = 28; shift >= 0; shift -= 4) out += hex[(word >> shift) & 0xF];
        return out;
    }

private:
    // n must lie in 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
    // value.
    static std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void Compress(const std::uint8_t* block) {
        static constexpr std::uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::uint32_t w[64];
        // Joined by shifts, most significant byte first, so the words do not depend on the host's
        // byte order.
        for (int i = 0; i < 16; ++i)
            w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
                   (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
        // Each further word mixes four earlier ones: w[16] comes from w[0], w[1], w[9] and w[14].
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4], f = m_h[5], g = m_h[6], h = m_h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable hands on its old value before it is overwritten,
            // and e needs d before d takes c.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Added to the old state, not stored over it, which chains each block to those before it.
        // The sums wrap modulo 2^32, as the algorithm requires.
        m_h[0] += a; m_h[1] += b; m_h[2] += c; m_h[3] += d;
        m_h[4] += e; m_h[5] += f; m_h[6] += g; m_h[7] += h;
    }

    std::array<std::uint32_t, 8> m_h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t m_block[64] = {};
    // Below 64 between calls, since Update empties a full block at once.
    std::size_t m_used = 0;
    std::uint64_t m_length = 0;
};

}  // namespace qvscan
