// The bits of a JPEG scan's entropy-coded data, read through checked bytes
// as libjpeg reads them: FF then 00 (after any more FFs) is a data byte FF,
// FF then anything else a marker, where the data ends; bits wanted past it
// read as zeros and are counted as wanting, so the caller can tell.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "carving/check/CheckedBytes.h"

// The bits in hand, kept by the caller (in registers, on the hot path) and
// handed to the reader by value.
struct ScanBitsInHand {
    std::uint64_t word = 0;  // from the most significant bit; zeros below them
    int count = 0;           // how many: below zero once bits past the data's end were taken

    // The next 64 bits, most significant first (zeros past the data's end).
    std::uint64_t Peek() const { return word; }
    void Drop(std::uint32_t bits) {
        word <<= bits;
        count -= static_cast<int>(bits);
    }
    // Whether bits past the data's end were taken.
    bool Overrun() const { return count < 0; }
};

class JpegScanBits {
public:
    JpegScanBits(CheckedBytes& bytes, std::int64_t start) : bytes_(bytes), chunkAt_(start) {}

    // At least 32 bits in hand, or every bit before the data's end.
    void Fill(ScanBitsInHand& bits) {
        if (bits.count < 32) bits = Refill(bits);
    }
    // Ends the data where an interval or the scan ends: only the bits of
    // the last byte may be in hand (they are dropped), and a marker must
    // follow at once (FFs may fill before it). Its code, or 0 when
    // something else follows.
    int EndData(ScanBitsInHand bits);
    // Reads on after a restart marker's code.
    void Restart() { atMarker_ = false; }
    // The file offset after the last byte read (after the marker's code
    // once EndData found one).
    std::int64_t Offset() const { return chunkAt_ + static_cast<std::int64_t>(at_); }
    // Whether the file's bytes ended (or a read failed) before a marker.
    bool Ended() const { return ended_; }
    // The file offset after the last data byte read: where the marker that
    // ended the data starts, once one did.
    std::int64_t Loaded() const { return atMarker_ ? markerAt_ : Offset(); }

private:
    // Eight bytes at once where none of them is FF (the most common case);
    // byte by byte otherwise.
    ScanBitsInHand Refill(ScanBitsInHand bits) {
        if (!atMarker_ && at_ + 8 <= chunk_.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, chunk_.data() + at_, 8);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            const std::uint64_t flipped = ~word;  // an FF byte is a zero byte of it
            if (((flipped - 0x0101010101010101u) & ~flipped & 0x8080808080808080u) == 0) {
                const int take = (64 - bits.count) >> 3;
                bits.word |= word >> bits.count;
                bits.count += take * 8;
                at_ += static_cast<std::size_t>(take);
                if (bits.count < 64) bits.word &= ~(~std::uint64_t{0} >> bits.count);
                return bits;
            }
        }
        return RefillBytes(bits);
    }
    ScanBitsInHand RefillBytes(ScanBitsInHand bits);
    // Adds one data byte; false at a marker or where the bytes end.
    bool LoadByte(ScanBitsInHand& bits);
    // The next byte of the file; -1 where it ends or a read fails.
    int NextByte();

    CheckedBytes& bytes_;
    std::span<const std::uint8_t> chunk_;
    std::size_t at_ = 0;
    std::int64_t chunkAt_;
    bool atMarker_ = false;
    bool ended_ = false;  // the bytes ended, or a read failed
    int marker_ = 0;
    std::int64_t markerAt_ = 0;
};
