// A Huffman table of a sequential JPEG scan read only to be passed over:
// each code says how many bits it and the extra bits after it take, and how
// far it moves along the block's 64 coefficients; no value is decoded.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

class JpegSkipTable {
public:
    // The bits a code is looked up by at once; longer codes are found one
    // length at a time.
    static constexpr int kLookBits = 12;

    // What a code says, packed: the bits to drop (the code and the extra
    // bits of its value, at most 31: a shift's count as it is), its reach
    // along the coefficients (the run of zeros + 1; 16 for a run of 16
    // zeros; 1 for the end of the block, which a block at its 64th
    // coefficient does not read) and whether it ends the block. Zero: no
    // code of that length starts the bits.
    static constexpr std::uint32_t kBitsMask = 0x3F;
    static constexpr int kStepShift = 6;
    static constexpr std::uint32_t kStepMask = 0x7F;
    static constexpr std::uint32_t kEndsBlock = 1u << 13;

    // Built from libjpeg's table as libjpeg builds its own: false for a
    // table libjpeg refuses (more codes than a length holds, a DC value of
    // more than 15 bits). Without `runs` an AC table's runs are not built
    // (FindRun may not be used): a little scan's walk, where building them
    // would cost more than the walk, finds one code at a time.
    bool Build(const JHUFF_TBL& table, bool dc, bool runs = true);

    // The code the 64 bits start with (most significant first).
    std::uint32_t Find(std::uint64_t bits) const {
        const std::uint32_t symbol = short_[bits >> (64 - kLookBits)];
        return symbol != 0 ? symbol : FindLong(bits);
    }

    // Of an AC table: the codes the 64 bits start with that lie whole in
    // the first kLookBits, packed as one code (their bits and reaches added
    // up, ending the block if the last does), or the first code alone where
    // the next does not lie whole in them. A caller at coefficient k takes
    // it whole only where k + reach <= 64; else a code in it may lie past
    // the block's end, where the next block starts, and the caller takes
    // one code (Find).
    std::uint32_t FindRun(std::uint64_t bits) const {
        const std::uint32_t run = runs_[bits >> (64 - kLookBits)];
        return run != 0 ? run : FindLong(bits);
    }
    static std::uint32_t Reach(std::uint32_t symbol) { return (symbol >> kStepShift) & kStepMask; }

    // A table of a block's start: its DC code (from `dc`) and the AC codes
    // after it (from `ac`) that lie whole in the first kLookBits, packed as
    // FindRun packs them, the steps counted from the first AC coefficient.
    // Zero where the DC code and its bits do not lie whole in them: the
    // caller takes the DC code alone (Find of `dc`).
    void BuildBlockStarts(const JpegSkipTable& dc, const JpegSkipTable& ac);
    std::uint32_t FindStart(std::uint64_t bits) const { return runs_[bits >> (64 - kLookBits)]; }

private:
    std::uint32_t FindLong(std::uint64_t bits) const { return FindFrom(bits, kLookBits + 1); }
    std::uint32_t FindFrom(std::uint64_t bits, int shortest) const;
    std::uint32_t Symbol(int length, std::uint8_t value) const;
    void BuildRuns();
    // The AC codes from `ac` that follow `bits` bits of a look-up, added to
    // a run of `bits` and `steps` (the coefficients passed) that does not
    // end the block.
    static std::uint16_t Extend(const JpegSkipTable& ac, std::uint32_t lookup, std::uint32_t bits,
                                std::uint32_t steps);

    bool dc_ = false;
    // Filled whole by the builders (left unset till then: a check of a
    // small JPEG would spend more on zeroing them than on its walk).
    std::array<std::uint16_t, std::size_t{1} << kLookBits> short_;
    std::array<std::uint16_t, std::size_t{1} << kLookBits> runs_;
    // For each code length: the largest code of that length (-1 for none),
    // and the index of its values less its first code.
    std::array<std::int32_t, 17> largest_{};
    std::array<std::int32_t, 17> offset_{};
    std::array<std::uint8_t, 256> values_{};
};
