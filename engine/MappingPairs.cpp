/*
 * Packs runs into NTFS mapping pairs and walks such arrays back into runs. Encoding picks the
 * fewest bytes for each field and stores a start as the difference from the last non-sparse start;
 * WalkMappingPairs undoes this while checking each pair against the bytes left. Both sides carry a
 * running previous start, so pairs can only be read in order from the first one.
 */
#include "engine/MappingPairs.h"

#include "engine/WrapArith.h"

// With n bytes the range is -2^(8n-1) to 2^(8n-1)-1, so 127 takes one byte and 128 takes two. The
// loop stops before 8 because the bound for 8 bytes would not fit in an int64.
int GetSignedByteCount(std::int64_t value) {
    for (int bytes = 1; bytes < 8; ++bytes) {
        const std::int64_t bound = std::int64_t{1} << (8 * bytes - 1);
        if (value >= -bound && value < bound) return bytes;
    }
    return 8;
}

void AppendMappingPair(std::vector<std::uint8_t>& out, std::int64_t length, int lengthBytes,
                       std::int64_t delta, int deltaBytes) {
    out.push_back(static_cast<std::uint8_t>((deltaBytes << 4) | lengthBytes));
    // The shifts work on the unsigned value, which writes a negative difference as its low
    // two's-complement bytes, lowest first.
    const auto len = static_cast<std::uint64_t>(length);
    for (int i = 0; i < lengthBytes; ++i) out.push_back(static_cast<std::uint8_t>(len >> (8 * i)));
    const auto d = static_cast<std::uint64_t>(delta);
    for (int i = 0; i < deltaBytes; ++i) out.push_back(static_cast<std::uint8_t>(d >> (8 * i)));
}

// Runs of 8 clusters at 100 and 4 at 84 give 11 08 64, then 11 04 F0 (difference -16), then 00, in
// hexadecimal.
std::vector<std::uint8_t> EncodeMappingPairs(const std::vector<DataRun>& runs) {
    std::vector<std::uint8_t> out;
    if (runs.empty()) return out;
    std::int64_t previous = 0;
    for (const DataRun& run : runs) {
        const int lengthBytes = GetSignedByteCount(run.length);
        // A sparse run has no start, so previous stays as it is and the next real run is measured
        // from the last real one.
        if (run.IsSparse()) {
            AppendMappingPair(out, run.length, lengthBytes, 0, 0);
            continue;
        }
        const std::int64_t delta = WrapSub(run.start, previous);
        // The byte count is at least 1 even for a difference of 0, so a real run is never mistaken
        // for a sparse one.
        AppendMappingPair(out, run.length, lengthBytes, delta, GetSignedByteCount(delta));
        previous = run.start;
    }
    out.push_back(0);
    return out;
}

MappingPairsWalk WalkMappingPairs(std::span<const std::uint8_t> bytes, int widestField,
                                  const std::function<void(const DataRun&)>& onRun) {
    std::int64_t previous = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes[pos] == 0) return MappingPairsWalk::ZeroByte;
        const int lengthBytes = bytes[pos] & 0x0F;
        const int deltaBytes = bytes[pos] >> 4;
        // A field wider than the reader trusts (never above 8, the width of a
        // 64-bit value): the array is damaged, and nothing after it can be
        // trusted either.
        if (lengthBytes > widestField || deltaBytes > widestField || lengthBytes > 8 || deltaBytes > 8)
            return MappingPairsWalk::Malformed;
        const std::size_t need = 1u + static_cast<std::size_t>(lengthBytes) + static_cast<std::size_t>(deltaBytes);
        // Comparing with the bytes left, rather than adding to pos, keeps each read below inside
        // the span.
        if (need > bytes.size() - pos) return MappingPairsWalk::Malformed;

        std::uint64_t length = 0;
        for (int i = 0; i < lengthBytes; ++i)
            length |= std::uint64_t{bytes[pos + 1 + i]} << (8 * i);
        DataRun run{DataRun::kSparse, static_cast<std::int64_t>(length)};
        if (deltaBytes > 0) {
            std::uint64_t raw = 0;
            for (int i = 0; i < deltaBytes; ++i)
                raw |= std::uint64_t{bytes[pos + 1 + lengthBytes + i]} << (8 * i);
            if (deltaBytes < 8 && (raw >> (8 * deltaBytes - 1)) & 1)
                raw |= ~std::uint64_t{0} << (8 * deltaBytes);  // sign-extend
            // A one-byte difference F0 has its top bit set and becomes -16, so a previous start of
            // 100 gives 84.
            previous = WrapAdd(previous, static_cast<std::int64_t>(raw));
            run.start = previous;
        }
        if (onRun) onRun(run);
        pos += need;
    }
    return MappingPairsWalk::EndOfBytes;
}

// Runs passed to onRun before a malformed pair are not taken back, so a caller that needs the
// whole list must check the result.
MappingPairsEnd DecodeMappingPairsTo(std::span<const std::uint8_t> bytes,
                                     const std::function<void(const DataRun&)>& onRun) {
    return WalkMappingPairs(bytes, kWidestMappingPairField, onRun) == MappingPairsWalk::Malformed
               ? MappingPairsEnd::Malformed
               : MappingPairsEnd::Terminator;
}
