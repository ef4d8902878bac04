/*
 * Reads one ZIP member from its local header and tests its data against the CRC and sizes stated
 * for it. The header comes first, then any ZIP64 extra field, and the flags and method then choose
 * how the data's end is found: from the stated size, by searching for a descriptor, or by
 * inflating until the stream ends. A descriptor, when present, replaces the header's CRC and sizes
 * before they are compared. The end offset left in the member is where the caller looks for the
 * next header.
 */
#include "carving/check/ZipMember.h"

#include <algorithm>
#include <zlib.h>

#include "carving/check/InflateRun.h"
#include "carving/check/StreamCrc.h"

namespace {

constexpr std::uint32_t kDescriptorSignature = 0x08074B50;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

// Where `packed` bytes from `data` end: a stated size past what an offset
// can hold (ZIP64: up to 2^64 - 1) ends past the file all the same.
std::int64_t DataEnd(std::int64_t data, std::uint64_t packed) {
    // Capped so the sum cannot overflow: with data at 100 and a packed size of 2^64 - 1, a plain
    // cast would give 99, an end before the data, while the cap gives INT64_MAX.
    return data + static_cast<std::int64_t>(std::min<std::uint64_t>(packed, static_cast<std::uint64_t>(INT64_MAX - data)));
}
constexpr std::uint16_t kEncrypted = 1;
constexpr std::uint16_t kDescriptorFollows = 8;

using Outcome = ZipMemberRead::Outcome;

ZipMemberRead Broken(ZipMemberRead read, std::int64_t at) {
    read.outcome = Outcome::kBroken;
    read.at = at;
    return read;
}

// The data descriptor at `at` (its signature optional): the member's CRC and
// sizes; the end past it.
bool ReadDescriptor(CheckedBytes& bytes, std::int64_t at, bool wide, ZipLocalMember& m) {
    // Both sizes take 8 bytes each in a wide descriptor, 4 each otherwise.
    const std::size_t sizes = wide ? 16 : 8;
    const auto r = bytes.At(at, 4 + 4 + sizes);
    if (!r) {
        // The longer form with a signature may not fit at the file's end where one without still
        // does.
        const auto bare = bytes.At(at, 4 + sizes);
        if (!bare) return false;
        m.crc = *bare->U32(0);
        m.packed = wide ? *bare->U64(4) : *bare->U32(4);
        m.size = wide ? *bare->U64(12) : *bare->U32(8);
        m.end = at + 4 + static_cast<std::int64_t>(sizes);
        return true;
    }
    // With a signature and narrow sizes, the CRC is at 4, the sizes at 8 and 12, and the end at
    // 16; without it everything lies 4 bytes earlier.
    const std::size_t skip = *r->U32(0) == kDescriptorSignature ? 4 : 0;
    m.crc = *r->U32(skip);
    m.packed = wide ? *r->U64(skip + 4) : *r->U32(skip + 4);
    m.size = wide ? *r->U64(skip + 12) : *r->U32(skip + 8);
    m.end = at + static_cast<std::int64_t>(skip + 4 + sizes);
    return true;
}

// A stored member written with a descriptor: its data ends at the first
// descriptor signature whose CRC and size agree with the bytes before it.
std::optional<std::int64_t> FindStoredEnd(CheckedBytes& bytes, std::int64_t data) {
    uLong crc = crc32(0, nullptr, 0);
    std::int64_t p = data;
    while (true) {
        const auto chunk = bytes.Chunk(p, CheckedBytes::kWindow);
        if (chunk.size() < 4) return std::nullopt;
        const std::vector<std::uint8_t> copy(chunk.begin(), chunk.end());
        // The last three bytes wait for the next window, so a signature split across two windows
        // is still found whole.
        const std::size_t last = copy.size() - 3;
        std::size_t done = 0;
        for (std::size_t i = 0; i < last; ++i) {
            if (copy[i] != 'P' || copy[i + 1] != 'K' || copy[i + 2] != 7 || copy[i + 3] != 8) continue;
            // The running CRC is brought up to the candidate; if that fails to match, its bytes
            // count as data from here on.
            crc = crc32(crc, copy.data() + done, static_cast<uInt>(i - done));
            done = i;
            const std::int64_t at = p + static_cast<std::int64_t>(i);
            const auto d = bytes.At(at, 12);
            // In a wide descriptor this compares the low half of the packed size, so one test
            // serves both widths.
            if (d && *d->U32(4) == static_cast<std::uint32_t>(crc) &&
                *d->U32(8) == static_cast<std::uint32_t>(at - data))
                return at;
        }
        crc = crc32(crc, copy.data() + done, static_cast<uInt>(last - done));
        p += static_cast<std::int64_t>(last);
    }
}

}  // namespace

// Walks the extra records to the first with ID 1, whose values lie in the order size, packed,
// offset, with unwanted ones absent. Values are written as they are read, so a false return may
// leave earlier fields changed.
bool ReadZip64Extra(platform::Bytes extra, Zip64Wanted wanted) {
    const platform::ByteReader r(extra);
    for (std::size_t p = 0; r.Has(p, 4);) {
        const std::uint16_t id = *r.U16(p);
        const std::uint16_t length = *r.U16(p + 2);
        if (id == 1) {
            std::size_t q = p + 4;
            for (std::uint64_t* field : {wanted.size, wanted.packed, wanted.offset}) {
                if (!field) continue;
                // With length 8 and two fields wanted, the second would end 16 bytes into the
                // record's data, so it is refused.
                if (q + 8 > p + 4 + length) return false;
                const auto v = r.U64(q);
                if (!v) return false;
                *field = *v;
                q += 8;
            }
            return true;
        }
        p += 4 + std::size_t{length};
    }
    return false;
}

ZipMemberRead ReadZipMember(CheckedBytes& bytes, std::int64_t at) {
    ZipMemberRead read;
    ZipLocalMember& m = read.member;
    m.at = at;
    const auto head = bytes.At(at, 30);
    if (!head) return read.outcome = Outcome::kReadFault, read;
    m.flags = *head->U16(6);
    m.method = *head->U16(8);
    m.crc = *head->U32(14);
    m.packed = *head->U32(18);
    m.size = *head->U32(22);
    const std::uint16_t nameLength = *head->U16(26);
    const std::uint16_t extraLength = *head->U16(28);
    const auto names = bytes.At(at + 30, std::size_t{nameLength} + extraLength);
    if (!names) return read.outcome = Outcome::kReadFault, read;
    const auto nameBytes = *names->Span(0, nameLength);
    m.name.assign(nameBytes.begin(), nameBytes.end());
    const bool wide = m.packed == kAllOnes || m.size == kAllOnes;
    // Both sizes are taken from the extra field even when just one is all ones.
    if (wide && !ReadZip64Extra(*names->Span(nameLength, extraLength), {&m.size, &m.packed, nullptr}))
        return Broken(std::move(read), at);
    const std::int64_t data = at + 30 + nameLength + extraLength;
    const bool descriptor = (m.flags & kDescriptorFollows) != 0;
    m.checkable = (m.flags & kEncrypted) == 0 && (m.method == 0 || m.method == 8);

    if (!m.checkable || (m.method == 0 && !descriptor)) {
        // Without a stated size or a stream that can be decoded, nothing tells where the data
        // ends.
        if (descriptor) return read.outcome = Outcome::kNoEnd, read;
        m.end = DataEnd(data, m.packed);
        if (!m.checkable) {
            // Reading the last byte shows that the data fits in the file; with no data, this is
            // the header's own last byte.
            if (!bytes.At(m.end - 1, 1)) return read.outcome = Outcome::kReadFault, read;
            return read;
        }
        const auto crc = StreamCrc(bytes, data, m.packed);
        if (!crc) return read.outcome = Outcome::kReadFault, read;
        if (*crc != m.crc) return Broken(std::move(read), at);
        return read;
    }
    if (m.method == 0) {
        const auto end = FindStoredEnd(bytes, data);
        if (!end) return read.outcome = Outcome::kNoEnd, read;
        if (!ReadDescriptor(bytes, *end, wide, m)) return read.outcome = Outcome::kReadFault, read;
        return read;
    }
    // A deflate stream marks its own end, so with a descriptor it may run up to the file's end.
    const std::uint64_t limit = descriptor ? static_cast<std::uint64_t>(bytes.Size() - data) : m.packed;
    const InflateResult inflated = InflateRun(bytes, data, limit);
    if (inflated.outcome == InflateResult::Outcome::kReadFault) return read.outcome = Outcome::kReadFault, read;
    if (inflated.outcome == InflateResult::Outcome::kCorrupt) {
        if (bytes.Size() - data <= static_cast<std::int64_t>(inflated.packed)) return Broken(std::move(read), bytes.Size());
        return Broken(std::move(read), data + static_cast<std::int64_t>(inflated.packed));
    }
    if (descriptor) {
        const std::int64_t dataEnd = data + static_cast<std::int64_t>(inflated.packed);
        if (!ReadDescriptor(bytes, dataEnd, wide, m)) return read.outcome = Outcome::kReadFault, read;
    } else {
        m.end = DataEnd(data, m.packed);
    }
    // By now the member holds the descriptor's values if there was one, so this also catches a
    // stream ending short of its stated packed size.
    if (inflated.packed != m.packed || inflated.size != m.size || inflated.crc != m.crc) return Broken(std::move(read), at);
    return read;
}
