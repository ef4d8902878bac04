// The variable-length fields of LDM records (a length byte, then that many
// bytes) and a cursor that reads a record's data in sequence without ever
// leaving the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// A big-endian number of 1 to 64 bytes (its low 64 bits). A length of 0, above
// 64 or beyond `room` gives all ones and consumes only the length byte.
// Answers the bytes consumed (0 when there is no room for the length byte).
std::size_t ReadVarNumber(std::span<const std::uint8_t> bytes, std::uint64_t& out, std::size_t room);

// A text of up to `room` bytes. A length of 0 or beyond `room` gives an
// empty text and consumes only the length byte. The text ends at its first
// zero byte and is cut to `width - 1` bytes (the field it lands in); an
// overlong text still consumes all its bytes, so the fields after it stay in
// place.
std::size_t ReadVarString(std::span<const std::uint8_t> bytes, std::string& out, std::size_t room, std::size_t width);

class LdmRecordCursor {
public:
    // `data` is the record data (what follows the 24-byte VBLK header),
    // already cut to the record's length.
    explicit LdmRecordCursor(std::span<const std::uint8_t> data) : m_data(data) {}

    std::uint64_t Number();
    std::string Text(std::size_t width);
    // Past the end of the record a fixed field reads as zeros.
    std::uint8_t Byte();
    std::uint8_t PeekByte() const;
    std::uint64_t BigEndian64();
    void Raw(std::uint8_t* out, std::size_t n);
    void Skip(std::size_t n);
    std::size_t Left() const { return m_data.size() - m_pos; }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};
