/*
 * Decodes the length-prefixed fields of LDM records. The two free functions decode one field and
 * answer how many bytes it took; LdmRecordCursor adds that to its position, so fields must be read
 * in the order in which the record holds them.
 */
#include "storage/ldm/LdmFields.h"

#include <algorithm>
#include <cstring>
#include <limits>

std::size_t ReadVarNumber(std::span<const std::uint8_t> bytes, std::uint64_t& out, std::size_t room) {
    room = std::min(room, bytes.size());
    if (room == 0) {
        out = std::numeric_limits<std::uint64_t>::max();
        return 0;
    }
    const std::size_t length = bytes[0];
    // The length byte takes one byte of the room itself, hence room - 1.
    if (length < 1 || length > 64 || length > room - 1) {
        out = std::numeric_limits<std::uint64_t>::max();
        return 1;
    }
    std::uint64_t value = 0;
    // Bytes 02 01 F4 give 500 and consume 3; in numbers longer than 8 bytes the high bytes are
    // shifted out.
    for (std::size_t i = 1; i <= length; ++i) value = (value << 8) | bytes[i];
    out = value;
    return length + 1;
}

std::size_t ReadVarString(std::span<const std::uint8_t> bytes, std::string& out, std::size_t room, std::size_t width) {
    out.clear();
    room = std::min(room, bytes.size());
    if (room == 0) return 0;
    const std::size_t length = bytes[0];
    if (length == 0 || length > room - 1) return 1;
    const auto* text = bytes.data() + 1;
    // A length of 5 with a width of 4 keeps at most 3 characters but still consumes 6 bytes; a
    // width of 0 keeps none.
    const std::size_t keep = std::min({length, width > 0 ? width - 1 : 0,
                                       static_cast<std::size_t>(std::find(text, text + length, 0) - text)});
    out.assign(reinterpret_cast<const char*>(text), keep);
    return length + 1;
}

std::uint64_t LdmRecordCursor::Number() {
    std::uint64_t value = 0;
    // The answer is at most Left(), so m_pos never passes the end and the next subspan stays
    // valid.
    m_pos += ReadVarNumber(m_data.subspan(m_pos), value, Left());
    return value;
}

std::string LdmRecordCursor::Text(std::size_t width) {
    std::string text;
    m_pos += ReadVarString(m_data.subspan(m_pos), text, Left(), width);
    return text;
}

std::uint8_t LdmRecordCursor::PeekByte() const { return Left() ? m_data[m_pos] : 0; }

std::uint8_t LdmRecordCursor::Byte() {
    const std::uint8_t b = PeekByte();
    Skip(1);
    return b;
}

std::uint64_t LdmRecordCursor::BigEndian64() {
    std::uint64_t value = 0;
    // With only 01 02 03 left, the missing bytes count as zeros and the value is
    // 0x0102030000000000.
    for (int i = 0; i < 8; ++i) value = (value << 8) | Byte();
    return value;
}

// `out` must have room for n bytes, since what the record lacks is filled with zeros.
void LdmRecordCursor::Raw(std::uint8_t* out, std::size_t n) {
    const std::size_t have = std::min(n, Left());
    if (have) std::memcpy(out, m_data.data() + m_pos, have);
    std::fill(out + have, out + n, std::uint8_t{0});
    m_pos += have;
}

void LdmRecordCursor::Skip(std::size_t n) { m_pos += std::min(n, Left()); }
