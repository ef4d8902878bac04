/*
 * Turns chunks of the file into scan bits: unstuffs FF 00, stops for good at a marker until
 * Restart, and keeps the marker's code and offset for EndData.
 */
#include "carving/check/JpegScanBits.h"

ScanBitsInHand JpegScanBits::RefillBytes(ScanBitsInHand bits) {
    while (bits.count <= 56 && LoadByte(bits)) {
    }
    return bits;
}

int JpegScanBits::NextByte() {
    // The chunk starts empty, so the first call loads it at the start offset.
    if (at_ == chunk_.size()) {
        chunkAt_ += static_cast<std::int64_t>(chunk_.size());
        at_ = 0;
        chunk_ = bytes_.Chunk(chunkAt_, CheckedBytes::kWindow);
        if (chunk_.empty()) {
            ended_ = true;
            return -1;
        }
    }
    return chunk_[at_++];
}

bool JpegScanBits::LoadByte(ScanBitsInHand& bits) {
    if (atMarker_ || ended_) return false;
    const std::int64_t at = Offset();
    int c = NextByte();
    if (c < 0) return false;
    if (c == 0xFF) {
        do {
            c = NextByte();
            if (c < 0) return false;
        } while (c == 0xFF);
        if (c != 0) {
            atMarker_ = true;
            marker_ = c;
            // The offset of the first FF, so fill bytes count as the marker's.
            markerAt_ = at;
            return false;
        }
        c = 0xFF;
    }
    bits.word |= static_cast<std::uint64_t>(c) << (56 - bits.count);
    bits.count += 8;
    return true;
}

int JpegScanBits::EndData(ScanBitsInHand bits) {
    if (bits.count < 0 || bits.count >= 8) return 0;
    ScanBitsInHand next;
    // Empty bits are loaded here so that one more data byte shows up as a failure.
    if (!atMarker_ && LoadByte(next)) return 0;
    return atMarker_ ? marker_ : 0;
}
