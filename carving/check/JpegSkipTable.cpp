/*
 * Turns a Huffman table into look-ups that give the bits to skip and the coefficients passed.
 * Build fills the one-code table and the canonical ranges for longer codes; BuildRuns or
 * BuildBlockStarts then chains its entries into runs, both through Extend and both into runs_, so
 * one object serves as one kind or the other. The tables handed to BuildBlockStarts must be built
 * first, since it reads their one-code entries.
 */
#include "carving/check/JpegSkipTable.h"

std::uint32_t JpegSkipTable::Symbol(int length, std::uint8_t value) const {
    const auto bits = static_cast<std::uint32_t>(length);
    if (dc_) return bits + value;  // the difference's bits follow the code
    const std::uint32_t run = value >> 4;
    const std::uint32_t size = value & 15u;
    // For example, a 4-bit code of value 0x23 drops 4 + 3 = 7 bits and reaches 3 coefficients: two
    // zeros and the value.
    if (size != 0) return (bits + size) | (run + 1) << kStepShift;
    if (run == 15) return bits | 16u << kStepShift;  // sixteen zeros
    return bits | 1u << kStepShift | kEndsBlock;
}

bool JpegSkipTable::Build(const JHUFF_TBL& table, bool dc, bool runs) {
    dc_ = dc;
    short_.fill(0);
    int symbols = 0;
    for (int length = 1; length <= 16; ++length) {
        symbols += table.bits[length];
        // Keeps the index below within the 256 values.
        if (symbols > 256) return false;
    }
    // The canonical codes: each length's run after the shorter ones, shifted
    // a bit; a length whose codes reach all ones is refused, as libjpeg does.
    std::uint32_t code = 0;
    int at = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = table.bits[length];
        largest_[length] = count == 0 ? -1 : static_cast<std::int32_t>(code) + count - 1;
        // Added to a code, gives its value's index: if length 3 starts at code 4 and index 2, the
        // offset is -2 and code 5 finds index 3.
        offset_[length] = at - static_cast<std::int32_t>(code);
        for (int i = 0; i < count; ++i, ++at, ++code) {
            if (code >= (1u << length)) return false;
            const std::uint8_t value = table.huffval[at];
            if (dc && value > 15) return false;
            values_[static_cast<std::size_t>(at)] = value;
            // Longer codes leave their entries zero, which sends Find to FindLong.
            if (length > kLookBits) continue;
            const std::uint32_t first = code << (kLookBits - length);
            const std::uint32_t symbol = Symbol(length, value);
            // Every look-up that opens with the code gets its symbol: the 3-bit code 101 fills
            // 0xA00 to 0xBFF.
            for (std::uint32_t fill = 0; fill < (1u << (kLookBits - length)); ++fill)
                short_[first + fill] = static_cast<std::uint16_t>(symbol);
        }
        if (code >= (1u << length)) return false;
        code <<= 1;
    }
    if (runs && !dc) BuildRuns();
    return true;
}

std::uint16_t JpegSkipTable::Extend(const JpegSkipTable& ac, std::uint32_t lookup, std::uint32_t bits,
                                    std::uint32_t steps) {
    constexpr std::uint32_t kMask = (1u << kLookBits) - 1;
    // More codes while each lies whole in what is left of the look-up and
    // the steps stay within a block (past 64 the run is of no use).
    bool ends = false;
    // Steps end at 80 at most (64 + 16), which fits the packed field's seven bits.
    while (!ends && steps <= DCTSIZE2) {
        const std::uint32_t next = ac.short_[(lookup << bits) & kMask];
        const std::uint32_t nextBits = next & kBitsMask;
        // The shift brought in zeros that are not data, so a code reaching into them is not taken.
        if (next == 0 || bits + nextBits > static_cast<std::uint32_t>(kLookBits)) break;
        bits += nextBits;
        ends = (next & kEndsBlock) != 0;
        steps += Reach(next);
    }
    return static_cast<std::uint16_t>(bits | steps << kStepShift | (ends ? kEndsBlock : 0));
}

void JpegSkipTable::BuildRuns() {
    for (std::uint32_t lookup = 0; lookup < (1u << kLookBits); ++lookup) {
        const std::uint32_t first = short_[lookup];
        const std::uint32_t bits = first & kBitsMask;
        // A code whose bits pass the look-up, or that ends the block, stands alone.
        if (first == 0 || bits > static_cast<std::uint32_t>(kLookBits) || (first & kEndsBlock) != 0) {
            runs_[lookup] = static_cast<std::uint16_t>(first);
            continue;
        }
        // Four codes of 3 bits and reach 1 pack as 12 bits and reach 4.
        runs_[lookup] = Extend(*this, lookup, bits, Reach(first));
    }
}

void JpegSkipTable::BuildBlockStarts(const JpegSkipTable& dc, const JpegSkipTable& ac) {
    for (std::uint32_t lookup = 0; lookup < (1u << kLookBits); ++lookup) {
        const std::uint32_t first = dc.short_[lookup];
        const std::uint32_t bits = first & kBitsMask;
        runs_[lookup] = first == 0 || bits > static_cast<std::uint32_t>(kLookBits) ? 0 : Extend(ac, lookup, bits, 0);
    }
}

std::uint32_t JpegSkipTable::FindFrom(std::uint64_t bits, int shortest) const {
    for (int length = shortest; length <= 16; ++length) {
        const auto code = static_cast<std::int32_t>(bits >> (64 - length));
        // A length without codes has -1 here and is always passed over.
        if (code > largest_[length]) continue;
        const std::int32_t at = code + offset_[length];
        if (at < 0 || at > 255) return 0;
        return Symbol(length, values_[static_cast<std::size_t>(at)]);
    }
    return 0;
}
